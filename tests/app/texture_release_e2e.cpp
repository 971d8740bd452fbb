// The pictures of a screen that is no longer shown leave the driver, and come back drawn
// as they were when the screen is shown again: the real game in its real window, from
// the main menu to the Strategy map and back. The test holds no texture itself (only
// weak references), so what keeps a picture loaded is the game's own holding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "game/session/awards.hpp"
#include "graphics/texture.hpp"
#include "menus/hud/hud.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/saved_file.hpp"

namespace korvel {
namespace {

struct TextureReleaseE2E : e2e::WindowTest {
    TextureReleaseE2E() : WindowTest("texture-release-e2e-data") {}

    bool screen_is(const std::string& name) {
        Widget* m = current_menu();
        return m && m->name == name && m->is_input_active() && m->alpha > 0.95;
    }
    static std::weak_ptr<GraphicTexture> texture_named(const std::string& name) {
        for (const GraphicTexturePtr& t : list_textures())
            if (t->name() == name) return t;
        return {};
    }
    // The scale and alpha of every widget of the screen that answers the pointer.
    static void hover_state(const Widget& w, std::vector<double>& out) {
        if (w.mouse_event) out.insert(out.end(), {w.scale.x, w.scale.y, w.alpha});
        for (const WidgetPtr& c : w.children()) hover_state(*c, out);
    }
    // The picture with the pointer in the middle of the window, over no button, once the
    // game has seen it there and the buttons' hover glows have come to rest: a button left
    // under a pointer that reached the game late would still be fading out.
    // The menu's two great circles turn and breathe on the menu's own clock, and two
    // pictures taken at different times of it differ there: on a busy machine the second
    // came seconds later in the menu's life, its circles turned on and brightened. They are
    // left out of both pictures, which show what stands still: the background picture, the
    // logo and the buttons.
    std::vector<std::uint8_t> grab() {
        for (const char* name : {"hudGreatCircleB", "hudGreatCircleH"}) {
            Widget* circle = current_menu() ? FindChild(*current_menu(), name) : nullptr;
            EXPECT_NE(circle, nullptr) << "the main menu has no " << name;
            if (circle) circle->visible = false;
        }
        point_at(width / 2, height / 2);
        std::vector<double> last;
        EXPECT_TRUE(turn_until(60.0, [&] {
            std::vector<double> now;
            if (current_menu()) hover_state(*current_menu(), now);
            bool rest = now.size() == last.size();
            for (std::size_t i = 0; rest && i < now.size(); ++i) rest = std::abs(now[i] - last[i]) < 1e-3;
            last = std::move(now);
            return rest;
        })) << "the buttons never came to rest";
        turn(0.5);
        return screen.grab(xid, width, height);
    }
    // The real game in its window, up to its main menu.
    void start_at_main_menu() {
        load_game_data();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(app.start({.startup = {.force_window = true}, .sound = false}));
        app.loop().start();
        xid = XScreen::window_of(glfw_window_system()->native_handle());
        ASSERT_NE(xid, 0u);
        ASSERT_TRUE(screen.ok() && screen.size(xid, width, height));
        ASSERT_TRUE(turn_until(60.0, [&] { return screen_is("MainMenu"); })) << "no main menu";
    }
};

TEST_F(TextureReleaseE2E, TheMainMenusPictureGoesWithItsScreenAndIsDrawnAsBeforeWhenItComesBack) {
    start_at_main_menu();
    ASSERT_FALSE(HasFatalFailure());
    turn(2.0);
    const std::vector<std::uint8_t> before = grab();
    ASSERT_EQ(before.size(), std::size_t(width) * height * 3);
    e2e::write_png(e2e::output_folder() / "texture-release-main-menu-before.png", width, height, before);

    std::weak_ptr<GraphicTexture> background = texture_named("guiMainMenuFractalBG");
    ASSERT_FALSE(background.expired()) << "the main menu draws no guiMainMenuFractalBG";
    ASSERT_EQ(background.lock()->state(), TextureState::uploaded);

    click(32, 2.5);  // Strategy
    ASSERT_TRUE(turn_until(60.0, [&] { return screen_is("GameMode_Journey"); })) << "no Strategy map";
    // Once the registry's hold on pictures drawn lately has run out (a busy machine may
    // take long over the menu's leaving).
    EXPECT_TRUE(turn_until(30.0, [&] { return background.expired(); })) << "the main menu's picture stayed loaded under the map";
    EXPECT_TRUE(texture_named("guiMainMenuFractalBG").expired());
    EXPECT_TRUE(screen_is("GameMode_Journey"));

    keys({"Escape"});
    // The first frame that shows the menu again draws its picture, not the place-holder.
    ASSERT_TRUE(turn_until(60.0, [&] {
        auto t = texture_named("guiMainMenuFractalBG").lock();
        return t && t->handle().has_value();
    })) << "the main menu's picture never came back";
    {
        auto t = texture_named("guiMainMenuFractalBG").lock();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->state(), TextureState::uploaded);
    }
    ASSERT_TRUE(turn_until(60.0, [&] { return screen_is("MainMenu"); })) << "no main menu again";
    turn(2.0);
    const std::vector<std::uint8_t> after = grab();
    ASSERT_EQ(after.size(), before.size());
    e2e::write_png(e2e::output_folder() / "texture-release-main-menu-after.png", width, height, after);
    // The same scene: the menu's background picture reloaded bit for bit; what may move
    // (a glint in its own time) stays within a small share of the pixels.
    int differing = 0;
    for (std::size_t i = 0; i < before.size(); i += 3) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(before[i + k]) - int(after[i + k])));
        differing += d > 24;
    }
    EXPECT_LT(double(differing) / double(before.size() / 3), 0.02);
}

