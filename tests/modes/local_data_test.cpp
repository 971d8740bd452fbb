/*
 * Exercises the saved data in memory, with no file involved: options as shared signals, the list
 * of player profiles and the fields of a single profile. Changes stay in memory until save() hands
 * a snapshot to the callback given at construction, whose answer becomes the result. Through all
 * changes to the list, the current player's name must keep naming an existing profile, or be empty
 * when there is none.
 */
#include "modes/local_data.hpp"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(LocalData, DefaultsAndOptionSignals) {
    int saves = 0;
    KorvelLocalData data(KorvelLocalData::defaults(), [&](const SavedData& d) {
        ++saves;
        return d.players.size() == 3;
    });
    EXPECT_EQ(data.players_list().list_player_names(), KorvelLocalData::default_player_names());
    ASSERT_TRUE(data.players_list().current_player());
    EXPECT_EQ(data.players_list().current_player()->name(), "Nova");

    auto music = data.options().get_signal("Music", Value(0.5));
    EXPECT_EQ(music, data.options().get_signal("Music", Value(0.9)));  // one signal, the first default
    EXPECT_EQ(music->get(), Value(0.5));
    music->set(Value(0.75));
    EXPECT_EQ(saves, 0);  // changing an option does not save
    EXPECT_TRUE(data.options().save());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(data.snapshot().options, (std::vector<std::pair<std::string, Value>>{{"Music", Value(0.75)}}));
    // With no callback there is nowhere to save to, and save() answers false.
    KorvelLocalData no_saver(KorvelLocalData::defaults());
    EXPECT_FALSE(no_saver.players_list().save());
}

TEST(LocalData, ManagingPlayersKeepsTheCurrentNameInStep) {
    KorvelLocalData data(KorvelLocalData::defaults());
    auto& players = data.players_list();
    std::vector<std::string> log;
    auto ok = [&] { log.push_back("ok"); };
    auto error = [&](const std::string& tag) { log.push_back(tag); };

    // Each call reports through exactly one of its two callbacks, so the log has four entries in
    // call order. Names are compared without regard to case: "LYRA" is refused because "Lyra" was
    // added just before.
    players.manage([&](const PlayersManagement& m) {
        m.add("nova", ok, error);  // differs only in letter case
        m.add("Lyra", ok, error);
        m.rename("Comet", "LYRA", ok, error);
        m.rename("Nova", "Vega", ok, error);  // the current player
    });
    EXPECT_EQ(log, (std::vector<std::string>{"Error-NameAlreadyExists", "ok", "Error-NameAlreadyExists", "ok"}));
    // A new profile goes to the front, while a renamed one keeps its place.
    EXPECT_EQ(players.list_player_names(), (std::vector<std::string>{"Lyra", "Vega", "Comet", "Orbit"}));
    EXPECT_EQ(*players.current_player_name(), "Vega");
    EXPECT_EQ(players.current_player()->name(), "Vega");

    players.rename("Vega", "vega");  // its own name in another case is allowed
    EXPECT_EQ(*players.current_player_name(), "vega");
    players.select("Orbit");
    // Selecting an unknown name changes nothing, so Orbit stays current.
    players.select("nobody");
    EXPECT_EQ(*players.current_player_name(), "Orbit");
    players.remove("Orbit");
    EXPECT_EQ(*players.current_player_name(), "Lyra");  // the first remaining
    for (const auto& n : players.list_player_names()) players.remove(n);
    EXPECT_FALSE(players.current_player());
    EXPECT_FALSE(players.current_player_name());
    // The first profile added to an empty list becomes the current one; adding Lyra to a filled
    // list above did not change it.
    players.add("Solo");
    EXPECT_EQ(players.current_player()->name(), "Solo");
}

TEST(LocalData, StaleCurrentNameFallsBackToTheFirstProfile) {
    SavedData d = KorvelLocalData::defaults();
    d.current_player_name = "Gone";
    KorvelLocalData data(d);
    EXPECT_EQ(*data.players_list().current_player_name(), "Nova");
}

TEST(LocalData, FieldsCompareKeysStructurally) {
    KorvelLocalData data(KorvelLocalData::defaults());
    KorvelLocalPlayer& p = *data.players_list().current_player();
    Value key(ValueList{Value(Symbol{"W"}), Value(Symbol{"score"}), Value(Symbol{"best"})});
    int changes = 0;
    p.set_field(key, Value(ValueList{Value(1), Value("x")}), [&] { ++changes; });
    // Built separately from key, with equal contents. Writing an equal value under it is no
    // change, so the callback is not called again and the count stays at 1.
    Value same_key(ValueList{Value(Symbol{"W"}), Value(Symbol{"score"}), Value(Symbol{"best"})});
    p.set_field(same_key, Value(ValueList{Value(1), Value("x")}), [&] { ++changes; });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(p.field(same_key), Value(ValueList{Value(1), Value("x")}));
    // A key that is not stored answers the given default, or false when none is given.
    EXPECT_EQ(p.field(Value(Symbol{"other"}), Value(7)), Value(7));
    // Symbol and string keys differ.
    EXPECT_EQ(p.field(Value(ValueList{Value("W"), Value(Symbol{"score"}), Value(Symbol{"best"})})), Value(false));
}

}  // namespace
}  // namespace korvel
