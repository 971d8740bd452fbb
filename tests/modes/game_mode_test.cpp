/*
 * Registers a small two-world tree of game modes and checks how modes take over fields from their
 * parents, are built on demand, are walked in order, are unlocked and run scenarios; the last
 * tests check progress kept per player profile. Each test that needs modes makes its own Tree, so
 * no registry state passes from one to another. A mode is built when it is first asked for, which
 * pulls in its parents, and later requests answer the same object. The profile tests start from
 * the default saved data and give no save callback.
 */
#include "modes/game_mode.hpp"

#include <gtest/gtest.h>

#include "foundation/error.hpp"
#include "modes/local_data.hpp"

namespace korvel {
namespace {

// Root -> W1 (W1_a, W1_b), W2 (W2_a, W2_b); each node's own fields come from a setter.
struct Tree {
    GameModeRegistry registry;
    // Counts runs of each maker by mode name, which tells a cached mode from one built again.
    std::map<std::string, int> built;

    // Registers a maker that runs only when the mode is asked for. Parent links are set from the
    // parent's side, through kids.
    void node(const std::string& name, const std::string& parent, std::vector<std::string> kids,
              std::function<void(GameMode&)> set = {}) {
        // Name, kids and set are copied because the maker runs after node() has returned. It also
        // keeps a pointer to this Tree for the counter, so a Tree must stay where it was
        // constructed.
        registry.add(name, [this, name, kids, set](const GameMode* p) {
            ++built[name];
            auto m = std::make_unique<GameMode>();
            m->name = name;
            m->parent = p;
            m->children_name = kids;
            if (set) set(*m);
            // Has to come after set: fields the setter filled count as the mode's own, and those
            // left unset are taken from the parent.
            inherit_fields(*m);
            return m;
        });
        for (const auto& k : kids) registry.set_parent(k, name);
        (void)parent;
    }