// Either mode's map, the first frame it is drawn, shows its own pictures, none of them the
// place-holder: the main menu's button holds blocking loads for the transition into it.
TEST_F(TextureReleaseE2E, EachModesMapShowsNoPlaceHolderInItsFirstFrame) {
    start_at_main_menu();
    ASSERT_FALSE(HasFatalFailure());
    KorvelLocalPlayer* player = the_korvel_local_data().players_list().current_player();
    ASSERT_NE(player, nullptr);
    player_unlock(*player, "GameMode_Genesis");
    struct Map {
        const char* mode;
        double button_y;
    };
    for (const Map m : {Map{"GameMode_Journey", 2.5}, Map{"GameMode_Genesis", 15.5}}) {
        SCOPED_TRACE(m.mode);
        ASSERT_TRUE(turn_until(60.0, [&] { return screen_is("MainMenu"); })) << "no main menu";
        click(32, m.button_y);
        ASSERT_TRUE(turn_until(60.0, [&] { return current_menu() && current_menu()->name == m.mode; })) << "no map";
        // The frame that made the map has drawn it: each of its pictures was read by then
        // (one whose bytes wait is decoded at its first draw, never shown as the place-holder).
        std::vector<std::string> not_read;
        for (Widget* d : current_menu()->descendants()) {
            WidgetImageObject* image = widget_image_object(*d);
            if (!image || !image->texture) continue;
            const TextureState st = image->texture->state();
            if (st != TextureState::uploaded && st != TextureState::bytes && st != TextureState::failed)
                not_read.push_back(image->texture->name());
        }
        EXPECT_TRUE(not_read.empty()) << "drawn as the place-holder: " << testing::PrintToString(not_read);
        ASSERT_TRUE(turn_until(60.0, [&] { return screen_is(m.mode); })) << "the map never took input";
        keys({"Escape"});
    }
}

