/*
 * Checks how configuration records go from text to a table and back, and how bad text, unknown
 * names and failed file access are handled. Most tests parse one shared sample, in which one entry
 * fills most fields and the other sets only a description, so set and unset fields are both
 * covered. Local tables keep those tests apart. The test of the shared game table instead installs
 * its own source and empties the table when it is done.
 */
#include "modes/configuration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/error.hpp"
#include "modes/data_table.hpp"

namespace korvel {
namespace {

const char* table_text = R"((set! KorvelConfigurationsTable
  (make-KorvelConfigurationsTable
    (list
      (KorvelConfiguration name: 'Enigma_Airborn_01 shape: 'CubicBaseA version: 3 tempo: 1.0 status: 'done
        snapshot: '((stationary?: #t type: 0 pos: (-0.8 3.2 0.)) (stationary?: #t type: 0 pos: (0. 3.2 0.))
                    (type: 2 pos: (0.8 3.2 0.)))
        wave: '((rank: 1 type: 0 comet?: #f tempo: 0 dir: (0. 1. 0.)) (rank: 0 type: 4 comet?: #t tempo: 2 dir: (1. 0. 0.)))
        camera-pivot: (make-pivot '(1. 0. 0. 0.) '(0. 0. 18.)) planet-pivot: #f)
      (KorvelConfiguration name: 'tutorial desc: "First steps"))))
)";

TEST(Configuration, ParsesTheTableForm) {
    auto table = KorvelConfigurationsTable::parse(table_text);
    EXPECT_EQ(table.size(), 2u);
    auto e = table.find("Enigma_Airborn_01");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->shape, "CubicBaseA");
    ASSERT_TRUE(e->snapshot);
    ASSERT_EQ(e->snapshot->size(), 3u);
    EXPECT_TRUE((*e->snapshot)[0].is_stationary);
    // The third marble has no stationary?: key at all, so this pins that a missing flag reads as
    // false.
    EXPECT_FALSE((*e->snapshot)[2].is_stationary);
    EXPECT_EQ((*e->snapshot)[2].type, 2);
    EXPECT_FLOAT_EQ((*e->snapshot)[0].pos.y, 3.2f);
    ASSERT_EQ(e->wave->size(), 2u);
    EXPECT_TRUE((*e->wave)[1].is_comet);
    EXPECT_EQ((*e->wave)[1].tempo, 2);
    ASSERT_TRUE(e->camera_pivot);
    EXPECT_FLOAT_EQ(e->camera_pivot->T.z, 18.0f);
    // The sample writes planet-pivot: #f explicitly, and that reads as unset, just like a key left
    // out.
    EXPECT_FALSE(e->planet_pivot);
    EXPECT_EQ(table.find("tutorial")->desc, "First steps");
    EXPECT_FALSE(table.find("tutorial")->shape);
}

TEST(Configuration, TextFormRoundTrips) {
    auto table = KorvelConfigurationsTable::parse(table_text);
    auto again = KorvelConfigurationsTable::parse(table.to_text());
    for (const auto& n : table.names()) EXPECT_EQ(*table.find(n), *again.find(n)) << n;
    // The loop above visits only the names of the first table, so it would miss an extra entry in
    // the second; comparing the whole text does not.
    EXPECT_EQ(again.to_text(), table.to_text());
    // The export rebuilds the configuration with only its set fields.
    auto e = *table.find("tutorial");
    EXPECT_EQ(export_configuration(e), "(KorvelConfiguration name: 'tutorial desc: \"First steps\")");
    EXPECT_EQ(configuration_from_form(read_one(export_configuration(*table.find("Enigma_Airborn_01")), "t")),
              *table.find("Enigma_Airborn_01"));
}

TEST(Configuration, BadFormsNameTheProblem) {
    // Each pair is a form and a fragment its error must contain. Messages count items from one:
    // the only wave item, at index 0, is reported as item 1. Its tempo of 3 is refused, while the
    // sample table's 2 is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"(KorvelConfiguration shape: 'X)", "needs a name:"},
        {"(KorvelConfiguration name: 'X colour: 3)", "configuration X: unknown key colour:"},
        {"(KorvelConfiguration name: 'X snapshot: '((type: 12 pos: (0 0 0))))", "out of range"},
        {"(KorvelConfiguration name: 'X snapshot: '((type: 1)))", "needs type: and pos:"},
        {"(KorvelConfiguration name: 'X wave: '((rank: 0 type: 1 tempo: 3 dir: (0 1 0))))", "item 1 tempo: integer 3 out of range"},
        {"(KorvelConfiguration name: 'X camera-pivot: (make-pivot '(1 0 0) '(0 0 0)))", "list of 4 numbers"},
        {"(KorvelConfiguration name: 'X shape:)", "a key without value"},
        {"(Other name: 'X)", "expected (KorvelConfiguration"},
    };
    for (auto [text, message] : cases) {
        try {
            configuration_from_form(read_one(text, "t"));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // A repeated name makes the whole table fail to parse; neither entry silently wins.
    EXPECT_THROW(KorvelConfigurationsTable::parse("(set! KorvelConfigurationsTable (make-KorvelConfigurationsTable (list "
                                                  "(KorvelConfiguration name: 'a) (KorvelConfiguration name: 'a))))"),
                 Error);
}

TEST(Configuration, LoadAndSaveByName) {
    auto table = KorvelConfigurationsTable::parse(table_text);
    KorvelConfiguration c;
    table.load_config(c, "Enigma_Airborn_01");
    EXPECT_EQ(c.snapshot->size(), 3u);
    // An unknown name is no error: the record takes that name and loses the fields the previous
    // load filled, so nothing of the old entry leaks into the new one.
    table.load_config(c, "Enigma_Airborn_77");
    EXPECT_EQ(c.name, "Enigma_Airborn_77");
    EXPECT_FALSE(c.shape || c.snapshot || c.wave || c.camera_pivot || c.planet_pivot || c.desc);

    // A new name stores a copy: later edits of the edited record do not reach the table.
    c.shape = "CubicBase";
    table.save_config(c);
    c.shape = "BlockTwins";
    EXPECT_EQ(table.find("Enigma_Airborn_77")->shape, "CubicBase");
    // An existing name is overwritten in place: holders of the entry see the change.
    auto held = table.find("Enigma_Airborn_77");
    table.save_config(c);
    EXPECT_EQ(held->shape, "BlockTwins");
}

TEST(Configuration, TheGameTableIsBuiltFromItsSourceWhenFirstAskedFor) {
    // Counts calls to the source: the first throws, the second delivers the table.
    int built = 0;
    set_configurations_source([&built] {
        if (++built == 1) throw Error("not yet");
        return KorvelConfigurationsTable::parse(table_text);
    });
    EXPECT_EQ(built, 0);
    // A failed build is not remembered, so the next access calls the source again.
    EXPECT_THROW(korvel_configurations_table(), Error);
    KorvelConfiguration c;
    load_config(c, "Enigma_Airborn_01");
    EXPECT_EQ(c.snapshot->size(), 3u);
    // Built once: what is saved into it afterwards stays.
    c.shape = "BlockTwins";
    korvel_configurations_table().save_config(c);
    EXPECT_EQ(korvel_configurations_table().find("Enigma_Airborn_01")->shape, "BlockTwins");
    // One failed build plus one good one; the later accesses reused the table.
    EXPECT_EQ(built, 2);
    // The table outlives this test, so it is emptied here to keep the sample entries from staying
    // in it.
    korvel_configurations_table() = {};
}

TEST(Configuration, DeveloperFileFailureChangesNothing) {
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("korvel-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto table = KorvelConfigurationsTable::parse(table_text);
    std::string file = (dir / "table.txt").string();
    ASSERT_TRUE(table.save_file(file));
    KorvelConfigurationsTable loaded;
    ASSERT_TRUE(loaded.load_file(file));
    EXPECT_EQ(loaded.size(), 2u);
    // Opening the stream truncates the good file, and the temporary closes at the end of the
    // statement, so the cut-off text is on disk before the load reads it.
    std::ofstream(file) << "(set! KorvelConfigurationsTable (make-KorvelConfigurationsTable (list (oops";
    EXPECT_FALSE(loaded.load_file(file));
    // Still the two entries of the earlier load: a failed parse leaves the table's contents in
    // place.
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_FALSE(loaded.load_file((dir / "missing.txt").string()));
    // Saving does not create missing parent directories; it reports false.
    EXPECT_FALSE(table.save_file((dir / "no" / "such" / "dir.txt").string()));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvel
