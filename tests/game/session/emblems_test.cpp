/*
 * Checks ranks, won emblems, the emblem catalogue and the choice of best words. Won ranks are kept
 * as a bit set: a rank is reached with both its score and its bit, the highest set bit picks the
 * emblem's name, and merging two sets is a bitwise or.
 */
#include <gtest/gtest.h>

#include "game/session/emblems.hpp"

namespace korvel {
namespace {

namespace E = KorvelEmblem;
const std::vector<std::int64_t> thresholds{1000, 3000};
const std::vector<std::string> three{"Spartan", "Andromeda", "Monocerus"};

TEST(KorvelEmblem, RankingNeedsTheScoreAndTheRankBit) {
    // Rank 1 needs 1000 points and bit 0, rank 2 needs 3000 and bit 1; 5000 points with no bit set
    // stay at rank 0.
    EXPECT_EQ(E::get_ranking(5000, 0, thresholds), 0);
    EXPECT_EQ(E::get_ranking(999, 1, thresholds), 0);
    EXPECT_EQ(E::get_ranking(1000, 1, thresholds), 1);
    EXPECT_EQ(E::get_ranking(3000, 1, thresholds), 1) << "bit 1 is not yet set";
    EXPECT_EQ(E::get_ranking(3000, 3, thresholds), 2);
    EXPECT_EQ(E::get_ranking(1 << 30, ~BitSet(0), thresholds), 2);
    // The next threshold follows from the bits: 1 leads to 1000, 3 to 3000, and 7 leaves no
    // further one.
    EXPECT_EQ(E::score_next_level(1, thresholds), 1000);
    EXPECT_EQ(E::score_next_level(3, thresholds), 3000);
    EXPECT_EQ(E::score_next_level(7, thresholds), std::nullopt);
    EXPECT_EQ(E::update_bf_emblem_won(1, 2), 5u);
    EXPECT_EQ(E::update_bf_emblem_won(1, std::nullopt), 1u);
    EXPECT_EQ(E::best_bf_emblem_won(5, 3), 7u);
}

TEST(KorvelEmblem, BestAndWonEmblems) {
    EXPECT_EQ(E::get_best(6, three)->name, "Monocerus");
    // Bit 3 has no name in a list of three, so it yields nothing rather than a read past the end.
    EXPECT_EQ(E::get_best(8, three), std::nullopt);
    EXPECT_EQ(E::get_best(0, three), std::nullopt);
    EXPECT_EQ(E::get_emblem_won(5, three)->name, "Monocerus");
    EXPECT_EQ(E::get_emblem_won(0, std::nullopt), std::nullopt);
    EXPECT_EQ(E::get_emblem_won(0, std::vector<std::string>{}), std::nullopt);
}

TEST(KorvelEmblem, CatalogueNamesTheirTextsAndCrests) {
    EXPECT_EQ(korvel_emblem_names().size(), 59u);
    auto unicorn = korvel_embleme_index("Monocerus");
    ASSERT_TRUE(unicorn);
    EXPECT_EQ(unicorn->title, TextRef::tag("EmblemUnicorn-0"));
    EXPECT_EQ(unicorn->desc2, TextRef::tag("EmblemUnicorn-2"));
    EXPECT_EQ(unicorn->texture, "hudCrestMonocerus");
    EXPECT_EQ(korvel_embleme_index("Hercules")->desc1, TextRef::tag("EmblemHeracles-1"));
    EXPECT_EQ(korvel_embleme_index("Zeus")->title, TextRef::tag("EmblemZeus-0"));
    EXPECT_EQ(korvel_embleme_index("Unicorn"), std::nullopt) << "the crest's name is the key";
}

TEST(KorvelEmblem, BestWordsRankLengthThenLetterSumThenLaterPosition) {
    // Length decides first, then the sum: both three-letter words add up to 6, so the later one
    // takes the third place, and no more than three words are kept.
    Words words{{1, 2, 3}, {5, 5, 5, 5}, {3, 2, 1}, {9, 9}, {0, 0, 0, 0, 0}};
    EXPECT_EQ(E::get_best_words(words), (Words{{0, 0, 0, 0, 0}, {5, 5, 5, 5}, {3, 2, 1}}))
        << "equal length and sum: the later word first";
    EXPECT_EQ(E::get_best_words({}), Words{});
    EXPECT_EQ(E::get_best_words({{4}}), (Words{{4}}));
    // A long word of high letters stays behind a longer one.
    Words heavy{{31, 31, 31, 31, 31, 31, 31, 31, 31}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(E::get_best_words(heavy)[0].size(), 10u);
    EXPECT_DOUBLE_EQ(E::get_float_ranking(Words(3, Word(9, 1))), 3.0);
    EXPECT_DOUBLE_EQ(E::get_float_ranking({{1, 2, 3}}), -1.0);
    EXPECT_DOUBLE_EQ(E::get_float_ranking({}), 0.0);
    Words short_list{{1, 2, 3}}, long_list{{1, 2, 3, 4, 5, 6, 7}};
    // Comparing addresses shows that the chosen argument itself is returned, not a copy.
    EXPECT_EQ(&E::best_words_list(short_list, long_list), &long_list);
    EXPECT_EQ(&E::best_words_list(long_list, long_list), &long_list);
}

}  // namespace
}  // namespace korvel