// The play bundle holds the marbles' picture for as long as the program runs, and the
// start-up preload loaded it: it stays loaded through the menus, which never draw it, and
// the wave draws it without reading it again. Once the wave runs, its frames read nothing
// that had been loaded before and wait on no read.
TEST_F(TextureReleaseE2E, APreloadedPictureHeldButNotDrawnStaysLoadedAndTheWaveDrawsItWithoutAReadAgain) {
    start_at_main_menu();
    ASSERT_FALSE(HasFatalFailure());
    // On a busy machine the wave would stop to ask whether to lower the resolution.
    the_korvel_local_data().options().get_signal("AutoResolution", Value(Symbol{"ask"}))->set(Value(Symbol{"ignore"}));

    std::weak_ptr<GraphicTexture> marbles = texture_named("gameMarblesGG");
    ASSERT_FALSE(marbles.expired()) << "the play bundle holds no gameMarblesGG";
    ASSERT_TRUE(marbles.lock()->handle().has_value()) << "the start-up preload did not load the marbles' picture";
    const unsigned image = *marbles.lock()->handle();
    // However long past the registry's hold on pictures drawn lately.
    turn(GraphicTexture_hold_seconds + 1.0);
    ASSERT_FALSE(marbles.expired());
    EXPECT_EQ(marbles.lock()->handle(), std::optional<unsigned>(image)) << "the marbles' picture left the driver under the menu";

    click(32, 2.5);  // Strategy
    ASSERT_TRUE(turn_until(60.0, [&] { return screen_is("GameMode_Journey"); })) << "no Strategy map";
    turn(1.5);  // the symbols are in place
    click(0, 32);  // the first world
    ASSERT_TRUE(turn_until(60.0, [&] { return app.session() != nullptr; })) << "the first world did not start";
    WaveSession* session = app.session();
    ASSERT_TRUE(turn_until(60.0, [&] { return FindChild(app.root(), "rules-page") != nullptr; })) << "no rules";
    turn(1.5);
    click(30, 31);  // Continue
    ASSERT_TRUE(turn_until(60.0, [&] { return session->is_running(); })) << "the wave never ran";
    const TextureLoadCounts at_start = GraphicTexture_load_counts();
    // The wave's first seconds, frame by frame: the same image throughout.
    bool same = true;
    turn_until(3.0, [&] {
        auto t = marbles.lock();
        same &= t && t->handle() == std::optional<unsigned>(image);
        return !same;
    });
    EXPECT_TRUE(same) << "the marbles' picture was read and uploaded again";
    const TextureLoadCounts later = GraphicTexture_load_counts();
    EXPECT_EQ(later.reads_again - at_start.reads_again, 0) << "the wave read a texture loaded before";
    EXPECT_EQ(later.blocking_reads - at_start.blocking_reads, 0) << "a frame of the wave waited on a read";

    // What the HUD draws only as a wave goes (a chain's letters and word, the medals of its
    // awards) is read before the wave, not while it plays: through a lost wave and, past the
    // hold on pictures drawn lately, the same session's next wave, won.
    KorvelWaveInfo& info = session->wave_info();
    auto chain = [&] {
        info.marble_ignited(MarbleReport{.kind = 2, .mode = MarbleMode::fire});
        turn(0.5);
        info.marble_explode(ExplosionReport{.kind = 3, .cause = ExplosionCause::fire});
        turn(0.5);
        info.get_event<SeqAction>("gameSeqDone")->send(SeqAction::major_action);
        // A medal in a socket of the great circle.
        AwardList won{};
        for (double v : {1.0, 2.0, 5.0, 10.0, 40.0, 150.0})
            if (!won[0]) won[0] = KorvelAward::make(AwardAxis(0), v);
        EXPECT_TRUE(won[0]) << "no award to show";
        info.get_signal<AwardList>("gameAwards")->set(won);
        turn(1.5);
    };
    struct Ending {
        const char* what;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"lost", [&] { info.get_signal<std::optional<double>>("timeout")->set(info.get("gameTime").to_number() + 1.0); }},
        {"won", [&] { info.get_signal<bool>("gameMarblesCleared")->set(true); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        ASSERT_TRUE(turn_until(60.0, [&] { return session->is_running(); })) << "the wave never ran";
        const TextureLoadCounts before = GraphicTexture_load_counts();
        chain();
        const int letters = hud_state(session->hud()) ? hud_state(session->hud())->letters : 0;
        EXPECT_GE(letters, 2) << "the HUD showed no letters";
        e.end();
        ASSERT_TRUE(turn_until(60.0, [&] { return !session->is_running(); })) << "the wave did not end";
        const TextureLoadCounts after = GraphicTexture_load_counts();
        EXPECT_EQ(after.reads - before.reads, 0) << "a picture was read while the wave played";
        EXPECT_EQ(after.uploads - before.uploads, 0) << "a picture was decoded while the wave played";
        if (std::string_view(e.what) == "lost") {
            ASSERT_TRUE(turn_until(60.0, [&] { return FindChild(app.root(), "retry") != nullptr; })) << "no Retry?";
            turn(GraphicTexture_hold_seconds + 1.0);
            keys({"Return"});  // Yes: the wave again
        }
    }
}

}  // namespace
}  // namespace korvel
