// The first screens and the hub: the partner's splash, the maker's logo with the start-up
// frame-rate test, the main menu and the credits.
#include "environments/environment_widget.hpp"
#include "graphics/texture.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/screens/rules.hpp"
#include "menus/screens/screen_parts.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/game_widget.hpp"
#include "menus/session/session_services.hpp"
#include "modes/saved_file.hpp"
#include "platform/window/glfw.hpp"
#include "sound/sound_design.hpp"

namespace korvel {

using namespace screen_parts;

namespace {


// The game's sounds load a few a frame once the next screen has come in, on the scene root
// so that leaving that screen does not stop them: loaded at once, after the frame-rate
// test, they held the splash still for half a second or more before the main menu. A
// sound asked for before its turn loads by itself and plays when it has.
void preload_all_sounds() {
    if (!KorvelSounds::installed()) return;
    auto wait = std::make_shared<double>(sounds_preload_delay);
    korvel_scene_graph().add_widget_update("sound-preload", [wait](Widget&, double dt) {
        if ((*wait -= dt) > 0.0) return true;
        KorvelSounds* s = KorvelSounds::installed();
        return s && !s->preload_sounds_step(sounds_a_frame);
    });
}

// From the main menu to a mode's world map under its transition. Blocking loads: the
// transition's pictures, and the map's when it is made, show at their first draws, not the
// place-holder. The pictures of the map's first frame are made now, so that they are read
// and decoded in the background while the transition runs, not in the frame that makes it.
void go_to_map(Widget& menu, const char* fx, const char* sound, MenuProcedure map,
               std::vector<GraphicTexturePtr> (*first_pictures)()) {
    DisableInput(menu);
    const GraphicTextureBlockingLoads blocking;
    startFX(fx, {.init_delay = 0.5, .duration = 8.0, .layer = KorvelTopLayer});
    startSound(sound);
    switch_later([map = std::move(map), ahead = first_pictures()] {
        const GraphicTextureBlockingLoads blocking;
        return map();
    }, 1.0);
}

GraphicTexturePtr blocking_texture(const std::string& name, bool alpha = false) {
    return make_GraphicTexture(name, {.alpha = alpha, .preload_blocking = true});
}

}  // namespace

// ---- splash screens ---------------------------------------------------------------------

void PartnerSplashScreen(MenuProcedure next) {
    SetMenu([next]() -> WidgetPtr {
        WidgetPtr s = make_screen("PartnerSplashScreen", 0.1, 1.0);
        WidgetPtr white = WidgetImage({.widget = {.name = "white", .layer = KorvelTitleLayer, .parent = s.get(), .size = {140, 100}},
                                       .texture = kit_texture("guiWhite")});
        // This build carries no partner image: the white gives way to the maker's logo.
        Widget* w = white.get();
        Delayed(w, partner_white_seconds, [w, next] {
            FadeOutAndDelete(*w, {.duration = partner_fade_seconds});
            SplashScreen(next);
        }, "partner-white");
        return s;
    });
}

void SplashScreen(MenuProcedure next) {
    SetMenu([next]() -> WidgetPtr {
        WidgetPtr screen = WidgetContainer({.name = "SplashScreen", .parent = &korvel_scene_graph(), .size = {120, 75}});
        Widget* s = screen.get();
        WidgetPtr backdrop = WidgetImage({.widget = {.name = "backdrop", .layer = KorvelTitleLayer, .parent = s, .size = {160, 90}},
                                          .texture = blocking_texture("guiBlack")});
        auto logo = [s](const char* name, Vec2 size, const char* curve, double target) {
            WidgetPtr img = WidgetImage({.widget = {.name = name, .layer = KorvelTopLayer, .parent = s, .size = size, .alpha = 0.0},
                                         .texture = blocking_texture(name),
                                         .additive = true});
            Fading(*img, {.duration = 4.0, .init = 0.0, .target = target, .tweak_ratio = letters(curve)});
            return img;
        };
        WidgetPtr planet = logo("logo-velmirant-planet", {120, 120}, "azzaa", 1.0);
        WidgetPtr planet_b = logo("logo-velmirant-planetB", {120, 120}, "aazaa", 2.0);
        WidgetPtr word = logo("logo-velmirant", {120, 60}, "aaazz", 1.0);
        WidgetPtr word_b = logo("logo-velmirantB", {120, 60}, "aaaza", 1.0);
        Scaling(*planet, {.duration = 8.0, .init = 1.0, .target = 1.3, .tweak_ratio = smooth_arrival_curve});
        Scaling(*planet_b, {.duration = 8.0, .init = 1.0, .target = 2.5, .tweak_ratio = smooth_arrival_curve});
        startSound("sfx-splashscreen", {.parent = s});

        std::weak_ptr<Widget> weak = screen;
        // The logo leaves and the next screen follows; the sounds load once it has come in.
        auto finish = [weak, next, logos = std::vector<std::weak_ptr<Widget>>{planet, planet_b, word, word_b}] {
            WidgetPtr self = weak.lock();
            if (!self) return;
            for (const auto& l : logos)
                if (WidgetPtr w = l.lock()) Fading(*w, {.duration = 4.0, .target = 0.0, .tweak_ratio = letters("aaaz")});
            Delayed(self.get(), 1.5, [weak, next] {
                WidgetPtr me = weak.lock();
                if (!me) return;
                FadeOutAndHide(*me, {.duration = 0.5});
                Delayed(&korvel_scene_graph(), 0.5, [next] {
                    SetMenu(next);
                    preload_all_sounds();
                }, "splash-next");
            }, "splash-leave");
        };
        // Texture memory that ran out lowers the detail and is looked at again 5 s later.
        auto check = std::make_shared<std::function<void()>>();
        *check = [weak, finish, check_weak = std::weak_ptr<std::function<void()>>(check)] {
            WidgetPtr self = weak.lock();
            if (!self) return;
            ScreenServices& sv = screen_services();
            SignalPtr<Value> detail = the_korvel_local_data().options().get_signal("TexturesDetail", Value(1.0));
            if (sv.texture_out_of_memory && sv.texture_out_of_memory() && detail->get().to_number(1.0) >= 0.5) {
                detail->set(Value(detail->get().to_number(1.0) - 0.5));
                Delayed(self.get(), 5.0, [check_weak] {
                    if (auto c = check_weak.lock()) (*c)();
                }, "splash-memory");
                return;
            }
            finish();
        };
        screen->add_strong_reference(check);
        Delayed(s, 0.1, [s, check] {
            ScreenServices& sv = screen_services();
            if (sv.frame_rate_test)
                sv.frame_rate_test(*s, [check] { (*check)(); });
            else
                Delayed(s, 3.0, [check] { (*check)(); }, "splash-test");
        }, "splash-start");

        std::weak_ptr<Widget> weak_backdrop = backdrop;
        screen->add_event("quit", [weak_backdrop](Widget& self) {
            // Faded out, the splash lets go of its pictures (the logos, the frame-rate test's)
            // rather than holding them beside the main menu's until it is deleted.
            if (WidgetPtr b = weak_backdrop.lock())
                Fading(*b, {.duration = 0.1, .target = 0.0, .ending_action = [weak = std::weak_ptr<Widget>(self.shared())](Widget&) {
                               if (WidgetPtr p = weak.lock()) let_pictures_go(*p);
                           }});
            else
                let_pictures_go(self);
            DisableInput(self);
            Delayed(&korvel_scene_graph(), 4.0, [weak = std::weak_ptr<Widget>(self.shared())] {
                if (WidgetPtr p = weak.lock()) Delete(*p);
            }, "splash-delete");
        });
        return screen;
    });
}

// ---- the main menu ------------------------------------------------------------------------

bool is_action_unlocked(const KorvelLocalPlayer& player) { return player_is_unlocked(player, "GameMode_Genesis"); }

void choose_action(Widget& menu) {
    KorvelLocalPlayer* player = current_player();
    if (player && unlock_action_if_earned(menu, *player)) return;  // the panel tells; a second choice plays
    if (!player || !is_action_unlocked(*player)) {
        showMessageBox(&menu, {.caption = kit_text("MenuActionModeTitle"),
                               .message = kit_text("MenuActionMode_Solve10Puzzles"),
                               .blue_frame = true});
        return;
    }
    go_to_map(menu, "transition-menu->genesis", "sfx-menu-main->menu-action", MenuGenesis, MenuGenesisPictures);
}

void choose_puzzle(Widget& menu) {
    KorvelLocalPlayer* player = current_player();
    std::weak_ptr<Widget> weak = menu.shared();
    auto go = [weak] {
        WidgetPtr m = weak.lock();
        if (!m) return;
        DisableInput(*m);
        startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
        startSound("sfx-menu-main->puzzle");
        switch_later(MenuEnigma, 1.0);
    };
    if (!player || nb_solved_puzzles(*player) == 0) {
        ShowRulesEnigma(menu, go);
        return;
    }
    go();
}

WidgetPtr MainMenu() {
    WidgetPtr screen = make_screen("MainMenu", 0.5, 1.0);
    Widget* s = screen.get();
    const int layer = KorvelMainMenuLayer;
    WidgetImage({.widget = {.name = "background", .layer = layer, .parent = s, .size = {120, 75}},
                 .texture = kit_texture("guiMainMenuFractalBG")});
    WidgetImage({.widget = {.name = "logo", .layer = layer, .parent = s, .size = {62.206, 31.103}, .position = {-18.897, -16.834}},
                 .texture = kit_texture("guiKorvelGW")});
    // The great circles turn slowly behind the buttons and breathe.
    struct Circle {
        const char* name;
        double size, speed, low, high, delay;
    };
    for (const Circle c : {Circle{"hudGreatCircleB", 240, 100000.0 / 36000.0, 0.1, 0.6, 9.5},
                           Circle{"hudGreatCircleH", 90, 120000.0 / 36000.0, 0.1, 0.3, 7.5}}) {
        WidgetPtr img = WidgetImage({.widget = {.name = c.name, .layer = layer, .parent = s, .size = {c.size, c.size},
                                                .position = {32, -11}, .angle = 90.0, .alpha = 0.1},
                                     .texture = kit_opaque_texture(c.name),
                                     .additive = true});
        spin(*img, c.speed);
        pulse(*img, c.low, c.high, 4.0, c.delay);
    }

    auto big = [s, layer](const char* tag, const char* tip, double y, Thunk action) {
        WidgetPtr b = kit_button({.text = kit_text(tag),
                                  .parent = s,
                                  .name = tag,
                                  .position = {32, y},
                                  .size = {24, 8},
                                  .line_height = 4.0,
                                  .scale = 1.1,
                                  .alpha = 0.7,
                                  .scale_alpha = 6.0,
                                  .sound = "mm-big-btn",
                                  .action = std::move(action),
                                  .layer = layer});
        b | AddTip({.tip = {kit_text(tip)}, .line_height = 3.0, .parent = s, .position = {-17, y}});
    };
    auto small = [s, layer](const char* tag, const char* tip, int i, Thunk action, std::optional<int> key = std::nullopt) {
        const double y = 21.5 + 3.0 * i;
        WidgetPtr b = kit_button({.text = kit_text(tag),
                                  .parent = s,
                                  .name = tag,
                                  .position = {32, y},
                                  .size = {12, 4},
                                  .line_height = 2.5,
                                  .font = kit_font(KitFont::hud),
                                  .scale = 1.1,
                                  .alpha = 0.0,
                                  .scale_alpha = 6.0,
                                  .sound = "mm-small-btn",
                                  .key = key,
                                  .action = std::move(action),
                                  .layer = layer});
        b | AddTip({.tip = {kit_text(tip)}, .line_height = 3.0, .parent = s, .position = {-10, y}});
    };
    big("MenuBtn-Genesis", "MenuBtnTip-Genesis", 15.5, [s] { choose_action(*s); });
    big("MenuBtn-Enigma", "MenuBtnTip-Enigma", 9.0, [s] { choose_puzzle(*s); });
    big("MenuBtn-Journey", "MenuBtnTip-Journey", 2.5, [s] {
        go_to_map(*s, "transition-menu->journey", "sfx-menu-main->menu-strategy", MenuJourney, MenuJourneyPictures);
    });
    small("MenuBtn-Options", "MenuBtnTip-Options", 0, [s] { showKorvelOptions(s); });
    small("MenuBtn-Player", "MenuBtnTip-Player", 1, [s] { showChangePlayer(s); });
    small("MenuBtn-Credits", "MenuBtnTip-Credits", 2, [s] {
        DisableInput(*s);
        startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
        startSound("sfx-menu-main->puzzle");
        switch_later(MenuCredits, 1.0);
    });
    small("MenuBtn-Quit", "MenuBtnTip-Quit-game", 3, [] {
        if (screen_services().exit) screen_services().exit(0);
    }, GLFW_KEY_ESC);

    if (screen_services().has_pad) {
        WidgetPtr pad = WidgetText({.widget = {.name = "pad", .layer = layer, .parent = s, .position = {-20, 12}, .color = Vec3(1, 1, 0.4)},
                                    .font = kit_font(KitFont::big),
                                    .text = kit_text("Use_XBox_360_Controller"),
                                    .line_height = 4.0});
        FadeIn(*pad);
    }
    FadeIn(*s, {.duration = 1.0});
    screens_music("menu");
    if (!current_player()) showChangePlayer(s);
    // Saved data that could not be read was set aside at start-up: the player hears of it
    // on the first menu, once.
    show_saved_data_notice(s, take_saved_data_notice());
    return screen;
}

// ---- credits ------------------------------------------------------------------------------

WidgetPtr MenuCredits() {
    WidgetPtr screen = WidgetContainer({.name = "MenuCredits", .parent = &korvel_scene_graph(), .size = {120, 75}});
    Widget* s = screen.get();
    const int layer = KorvelMainMenuLayer;
    // A game view behind the credits, as behind every other menu; it stays unseen.
    GameWidget::make({.name = "Gameplay", .parent = s, .alpha = 0.0}, host_options());
    WidgetImage({.widget = {.name = "black", .layer = layer, .parent = s, .size = {130, 75}}, .texture = kit_opaque_texture("guiBlack")});
    WidgetImage({.widget = {.name = "CreditsBG", .layer = layer, .parent = s, .size = {130, 75}, .alpha = 0.07},
                 .texture = kit_opaque_texture("CreditsBG"),
                 .additive = true});
    WidgetKorvelEnvironment::make({.name = "credits-deco", .layer = layer, .parent = s}, {.environment = "credits-deco", .playing = true});
    WidgetPtr credits = WidgetKorvelEnvironment::make({.name = "credits", .layer = layer, .parent = s},
                                                      {.environment = "credits", .playing = true});
    // The credits run again from the top once they have all gone by.
    Widget* c = credits.get();
    repeatAction(c, 111.0, [c] {
        if (auto* e = WidgetKorvelEnvironment::of(*c)) e->start();
    });
    repeatAction(s, 1.5, [s, layer] { startFX("credits-dust", {.duration = 4.0, .layer = layer, .parent = s}); });
    auto back = [s] {
        if (!s->is_input_active()) return;
        DisableInput(*s);
        SetMenu(MainMenu);
    };
    WidgetPtr ok = kit_button({.text = kit_text("Credits-BtnOK"),
                               .parent = s,
                               .name = "Credits-BtnOK",
                               .position = {57 - 9, 36.5 - 3},
                               .size = {18, 6},
                               .line_height = 3.0,
                               .scale = 1.4,
                               .alpha = 0.8,
                               .key = GLFW_KEY_ENTER,
                               .action = back,
                               .layer = layer});
    ok | AddKey(GLFW_KEY_ESC, back);
    FadeIn(*s, {.duration = 1.0});
    screens_music("menu");
    screen->add_event("quit", [layer](Widget& self) {
        startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
        DisableInput(self);
        FadeOut(self, {.duration = 1.0});
        Delayed(&korvel_scene_graph(), 1.0, [weak = std::weak_ptr<Widget>(self.shared())] {
            if (WidgetPtr p = weak.lock()) Delete(*p);
        }, "credits-delete");
        (void)layer;
    });
    return screen;
}

}  // namespace korvel