    // Leaves are added before their world and the worlds before Root, so a child is already
    // registered when its parent is linked to it.
    Tree() {
        node("W1_a", "W1", {}, [](GameMode& m) {
            m.lst_emblems = std::vector<std::string>{};  // an empty list is a value, kept
            m.comet_delay = 0.0;                         // so is zero
        });
        node("W1_b", "W1", {});
        node("W1", "Root", {"W1_a", "W1_b"}, [](GameMode& m) { m.energy_max = 5.0; });
        // Set to false against Root's true, to show that this flag cannot be switched off lower
        // down.
        node("W2_a", "W2", {}, [](GameMode& m) { m.is_step_mode = false; });
        node("W2_b", "W2", {});
        node("W2", "Root", {"W2_a", "W2_b"}, [](GameMode& m) { m.tempo = 2.0; });
        node("Root", "", {"W1", "W2"}, [](GameMode& m) {
            m.tempo = 4.0;
            m.comet_delay = 4.0;
            m.lst_emblems = std::vector<std::string>{"Leo"};
            m.is_step_mode = true;
            m.mode = "Genesis";
        });
    }
    // Turns a null answer into an Error, so that a wrong name fails the test with a message
    // instead of dereferencing null.
    const GameMode& get(const std::string& n) {
        const GameMode* m = registry.get(n);
        if (!m) throw Error("no mode " + n);
        return *m;
    }
};

TEST(GameMode, InheritsThroughTheChain) {
    Tree t;
    const GameMode& a = t.get("W1_a");
    EXPECT_EQ(a.tempo, 4.0);  // from the root, through W1 which left it unset
    EXPECT_EQ(a.energy_max, 5.0);
    EXPECT_EQ(a.mode, "Genesis");
    EXPECT_EQ(a.lst_emblems, std::vector<std::string>{});
    EXPECT_EQ(a.comet_delay, 0.0);
    // W2 has its own tempo of 2.0, which hides Root's 4.0 from its children.
    EXPECT_EQ(t.get("W2_b").tempo, 2.0);
    // A child cannot turn an inherited flag off: false and unset are one value.
    EXPECT_TRUE(t.get("W2_a").is_step_mode);
    // The list of children is not inherited: W1 names two, its leaf W1_b none.
    EXPECT_TRUE(t.get("W1_b").children_name.empty());
    EXPECT_FALSE(t.get("Root").parent);
}

TEST(GameMode, BuiltOnceParentsFirst) {
    Tree t;
    // Asking for a leaf first makes the registry build W1 and Root before it, since the maker is
    // handed its parent. The later request for W1 must find that same object.
    const GameMode* a = t.registry.get("W1_a");
    EXPECT_EQ(a, t.registry.get("W1_a"));
    EXPECT_EQ(a->parent, t.registry.get("W1"));
    EXPECT_EQ(t.built["W1_a"], 1);
    EXPECT_EQ(t.built["Root"], 1);
    EXPECT_EQ(t.registry.get("nothing"), nullptr);
    // Asked twice: a failed lookup must leave nothing behind that a second one would take for a
    // mode.
    EXPECT_EQ(t.registry.get("nothing"), nullptr);
}

TEST(GameMode, Navigation) {
    Tree t;
    auto name = [](const GameMode* m) { return m ? m->name : std::string("none"); };
    GameModeRegistry& r = t.registry;
    // The number says how many levels the step may climb. From W1_b, 1 finds no later sibling,
    // while 2 climbs to W1, moves on to W2 and goes down to its first leaf, W2_a. With 0 there is
    // no step at all.
    EXPECT_EQ(name(next(t.get("W1_a"), 1, r)), "W1_b");
    EXPECT_EQ(name(next(t.get("W1_b"), 1, r)), "none");
    EXPECT_EQ(name(next(t.get("W1_b"), 2, r)), "W2_a");
    EXPECT_EQ(name(next(t.get("W2_b"), 2, r)), "none");
    EXPECT_EQ(name(next(t.get("W1_a"), 0, r)), "none");
    EXPECT_EQ(name(next(t.get("Root"), 1, r)), "none");
    EXPECT_EQ(name(previous(t.get("W1_b"), r)), "W1_a");
    EXPECT_EQ(name(previous(t.get("W1_a"), r)), "none");
    EXPECT_EQ(name(first_child(&t.get("W2"), r)), "W2_a");
    EXPECT_EQ(name(first_child(&t.get("W2_a"), r)), "none");
    EXPECT_EQ(nb_children(t.get("Root")), 2u);
    EXPECT_EQ(list_leaves_name(t.get("Root"), r), (std::vector<std::string>{"W1_a", "W1_b", "W2_a", "W2_b"}));
    // A mode without children is its own only leaf.
    EXPECT_EQ(list_leaves_name(t.get("W2_a"), r), std::vector<std::string>{"W2_a"});
}

TEST(GameMode, DefaultUnlocking) {
    Tree t;
    t.registry.set_unlocked("W1", true);
    t.registry.set_unlocked("W1", true);
    t.registry.set_unlocked("W1", false);
    // The list keeps duplicates, and the call with false takes neither entry away, so W1 stays
    // unlocked.
    EXPECT_EQ(t.registry.unlocked_list(), (std::vector<std::string>{"W1", "W1"}));
    EXPECT_TRUE(t.registry.is_unlocked("W1"));
    t.registry.unlock_all(t.get("W2"));
    // New names go in ahead of the W1 entries, and the last child of W2 ends up in front.
    EXPECT_EQ(t.registry.unlocked_list().front(), "W2_b");
    EXPECT_TRUE(t.registry.is_unlocked("W2_a"));
}

struct Owner : ScenarioOwner {
    std::vector<std::string> log;
};

// Three cases: the field is unset, it names a scenario nobody registered, or it names a registered
// one. The first two go straight to the continuation; in the third the scenario decides when to
// call it.
TEST(GameMode, WrapContRunsTheScenarioOrGoesOn) {
    Tree t;
    GameMode m;
    m.name = "m";
    m.start_wave = ScenarioRef{"Scenario-start-wave", {TextRef::tag("WaveTitle", {"1"}), TextRef::tag("Wave-Genesis")}};
    m.game_over = ScenarioRef{"Scenario-not-registered", {}};
    Owner owner;
    int continued = 0;
    wrap_cont(m, owner, &GameMode::next_wave, [&] { ++continued; }, {}, t.registry);
    EXPECT_EQ(continued, 1);
    wrap_cont(m, owner, &GameMode::game_over, [&] { ++continued; }, {}, t.registry);
    EXPECT_EQ(continued, 2);
    t.registry.add_scenario("Scenario-start-wave", [](ScenarioOwner& o, const GameMode& mode, const ScenarioRef& ref,
                                                      std::function<void()> k, const ValueList& extra) {
        // The cast to a reference throws if the owner is of another type. texts[1] is the second
        // text, "Wave-Genesis", and extra holds the two values passed to wrap_cont, hence "m
        // Wave-Genesis 2".
        dynamic_cast<Owner&>(o).log.push_back(mode.name + " " + ref.texts[1].text + " " + std::to_string(extra.size()));
        k();
    });
    wrap_cont(m, owner, &GameMode::start_wave, [&] { ++continued; }, {Value(1), Value(2)}, t.registry);
    EXPECT_EQ(owner.log, std::vector<std::string>{"m Wave-Genesis 2"});
    EXPECT_EQ(continued, 3);
}

TEST(PlayerGameMode, UnlockingIsPerProfile) {
    Tree t;
    t.registry.set_unlocked("W1", true);
    KorvelLocalData data(KorvelLocalData::defaults());
    auto& players = data.players_list();
    KorvelLocalPlayer& first = *players.find("Nova");
    KorvelLocalPlayer& second = *players.find("Comet");
    // Nova has nothing stored for W1, so the registry's default answers.
    EXPECT_TRUE(player_is_unlocked(first, "W1", t.registry));
    EXPECT_FALSE(player_is_unlocked(first, "W2", t.registry));
    int changes = 0;
    player_unlock(first, "W2", [&] { ++changes; });
    player_unlock(first, "W2", [&] { ++changes; });  // unchanged: no second notice
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(player_is_unlocked(first, "W2", t.registry));
    EXPECT_FALSE(player_is_unlocked(second, "W2", t.registry));
    EXPECT_EQ(first.field(progress_key("W2", "unlocked", version_last)), Value(true));
}

TEST(PlayerGameMode, ProgressAndBestValues) {
    KorvelLocalData data(KorvelLocalData::defaults());
    auto& players = data.players_list();
    KorvelLocalPlayer& nova = *players.find("Nova");
    KorvelLocalPlayer& comet = *players.find("Comet");
    KorvelLocalPlayer& orbit = *players.find("Orbit");
    // Its result differs from both arguments, which reveals the first write: 10 combined with
    // itself gives 20.
    BestOf sum = [](const Value& a, const Value& b) { return Value(a.to_number() + b.to_number()); };

    player_set_best(nova, "W1", sum, "score", Value(10));
    EXPECT_EQ(player_get(nova, "W1", "score", version_best), Value(20.0));  // combine(v, v) when nothing stored
    player_set_best(nova, "W1", max_value, "time", Value(5.0));
    player_set_best(nova, "W1", max_value, "time", Value(3.0));
    EXPECT_EQ(player_get(nova, "W1", "time", version_best), Value(5.0));

    player_set_from_table(comet, "W1", {{"score", Value(300)}, {"time", Value(2.5)}});
    auto got = player_get_into_table(comet, "W1", {"score", "time", "missing"});
    EXPECT_EQ(got["score"], Value(300));
    EXPECT_EQ(got["missing"], Value(false));

    player_set_best_from_table(orbit, "W1", {{"score", Value(40)}}, [](const std::string&) { return max_value; });
    // The last argument lists the fields to store, and the table has no "time", so the call
    // throws. Orbit's best score is still 40 afterwards.
    EXPECT_THROW(player_set_best_from_table(orbit, "W1", {{"score", Value(1)}},
                                            [](const std::string&) { return max_value; }, {"score", "time"}),
                 Error);
    player_set_best(comet, "W1", max_value, "score", Value(300));

    auto best = player_get_best(players, "W1", "score");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->value, Value(300));
    EXPECT_EQ(best->player, &comet);
    // The best scores are Nova 20, Comet 300 and Orbit 40; the limit of 2 keeps 300 and 40, best
    // first.
    auto ranked = player_get_best_vector(players, "W1", "score", max_value, version_best, 2);
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].value, Value(300));
    EXPECT_EQ(ranked[1].value, Value(40));
    EXPECT_FALSE(player_get_best(players, "W9", "score"));
}

}  // namespace
}  // namespace korvel
