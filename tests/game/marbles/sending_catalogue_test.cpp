// Every sending description of the level catalogue must read and play out in full, so a
// broken one fails here and never in a player's game.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "game/marbles/sending_interpreter.hpp"
#include "sending_test_support.hpp"

namespace korvel {
namespace {

TEST(SendingCatalogue, EveryDescriptionParsesAndSendsItsCount) {
    install_catalogue();
    KorvelConfigurationsTable configurations = builtin_configurations();
    // All the basic kinds 0 to 5 lie on the planet with white and black, so the popularity list is
    // never empty, the case in which a round could send nothing and just wait.
    testing_support::FixedGame game{.kinds = {0, 0, 1, 2, 3, 4, 5, Korvel_WhiteMarble, Korvel_BlackMarble}};
    int checked = 0;
    for (const std::string& name : game_modes().names()) {
        const GameMode* mode = the_game_mode(name);
        ASSERT_NE(mode, nullptr) << name;
        KorvelConfiguration config;
        configurations.load_config(config, name);
        SendingOptions options;
        if (config.snapshot) options.snapshot = to_picked_marbles(*config.snapshot);
        if (config.wave) options.wave = to_picked_marbles(*config.wave);
        for (auto [field, description] : {std::pair{"dynamic-snapshot", &mode->dynamic_snapshot},
                                          std::pair{"dynamic-wave", &mode->dynamic_wave}}) {
            if (!*description) continue;
            std::string where = name + " " + field;
            SendingDescription d;
            // The description is declared outside the macro so the checks below can use it. A
            // throw ends the whole test here, not just this turn of the loop.
            ASSERT_NO_THROW(d = parse_sending_description(**description, where)) << where;
            EXPECT_TRUE(d.skipped.empty()) << where << ": the catalogue names only arguments the sender knows";
            // A pick form may leave its count out, and then the size of its list stands in. So the
            // count is worked out from the same two lists the expansion gets.
            std::int64_t expected = kdl_marble_sender_nb_marbles(d, options.snapshot.size(), options.wave.size());
            std::vector<SentMarble> sent = kdl_expand(d, options, game.readers());
            EXPECT_EQ(std::int64_t(sent.size()), expected) << where;
            for (const SentMarble& m : sent) {
                EXPECT_GE(m.kind, 0) << where;
                EXPECT_LT(m.kind, Korvel_NbMarblesTypes) << where;
                EXPECT_NEAR(length(m.position), 3.0, 1e-4) << where;
            }
            ++checked;
        }
    }
    // Without this floor the test would also pass on a catalogue with no descriptions, where the
    // loops check nothing.
    EXPECT_GT(checked, 300) << "every wave has a snapshot and a wave description";
}

}  // namespace
}  // namespace korvel
