/*
 * Plays the scripted moments around a play session, such as the start screen, wave titles, trophy,
 * finale and game-over panel, as overlays of widgets and timed effects. A scenario name reaches
 * dispatch either through the callbacks put in a registry by install_scenarios or directly through
 * run_scenario, and dispatch picks the step function. Steps are written in continuation style:
 * they set up widgets and delays, return at once, and call the thunk k later, when the moment is
 * over. Since the callbacks run long after the step has returned, they hold the session by
 * reference and widgets mostly by weak pointer, so the session must outlive the overlays. Optional
 * parts of the game, such as the rules window or the unlocking display, are reached through the
 * shared scenario_hooks().
 */
#include "menus/session/scenarios.hpp"

#include <cmath>
#include <memory>
#include <numbers>

#include "foundation/curves.hpp"
#include "foundation/format.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/hud/hud.hpp"
#include "environments/environment_tables.hpp"
#include "environments/environment_widget.hpp"
#include "menus/session/game_widget.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"

namespace korvel {

namespace {

// One call, however often the procedure is called.
Thunk once_only(Thunk f) {
    // The slot is shared, so copies of the returned thunk count as one: whichever is called first
    // uses it up.
    auto slot = std::make_shared<Thunk>(std::move(f));
    return [slot] {
        // The slot is emptied before the procedure runs, so a call made from inside the procedure
        // finds nothing left to run. An empty f is skipped.
        if (*slot) std::exchange(*slot, {})();
    };
}

// One smooth rise and fall per unit of x: 0 at x = 0, 1 at x = 0.5 and 0 again at x = 1. The
// pulses below feed it a phase from 0 to 1, so that the end of a cycle meets the start of the next
// without a jump.
double raised_cosine(double x) { return 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * x)); }

WidgetPtr text_widget(Widget& parent, WidgetArg<TextValue> text, KitFont font, double line_height, Vec2 position,
                      std::optional<int> layer = {}, bool additive = true, Vec3 color = Widget_white) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.position = position;
    wo.layer = layer;
    wo.color = color;
    return WidgetText({.widget = wo, .font = kit_font(font), .text = std::move(text), .line_height = line_height, .additive = additive});
}

GraphicTexturePtr black_texture() { return kit_opaque_texture("guiBlack"); }
GraphicTexturePtr white_texture() { return kit_texture("guiWhite"); }
GraphicTexturePtr stats_backdrop_texture() { return kit_texture("guiStatsInfoBG"); }
GraphicTexturePtr stats_frame_texture() { return kit_opaque_texture("guiStatsInfo"); }

WidgetPtr black_image(Widget& parent, Vec2 size, Vec2 position, double alpha, std::optional<int> layer) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.size = size;
    wo.position = position;
    wo.alpha = alpha;
    wo.layer = layer;
    return WidgetImage({.widget = wo, .texture = black_texture()});
}

// An emblem's crest over the middle of the great circle, lit additively, square on screen.
WidgetPtr crest_image(Widget& parent, const std::string& name, const std::string& texture, double size, int layer, double alpha) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = name;
    wo.size = {size, size};
    wo.position = {0, -2};
    wo.layer = layer;
    wo.alpha = alpha;
    wo.square_pixels = SquarePixels::y_axis;
    return WidgetImage({.widget = wo, .texture = kit_opaque_texture(texture), .additive = true});
}

// The bank a text of the catalogue names, or a fallback tag.
WidgetArg<TextValue> ref_text(const std::vector<TextRef>& texts, std::size_t i) {
    // A scenario may come with fewer texts than a step reads; an index past the end gives a plain
    // text instead of reading outside the vector.
    if (i < texts.size()) return text_signal(texts[i]);
    return plain_text("");
}

std::int64_t best_number(const KorvelLocalPlayer* p, const std::string& mode, const std::string& field) {
    // Without a player the best counts as 0, the same as for a player with nothing stored, so
    // start_game treats both as a first game.
    if (!p) return 0;
    return player_get(*p, mode, field, version_best, Value(std::int64_t(0))).to_integer();
}

SessionOwner& session_of(ScenarioOwner& owner) {
    // The registry hands over the base ScenarioOwner, while the steps need the screen, the game
    // widget and the HUD of a SessionOwner. Any other kind of owner is refused with an Error
    // before a step has built anything.
    auto* s = dynamic_cast<SessionOwner*>(&owner);
    if (!s) throw Error("A scenario runs only for a play session");
    return *s;
}

// ---- the nine steps ---------------------------------------------------------------------

// The question a continued game asks: ENTER continues, ESC restarts.
void ask_continue(Widget& over, Thunk continue_game, Thunk restart) {
    showMessageBox(&over, {.caption = kit_text("MessageBox-Caption"),
                           .message = kit_text("QuestPortal-StartOrContinueMessage"),
                           .ok = continue_game,
                           .ok_caption = kit_text("Btn-Continue"),
                           .cancel = restart,
                           .cancel_caption = kit_text("Btn-Restart")});
}

// The great circle of a world's start screen: from 4 s on its glow rises and falls every
// 5 s, for as long as the screen is there.
void pulse_circle(Widget& circle, const WidgetPtr& screen) {
    // The circle belongs to the HUD and outlives the start screen, so the update watches the
    // screen through a weak pointer and ends itself once the screen is gone.
    std::weak_ptr<Widget> weak = screen;
    // Starts at -4 so that the pulse waits for the circle's fade-in in start_game, which begins
    // after 3 s and lasts 1 s.
    auto t = std::make_shared<double>(-4.0);
    circle.add_widget_update("pulse", [weak, t](Widget& self, double dt) {
        if (weak.expired()) return false;
        *t += dt;
        // The alpha runs from 0.8 to 2.8 and back: at t = 2.5 the phase is 0.5 and the alpha 0.8 +
        // 2.0 = 2.8, at t = 5 it is 0.8 again. The low point equals the target of the circle's
        // fade-in, so the pulse takes over without a jump.
        if (*t >= 0.0) self.alpha = 0.8 + 2.0 * raised_cosine(std::fmod(*t, 5.0) / 5.0);
        return true;
    });
}

// Where the world's emblems sit on the great circle of the start screen (at (0, -2), the
// ring's own size): upper left, upper right and bottom, clear of the player panel, the
// links, the records, the title and Start.
Vec2 emblem_place(std::size_t i) {
    // Angles in degrees with y pointing down, so negative ones lie in the upper half. Index 0 at
    // -125 gives about (-20, -30.5), index 2 at 90 gives (0, 32.8). An index above 2 is held at
    // the last place.
    static const double angles[] = {-125.0, -55.0, 90.0};
    const double a = angles[std::min<std::size_t>(i, 2)] * std::numbers::pi / 180.0;
    return {34.8 * std::cos(a), -2.0 + 34.8 * std::sin(a)};
}

// The crest of the best emblem won in the world, and the world's three emblems on the
// great circle (a won one as its crest, the others as an empty rim), each telling its
// title and story under the pointer.
void show_emblems(SessionOwner& s, Widget& c, const GameMode& world) {
    // The world must have an emblem list: it is dereferenced without a test here, and start_game
    // tests it before the call.
    const std::vector<std::string>& names = *world.lst_emblems;
    // Bit i of the number stands for names[i]; without a player no emblem counts as won.
    const std::int64_t bits = s.player() ? player_emblem_bits(*s.player(), world.name) : 0;
    if (auto best = KorvelEmblem::get_best(BitSet(std::uint64_t(bits)), names)) {
        WidgetPtr crest = crest_image(c, "best-crest", best->texture, 35, KorvelTitleLayer, 0.9);
        Delayed(crest.get(), 2.0, [w = crest.get()] { SetBlinking(*w, 0.8, 2.0, 8.0); }, "blink");
    }
    // Moving from one crest straight to another says "change" in place of out and in.
    struct Hover {
        bool leaving = false;  // a hover-out waits a moment for the next crest
    };
    // One state for the three crests, since leaving one and entering another are events of two
    // different widgets. It is shared because the handlers live on after this function returns.
    auto hover = std::make_shared<Hover>();
    Widget* cp = &c;
    // Stops at three because emblem_place has three places. A name that korvel_embleme_index
    // doesn't know leaves its place empty; the others keep theirs, as both place and bit go by the
    // index in the list.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        const std::optional<KorvelEmbleme> e = korvel_embleme_index(names[i]);
        if (!e) continue;
        const bool won = (std::uint64_t(bits) >> i) & 1u;
        WidgetOptions wo;
        wo.parent = &c;
        wo.name = "emblem-" + e->name;
        wo.size = {8, 8};
        wo.position = emblem_place(i);
        wo.layer = KorvelTitleLayer;
        wo.square_pixels = SquarePixels::y_axis;
        WidgetPtr crest = WidgetImage({.widget = wo, .texture = kit_opaque_texture(won ? e->texture : "hudGreatCircleRim"), .additive = true});
        crest->dictionary_set_value("won", won);
        crest | AddButtonScale({.scale_min = 1.0, .scale_max = 1.5}) | AddButtonAlpha({.alpha_min = won ? 0.7 : 0.5, .alpha_max = 1.6}) |
            AddTip({.tip = {text_signal(e->title)}, .line_height = 4.0, .parent = cp, .position = {0, 20.5},
                    .font = kit_font(KitFont::hud), .color = {1.0, 0.9, 0.6}}) |
            AddTip({.tip = {text_signal(e->desc1), text_signal(e->desc2)}, .line_height = 2.8, .parent = cp, .position = {0, 26.0},
                    .font = kit_font(KitFont::small)});
        crest->add_event("hoverIn", [hover](Widget&) {
            // A hover-out less than 0.25 s old is still pending here. Clearing the flag silences
            // its sound, and this crest plays "hover-change" instead of "hover-in".
            const bool change = hover->leaving;
            hover->leaving = false;
            startSound("emblem-btn", {.level1 = change ? "hover-change" : "hover-in", .track = "button"});
        });
        crest->add_event("hoverOut", [hover, cp](Widget&) {
            hover->leaving = true;
            // The sound of leaving is held back for 0.25 s; if another crest is entered meanwhile,
            // the flag is already down and the delayed call does nothing.
            Delayed(cp, 0.25, [hover] {
                if (!hover->leaving) return;
                hover->leaving = false;
                startSound("emblem-btn", {.level1 = "hover-out", .track = "button"});
            }, "emblem-hover-out");
        });
    }
}

// texts: the world's name text ("Alpha World"), which the start screen shows as its title.
void start_game(SessionOwner& s, const GameMode& mode, const std::vector<TextRef>& texts, Thunk k) {
    // Either ancestor may be null. The matching score then stays 0, which leads to one of the two
    // short ways below rather than to the start screen.
    const GameMode* world = mode.parent;  // the wave's world
    const GameMode* root = world ? world->parent : nullptr;
    const std::int64_t mode_score = root ? best_number(s.player(), root->name, "score") : 0;
    const std::int64_t world_score = world ? best_number(s.player(), world->name, "gameScore") : 0;
    // Empty when there is no game to continue; both go and the Start button choose their way by
    // that.
    std::function<void()> continue_game = s.continue_procedure();
    Widget* circle = s.hud_great_circle();
    // Without a start screen a game to continue is still offered, never continued silently.
    auto go = [&s, k, continue_game] {
        if (continue_game)
            ask_continue(s.screen(), continue_game, k);
        else
            k();
    };
    // There are three ways in. No score in the whole mode yet: the circle is hidden and the rules
    // are shown first. A score in the mode but none in this world: straight on through go. A score
    // in this world: the full start screen, which waits for Start.
    if (mode_score == 0) {
        if (circle) Hide(*circle);
        // An overlay with nothing drawn in it, there to carry the two-second delay; it is faded
        // out once the rules have been closed.
        WidgetPtr keep = ScenarioWidget(s.screen());
        std::weak_ptr<Widget> weak = keep;
        Delayed(keep.get(), 2.0, [&s, root, circle, go, weak] {
            // Runs when the rules window is done, or at once when there is no such hook or no root
            // mode. The circle hidden above has to be brought back here, before the game goes on.
            auto after = [circle, go, weak] {
                if (circle) ShowAndFadeIn(*circle, {.init_delay = 0.0, .duration = 1.0});
                if (auto w = weak.lock()) FadeOutAndDelete(*w);
                go();
            };
            if (scenario_hooks().rules_window && root)
                scenario_hooks().rules_window(s.screen(), *root, after);
            else
                after();
        });
        return;
    }
    if (world_score == 0) {
        go();
        return;
    }
    // The start screen of a world already played: its title, the records and Start.
    WidgetPtr screen = ScenarioWidget(s.screen());
    Widget& c = *screen;
    // The screen is built invisible and fades in as a whole after 3 s, by the last call of this
    // function, together with the circle.
    c.alpha = 0.0;
    if (circle) {
        // The same centre, (0, -2), that crest_image and emblem_place use. Moving the ring means
        // moving those two with it, or the emblems no longer sit on it.
        SetPosition(*circle, {0, -2.0});
        circle->alpha = 0.0;
        Show(*circle);
        Fading(*circle, {.init_delay = 3.0, .duration = 1.0, .target = 0.8});
    }
    black_image(c, {150, 12}, {0, 37.5}, 0.5, KorvelBackgroundLayer);
    // The world's name, not its title field: that is one letter of the symbol font (the
    // world's sign on the map), which the big font would draw as a plain letter.
    if (!texts.empty()) {
        WidgetPtr title = text_widget(c, text_signal(texts[0]), KitFont::big, 6.0, {-59, 35.5}, KorvelTopLayer);
        title->anchor = {0, 1};
        title->name = "world-title";
        WidgetPtr mirror = text_widget(c, text_signal(texts[0]), KitFont::big, 6.0, {-59, 32.9}, KorvelTopLayer);
        mirror->alpha = 0.1;
        mirror->scale = {1, -1};
    }
    if (world && s.player()) {
        // The rows end above the world's title, which holds the corner's lowest lines.
        const std::vector<StatsLine> records = world_record_lines(*s.player(), *world);
        // Puts the last row at -11 whatever the number of records. With four records the first row
        // is at -11 - 9 = -20 and the rows follow at -17, -14 and -11. ShowWaveInformation keeps
        // this offset, as its own limit for four rows is only -13.
        const double above_title = -11.0 - 3.0 * std::max(0.0, double(records.size()) - 1.0);
        ShowWaveInformation(c, kit_text("WaveInfo-Record"), records, above_title);
    }
    if (root && s.player())
        ShowPlayerInfo(c, *root, *s.player(), [] {}, {.show_unlock = scenario_hooks().show_unlock});
    if (world && world->lst_emblems) show_emblems(s, c, *world);
    // Sparks rise around the crests while the screen waits, and the circle breathes.
    Widget* cp = &c;
    Delayed(cp, 3.0, [cp] {
        repeatAction(cp, 1.0, [cp] { startFX("Crest-particles", {.duration = 6.0, .layer = KorvelTitleLayer, .parent = cp}); });
    }, "crest-particles");
    if (circle) pulse_circle(*circle, screen);
    // Shared by the copies of the start thunk, so that pressing Start or ENTER again neither
    // starts a second hand-over nor asks the question twice.
    auto started = std::make_shared<bool>(false);
    std::weak_ptr<Widget> weak = screen;
    // Whether the game starts anew or goes on, the screen goes and the circle settles
    // around the planet.
    auto leave_screen = [weak, circle] {
        if (auto w = weak.lock()) FadeOutAndDelete(*w, {.duration = 1.0});
        if (circle) {
            circle->cancel_updates("pulse");
            SetPositionTarget(*circle, {0, 0}, 1.0);
            Fading(*circle, {.init_delay = 0.0, .duration = 1.0, .target = 1.0});
        }
    };
    // The normal start hands over to the game in 6 s under the transition's light: the
    // screen goes at once, its backdrop fades out over the hand-over, and the circle
    // settles around the planet on the way.
    Thunk normal_start = [&s, weak, circle, k] {
        // The button that triggered this is part of the screen deleted here, so what follows is
        // built under the session's screen and relies only on what the lambda captured.
        if (auto w = weak.lock()) Delete(*w);
        WidgetOptions bo;
        bo.parent = &s.screen();
        bo.name = "start-backdrop";
        bo.size = {120, 75};
        WidgetPtr backdrop = WidgetContainer(bo);
        black_image(*backdrop, {150, 12}, {0, 37.5}, 0.5, KorvelBackgroundLayer);
        std::weak_ptr<Widget> weak_circle = circle ? circle->shared() : nullptr;
        // The end of this fade is the hand-over itself: after 6 s it unlocks the ring, removes the
        // backdrop and continues. The ring is held weakly because it may be gone by then.
        Fading(*backdrop, {.duration = 6.0, .target = 0.0, .ending_action = [k, weak_circle](Widget& b) {
                               if (auto ring = weak_circle.lock()) UnlockInput(*ring);
                               Delete(b);
                               k();
                           }});
        if (circle) {
            // The pulse writes the circle's alpha on each update and would override the fade to
            // 1.0 started below.
            circle->cancel_updates("pulse");
            // Nothing on the ring answers the pointer until the game is under way.
            LockInput(*circle);
            Widget* ring = circle;
            std::weak_ptr<Widget> weak_ring = circle->shared();
            // Starts at 4 s and takes 1 s, so the ring is in place a second before the backdrop's
            // fade ends and the game goes on. The weak pointer is tested first because the raw one
            // says nothing about whether the ring still exists.
            Delayed(backdrop.get(), 4.0, [ring, weak_ring] {
                if (!weak_ring.lock()) return;
                SetPositionTarget(*ring, {0, 0}, 1.0);
                Fading(*ring, {.duration = 1.0, .target = 1.0});
                Scaling(*ring, {.duration = 1.0, .target = 1.0});
            }, "circle");
        }
        startFX("transition-menu-gameplay", {.duration = 12.0});
        startSound("sfx-gameplay-introduction");
        s.game().set_field("DoingEffect?", false);
    };
    Thunk start = [started, continue_game, normal_start, leave_screen, &s] {
        // The flag is raised before the question is asked, not after the answer. With a game to
        // continue, the message box then decides: its OK fades the screen and continues, its
        // cancel takes the normal start.
        if (std::exchange(*started, true)) return;
        if (continue_game)
            ask_continue(s.screen(), [leave_screen, continue_game] {
                leave_screen();
                continue_game();
            }, normal_start);
        else
            normal_start();
    };
    MenuHyperlinks(c, {.initialize = [&s, root, continue_game](const HyperlinkMaker& make) {
        make({.text = kit_text("QuestMenuBtn-Portal"), .tip = kit_text("QuestMenuWorldTip-Portal"), .action = [&s] { s.back(); }});
        make({.text = kit_text("MenuBtn-Options"), .tip = kit_text("MenuBtnTip-Options"), .action = [&s] {
                  if (scenario_hooks().options)
                      scenario_hooks().options(s.screen());
                  else
                      showKorvelOptions(&s.screen());
              }});
        // The link is made only when there is both a root mode to show rules for and a hook to
        // show them, so its action can call the hook without testing it again.
        if (root && scenario_hooks().rules_window)
            make({.text = kit_text("QuestMenuBtn-Rules"),
                  .tip = kit_text("QuestMenuBtnTip-Rules"),
                  .action = [&s, root] { scenario_hooks().rules_window(s.screen(), *root, [] {}); }});
        make({.text = kit_text("MenuBtn-Quit"), .tip = kit_text("QuestMenuBtnTip-Back-to-menu"), .action = [&s] { s.leave(); }, .key = GLFW_KEY_ESC});
    }});
    kit_button({.text = kit_text("Btn-Start"),
                .parent = &c,
                .name = "start",
                .position = {45, 31.5},
                .size = {27, 12},
                .line_height = 5.0,
                .font = kit_font(KitFont::big),
                .scale = 1.1,
                .alpha = 0.8,
                .scale_alpha = 20.0,
                .sound = "limbo-start-btn",
                .key = GLFW_KEY_ENTER,
                .action = start});
    Fading(c, {.init_delay = 3.0, .duration = 1.0, .target = 1.0});
}

void start_wave(SessionOwner& s, const GameMode& mode, const ScenarioRef& ref, Thunk k) {
    WidgetPtr box = ScenarioWidget(s.screen());
    Widget& c = *box;
    // The second text is the large line and the first text the smaller one, 4 units below it. The
    // smaller one is a child of the title, so it comes and goes with it.
    WidgetPtr title = text_widget(c, ref_text(ref.texts, 1), KitFont::hud, 6.0, {0, -28}, KorvelTopLayer);
    text_widget(*title, ref_text(ref.texts, 0), KitFont::hud, 4.0, {0, 4}, KorvelTopLayer);
    FadeIn(*title, {.init_delay = 0.0, .duration = 1.0});
    if (mode.is_bonus_wave) {
        WidgetPtr enigma = text_widget(c, kit_text("AchievementsEnigma"), KitFont::hud_red, 12.0, {0, 12}, KorvelTopLayer);
        Scaling(*enigma, {.duration = 0.5, .init = 10.0, .target = 1.0});
        // The alpha overshoots to 2.0 over 4 s and settles at 1.0 in one more second, which makes
        // the word glow before it rests.
        Fading(*enigma, {.duration = 4.0, .init = 0.0, .target = 2.0,
                         .ending_action = [](Widget& w) { Fading(w, {.duration = 1.0, .target = 1.0}); }});
    }
    if (!mode.info_messages.empty() && scenario_hooks().show_hint)
        scenario_hooks().show_hint(c, mode.info_messages.front(), "guiHintFrame", 8.0, [] {});
    startSound("level", {.level1 = "start"});
    GameWidget& g = s.game();
    Widget& gw = s.game_widget();
    // Raised for the length of the camera and blur effects, and lowered again by the delay below
    // at 6.5 s, half a second after those 6 s effects end.
    g.set_field("DoingEffect?", true);
    g.set_field("SlowMotionEffect", true);
    BluringEffect()(gw, {.duration = 6.0, .init = 0.0, .target = 0.92, .tweak_ratio = to_curve(make_curveT01("azzzzzzzzzzzzza"))});
    OrbitCamera()(gw, {.duration = 6.0, .init = Vec3(0, 0, 0), .target = Vec3(0, 140, 0), .tweak_ratio = to_curve(make_curveT01("azza"))});
    GameWidget* game = &g;
    std::weak_ptr<Widget> weak_game = gw.shared();
    Delayed(&c, 6.5, [game, weak_game] {
        // The weak pointer to the game's widget stands in for the GameWidget, which is held only
        // as a raw pointer: if the widget has gone, the field is not touched.
        if (weak_game.lock()) game->set_field("DoingEffect?", false);
    }, "doing-effect");
    // A mode with a start_wave_delay of 2 waits 10 s, one without waits 8 s. The base is longer
    // than the 6.5 s after which "DoingEffect?" is lowered, so with no negative delay the wave
    // never starts during the effects.
    const double wait = 8.0 + mode.start_wave_delay.value_or(0.0);
    auto clock = std::make_shared<double>(0.0);
    std::weak_ptr<Widget> weak_title = title;
    Thunk go = once_only(k);
    c.add_widget_update("start-wave-timer", [clock, wait, weak_title, go](Widget&, double dt) {
        *clock += dt;
        // The wave starts on the first update past the wait, and returning false then ends the
        // timer. Only the title is faded out here; the box stays until the owner fires the event
        // that ScenarioWidget listens to.
        if (*clock <= wait) return true;
        if (auto t = weak_title.lock()) FadeOutAndDelete(*t, {.init_delay = 1.0, .duration = 2.0});
        go();
        return false;
    });
}

// The pause between two waves: the statistics, a turn of the ring, and a click to go on.
// final_scale is the size the ring ends at; game_success passes 0.8 when there is no emblem to
// show, so the ring then stays drawn in.
void next_wave(SessionOwner& s, const GameMode& mode, Thunk k, double final_scale = 1.0) {
    WidgetPtr box = ScenarioWidget(s.screen());
    Widget& c = *box;
    WidgetPtr panel = ShowWaveInformation(c, kit_text("WaveInfo-WaveStats"), s.wave_information(), -4.0);
    panel->scale = {0.9, 0.9};
    startSound("level", {.level1 = "end"});
    if (Widget* circle = s.hud_great_circle()) {
        Scaling(*circle, {.duration = 2.0, .target = 0.8, .ending_action = [final_scale](Widget& w) {
                              Scaling(w, {.duration = 1.0, .target = final_scale});
                          }});
        // A full turn from the present angle, so the ring ends in the orientation it had.
        Rotating(*circle, {.duration = 3.0, .target = GetAngle(*circle) + 360.0});
    }
    const GameMode* following = next(mode);
    // After the last wave following is null and no change of shape is announced. A bonus wave
    // counts as a new shape even when its shape is the same.
    const bool new_shape = following && (following->shape != mode.shape || following->is_bonus_wave);
    std::weak_ptr<Widget> weak_panel = panel, weak_box = box;
    // The prompt appears after 2 s, so a click made while the statistics come up does not skip
    // them.
    Delayed(&c, 2.0, [&c, weak_panel, weak_box, new_shape, k] {
        Scenario_Click_To_Continue(c, [weak_panel, weak_box, new_shape, k] {
            if (auto p = weak_panel.lock()) FadeOutAndDelete(*p, {.duration = 1.0});
            if (auto b = weak_box.lock()) FadeOutAndDelete(*b, {.duration = 3.0});
            if (!new_shape) {
                // With the same shape the next wave begins right away, while panel and box are
                // still fading over it.
                k();
                return;
            }
            startFX("transition-planet-success", {.init_delay = 0.3, .duration = 15.0});
            startSound("sfx-gameplay-new-shape", {.init_delay = 0.3});
            // The delay has no owner widget because the box is on its way out; the next wave must
            // not depend on it. At 1.5 s it begins under the transition, which started at 0.3 s.
            Delayed(nullptr, 1.5, k, "next-wave");
        }, {.height = 17.0, .line_height = 5.0, .font = kit_font(KitFont::small)});
    });
}

// The moments of a world's trophy, in seconds from its start.
constexpr double trophy_crest = 1.0;      // the crest arrives with the trophy's music
constexpr double trophy_flash = 2.0;      // a white flash and the planet's farewell effect
constexpr double trophy_guardian = 3.0;   // the guardian's call; the crest blinks
constexpr double trophy_planet = 4.0;     // the planet goes
constexpr double trophy_unlocking = 10.0; // what the world opens
constexpr double trophy_leave = 21.0;     // the panels leave; the continuation a second later

void game_success(SessionOwner& s, const GameMode& mode, Thunk k) {
    // The trophy of a world: the crest of the guardian won, the best words lit on the
    // great circle, then the unlocking of what the world opens; without an emblem it is
    // the pause between waves.
    const Value rank_value = s.game().wave_info().get("gameRankWon");
    const GameMode* world = mode.parent;
    std::optional<KorvelEmbleme> emblem;
    // The rank may be stored as an integer or a real number. Anything else, such as a missing
    // value, leaves the emblem empty and leads to the plain pause below.
    if (rank_value.is<std::int64_t>() || rank_value.is<double>())
        emblem = KorvelEmblem::get_emblem_won(int(rank_value.to_number(0.0)), world ? world->lst_emblems : std::nullopt);
    if (!emblem) {
        // Without a trophy there is no sequence to wait for, so the unlocking is shown at once
        // instead of at trophy_unlocking.
        if (world && scenario_hooks().game_mode_unlocking) scenario_hooks().game_mode_unlocking(s.screen(), *world, true);
        next_wave(s, mode, k, 0.8);
        return;
    }
    // Keeps the sound's level between 0 and 2: a rank of 5 plays as 2, a negative one as 0. The
    // emblem above was chosen with the unclamped rank.
    const std::int64_t rank = std::clamp<std::int64_t>(std::int64_t(rank_value.to_number(0.0)), 0, 2);
    WidgetPtr box = ScenarioWidget(s.screen());
    Widget& c = *box;
    WidgetPtr panel = ShowWaveInformation(c, kit_text("WaveInfo-WaveStats"), s.wave_information(), -4.0);
    panel->scale = {0.9, 0.9};
    s.music("none");
    // Starts at alpha 0 and is brought in at trophy_crest, shrinking from 2.5 times its size while
    // it fades in, on the same moment as the sound below.
    WidgetPtr crest = crest_image(c, "trophy", emblem->texture, 45, KorvelTopLayer, 0.0);
    Widget* cw = crest.get();
    startSound("trophy-sequence", {.level2 = int(rank), .init_delay = trophy_crest});
    Delayed(cw, trophy_crest, [cw] {
        Scaling(*cw, {.duration = 1.0, .init = 2.5, .target = 1.0, .tweak_ratio = smooth_arrival_curve});
        Fading(*cw, {.duration = 1.0, .init = 0.0, .target = 0.9});
    }, "crest");
    // The ring draws in a little so that the words on its top stay on the screen.
    Widget* circle = s.hud_great_circle();
    if (circle) {
        constexpr double ring = 0.9;
        SetBlinking(*circle, 0.4, 1.2, 2.0);
        Scaling(*circle, {.duration = 1.0, .target = ring});
        const Words best = GetBestWords(s.game().wave_info());
        // Lit from the crest's arrival until the panels leave, 21 - 1 = 20 s. The scale passed is
        // the one the ring is drawn in to, so a change of one needs the other.
        highlight_words(*circle, best, {.init_delay = trophy_crest, .duration = trophy_leave - trophy_crest, .scale = ring});
    }
    // The light of the planet's farewell plays behind the trophy, not over it.
    Delayed(&c, trophy_flash, [&c] {
        Flash(c, 0.0, 1.3);
        startFX("transition-planet-success", {.duration = 15.0, .layer = KorvelEnvironmentLayer});
    }, "flash");
    Delayed(&c, trophy_guardian, [cw, name = emblem->name] {
        startSound("gardian-entrance", {.level1 = name});
        SetBlinking(*cw, 0.8, 2.0, 4.0);
    }, "guardian");
    Widget* gw = &s.game_widget();
    std::weak_ptr<Widget> weak_game = gw->shared();
    Delayed(&c, trophy_planet, [gw, weak_game] {
        // The game widget may have been closed within these 4 s, so its weak pointer is tested
        // before the raw one is used.
        if (weak_game.lock())
            if (GameWidget* g = GameWidget::of(*gw)) g->hide("planet");
    }, "planet");
    if (world && scenario_hooks().game_mode_unlocking) {
        const GameMode* w = world;
        Delayed(&c, trophy_unlocking, [&s, w] { scenario_hooks().game_mode_unlocking(s.screen(), *w, true); }, "unlocking");
    }
    std::weak_ptr<Widget> weak = box;
    std::weak_ptr<Widget> weak_circle = circle ? circle->shared() : nullptr;
    Delayed(&c, trophy_leave, [weak, k, weak_circle] {
        if (auto ring = weak_circle.lock()) {
            SetBlinking(*ring, 1.0, 1.0, 1.0);
            Fading(*ring, {.duration = 1.0, .target = 1.0});
        }
        // Normally the box fades for 1 s and the continuation follows on a delay without an owner,
        // since one hung on the box could go with it. If the box is already gone there is nothing
        // to wait for.
        if (auto b = weak.lock()) {
            FadeOutAndDelete(*b, {.duration = 1.0});
            Delayed(nullptr, 1.0, k, "trophy-done");
        } else {
            k();
        }
    }, "end");
}

void game_success_end(SessionOwner& s, const GameMode& mode, Thunk k) {
    WidgetPtr box = ScenarioWidget(s.screen());
    Widget& c = *box;
    WidgetPtr t = text_widget(c, kit_text("Success-b"), KitFont::hud, 8.0, {0, 0}, KorvelTopLayer);
    t->alpha = 0.0;
    // The word is on the screen from 1 s to 5 s, and the step ends at 6 s, so the jump out has a
    // second to finish.
    Delayed(t.get(), 1.0, [w = t.get()] { JumpIn(*w); }, "in");
    Delayed(t.get(), 5.0, [w = t.get()] { JumpOut(*w); }, "out");
    if (Widget* circle = s.hud_great_circle()) FadeOut(*circle, {.duration = 2.0});
    if (Widget* score = s.hud_score()) FadeOut(*score, {.duration = 2.0});
    std::weak_ptr<Widget> weak = box;
    // Kept as a pointer for the delayed call, so the mode must still exist 6 s later; a temporary
    // GameMode must not be passed.
    const GameMode* root = &mode;
    Delayed(&c, 6.0, [&s, weak, k, root] {
        if (auto b = weak.lock()) FadeOutAndDelete(*b, {.duration = 1.0});
        s.music("menu");
        // With the hook set, the continuation is handed to it and the hook decides when to go on;
        // without it the step continues directly.
        if (scenario_hooks().explore_worlds)
            scenario_hooks().explore_worlds(*root, k);
        else
            k();
    }, "end");
}

void game_success_end_enigma(SessionOwner& s, Thunk k) {
    // The event name given here replaces the default one, so what fades the other overlays on the
    // same owner leaves this one alone. It goes when the player presses Continue.
    WidgetPtr box = ScenarioWidget(s.screen(), "never");
    Widget& c = *box;
    c.alpha = 0.0;
    movie_strips(c);
    text_widget(c, kit_text("CompletedEnigma"), KitFont::hud, 8.0, {0, -32}, KorvelTopLayer);
    startSound("sfx-finale-enigma-start");
    startFX("finale-enigma-start", {.duration = 12.0});
    Fading(c, {.init_delay = 1.0, .duration = 1.0, .target = 1.0});
    // Tied to the overlay, so the sound repeats every 4 s for as long as the finale waits for the
    // player.
    repeatAction(&c, 4.0, [] { startSound("sfx-finale-enigma-fx"); });
    std::weak_ptr<Widget> weak = box;
    Thunk go = once_only(k);
    kit_button({.text = kit_text("Btn-Continue"),
                .parent = &c,
                .name = "continue",
                .position = {0, 32},
                .size = {28, 12},
                .scale = 1.4,
                .alpha = 0.6,
                .key = GLFW_KEY_ENTER,
                .action = [weak, go] {
                    startFX("finale-enigma-quit", {.duration = 12.0});
                    startSound("sfx-finale-enigma-quit");
                    auto b = weak.lock();
                    if (!b) return;
                    // Input is locked for the 2 s of the closing effect so that a second press
                    // does not start it again. The once-only thunk also makes sure the session
                    // goes on a single time.
                    LockInput(*b);
                    Delayed(b.get(), 2.0, [weak, go] {
                        if (auto w = weak.lock()) Delete(*w);
                        go();
                    }, "quit");
                }});
}

// extra carries the caption's text tag first and the number of waves second; both may be missing.
// Only the answer No calls k: Yes goes to the owner's replay() instead, so code placed in the
// continuation does not run on a retry.
void game_over(SessionOwner& s, const ValueList& extra, Thunk k) {
    WidgetPtr box = ScenarioWidget(s.screen());
    Widget& c = *box;
    c.alpha = 0.0;
    black_image(c, {120, 75}, {0, 0}, 0.5, KorvelMainMenuLayer);
    black_image(c, {150, 12}, {0, 37.5}, 0.8, KorvelMainMenuLayer);
    const std::string caption = caption_of(extra);
    WidgetPtr cap = text_widget(c, kit_text(caption), KitFont::hud_red, 9.0, {0, 0}, KorvelTopLayer);
    Scaling(*cap, {.duration = 15.0, .target = 1.6});
    Delayed(cap.get(), 2.0, [w = cap.get()] {
        w->add_widget_update("pulse", [t = 0.0](Widget& self, double dt) mutable {
            t += dt;
            // Starts 2 s in and swings between 0.8 and 2.0 with a period of 8 s: at t = 4 the
            // phase is 0.5 and the alpha 0.8 + 1.2 = 2.0.
            self.alpha = 0.8 + 1.2 * raised_cosine(std::fmod(t, 8.0) / 8.0);
            return true;
        });
    }, "pulse");
    const std::int64_t score = std::int64_t(s.game().wave_info().get("gameScore").to_number(0.0));
    // Without a second value one wave is reported, as is the case for a value that is not a
    // number.
    const std::int64_t waves = extra.size() > 1 ? std::int64_t(extra[1].to_number(1.0)) : 1;
    text_widget(c, text_append("GameOver-Score", {text_append_number(to_ddd_ddd_ddd(score))}), KitFont::small, 3.0, {0, -22},
                KorvelTopLayer, true, {0.4, 0.7, 1.0});
    text_widget(c, text_append("GameOver-Waves", {text_append_number(std::to_string(waves))}), KitFont::small, 3.0, {0, -18},
                KorvelTopLayer, true, {0.4, 0.7, 1.0});
    ShowWaveInformation(c, kit_text("WaveInfo-Results"), s.wave_information(), -7.0);
    WidgetPtr retry = text_widget(c, kit_text("GameOver-Retry"), KitFont::big, 8.0, {1, 22}, KorvelTopLayer);
    retry->name = "retry";
    std::weak_ptr<Widget> weak = box;
    auto answer = std::make_shared<bool>(false);
    // Wraps the action of a button so that the first answer wins. Yes and No share the flag, so
    // ENTER and ESC pressed together give one result. The panel is deleted before the action runs,
    // so a replay starts on a clear screen.
    auto choose = [weak, answer](Thunk then) {
        return [weak, answer, then] {
            if (std::exchange(*answer, true)) return;
            if (auto b = weak.lock()) Delete(*b);
            then();
        };
    };
    SessionOwner* owner = &s;
    kit_button({.text = kit_text("Btn-Yes"), .parent = retry.get(), .name = "yes", .position = {-10, 10}, .size = {18, 8},
                .font = kit_font(KitFont::small), .scale = 1.1, .alpha = 0.8, .scale_alpha = 20.0, .key = GLFW_KEY_ENTER,
                .action = choose([owner] { owner->replay(); }), .layer = KorvelTopLayer});
    kit_button({.text = kit_text("Btn-No"), .parent = retry.get(), .name = "no", .position = {10, 10}, .size = {18, 8},
                .font = kit_font(KitFont::small), .scale = 1.1, .alpha = 0.8, .scale_alpha = 20.0, .key = GLFW_KEY_ESC,
                .action = choose(k), .layer = KorvelTopLayer});
    Fading(c, {.init_delay = 1.0, .duration = 1.0, .target = 1.0});
    // The loop is the panel's: it stops, and gives the music back, when the panel goes.
    startSound("game-over", {.parent = &c, .init_delay = 1.0});
}

// The planet's light plays over the hand-over and outlasts it: the wave is set up again
// under it.
void replay_step(Thunk k) {
    startFX("transition-planet-success", {.duration = 6.0 + transitionDuration()});
    // No owner widget, so the call does not hang on anything the session may tear down in these 2
    // s.
    Delayed(nullptr, 2.0, k, "replay");
}
void exit_game(Thunk k) { Delayed(nullptr, 0.5, k, "exit-game"); }

}  // namespace

ScenarioHooks& scenario_hooks() {
    // One set of hooks for the whole program, created on first use. A hook may be empty, so test
    // it before calling. The trophy tests its hook when it schedules the unlocking and calls it
    // seconds later, so hooks should not be cleared while a session runs.
    static ScenarioHooks h;
    return h;
}

const std::vector<std::string>& scenario_names() {
    // These must match the names compared in dispatch. A name listed here but not handled there is
    // still registered, and simply continues at once.
    static const std::vector<std::string> names = {
        "Scenario-start-game", "Scenario-start-wave",      "Scenario-next-wave",
        "Scenario-game-success", "Scenario-game-success-end", "Scenario-game-success-end-enigma",
        "Scenario-game-over",  "Scenario-replay",          "Scenario-exit-game"};
    return names;
}

namespace {
void dispatch(const std::string& name, SessionOwner& s, const GameMode& mode, const std::vector<TextRef>& texts, Thunk k,
              const ValueList& extra) {
    // Wrapped here for the steps as a whole: however many ways a step has to end, the session
    // advances once.
    Thunk go = once_only(std::move(k));
    // Local to this call, so a step may read ref only before it returns, not from a delayed
    // callback.
    ScenarioRef ref{name, texts};
    // The chain ends in go(), so an unknown name passes straight to the continuation and the
    // session does not stall.
    if (name == "Scenario-start-game") start_game(s, mode, texts, go);
    else if (name == "Scenario-start-wave") start_wave(s, mode, ref, go);
    else if (name == "Scenario-next-wave") next_wave(s, mode, go);
    else if (name == "Scenario-game-success") game_success(s, mode, go);
    else if (name == "Scenario-game-success-end") game_success_end(s, mode, go);
    else if (name == "Scenario-game-success-end-enigma") game_success_end_enigma(s, go);
    else if (name == "Scenario-game-over") game_over(s, extra, go);
    else if (name == "Scenario-replay") replay_step(go);
    else if (name == "Scenario-exit-game") exit_game(go);
    else go();
}
}  // namespace

void install_scenarios(GameModeRegistry& registry) {
    for (const std::string& name : scenario_names())
        registry.add_scenario(name, [name](ScenarioOwner& owner, const GameMode& mode, const ScenarioRef& ref,
                                           std::function<void()> k, const ValueList& extra) {
            // The name is captured by value, as the callback outlives the loop. session_of throws
            // when the owner is not a play session.
            dispatch(name, session_of(owner), mode, ref.texts, std::move(k), extra);
        });
}

void run_scenario(const std::string& name, SessionOwner& owner, const GameMode& mode, Thunk continuation,
                  const ValueList& extra, const std::vector<TextRef>& texts) {
    // Goes around the registry, so it needs no install_scenarios first, and a scenario registered
    // elsewhere under the same name is not used.
    dispatch(name, owner, mode, texts, std::move(continuation), extra);
}

std::string caption_of(const ValueList& extra) {
    // Takes the first value only if it is a non-empty string. An empty list, a number or an empty
    // string gives the tag below, so game_over has a caption to look up in every case.
    if (!extra.empty())
        if (auto s = extra[0].get_if<std::string>(); s && !s->empty()) return *s;
    return "GameOver-Incomplete";
}

// ---- helpers ------------------------------------------------------------------------------

WidgetPtr ScenarioWidget(Widget& owner, const std::string& event) {
    WidgetOptions wo;
    wo.parent = &owner;
    wo.name = "scenario";
    wo.size = {120, 75};
    WidgetPtr c = WidgetContainer(wo);
    std::weak_ptr<Widget> weak = c;
    // The owner's handler keeps a weak pointer: it does not hold the overlay alive, and does
    // nothing if the step has already removed it.
    owner.add_event(event, [weak](Widget&) {
        if (auto w = weak.lock()) FadeOutAndDelete(*w);
    });
    return c;
}

WidgetPtr ShowWaveInformation(Widget& parent, WidgetArg<TextValue> title, const std::vector<StatsLine>& lines, double offset_y) {
    static const Vec3 colours[] = {{1.0, 0.85, 0.4}, {0.6, 0.85, 1.0}, {0.75, 1.0, 0.7}, {1.0, 0.7, 0.6}, {0.85, 0.8, 1.0}};
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = "wave-information";
    wo.position = {-60, 37.5};  // the bottom-left corner
    wo.layer = KorvelTopLayer;
    WidgetPtr c = WidgetContainer(wo);
    // Rows go down from the offset; a long panel starts higher so that its last row stays
    // above the bottom edge, and the backdrop covers the title and every row.
    const double n = double(lines.size());
    // Rows are 3 apart and y counts upward as negative from the bottom edge. Five rows with an
    // offset of -4 start at min(-4, -16) = -16 and end at -4. An offset further up than needed,
    // such as -20, is kept.
    const double first = std::min(offset_y, -4.0 - 3.0 * std::max(0.0, n - 1.0));
    const double title_y = first - 5.0;
    WidgetOptions bg;
    bg.parent = c.get();
    bg.name = "backdrop";
    // Reaches from 3 below the corner to 4 above the title. With the title at -21 that is 3 + 21 +
    // 4 = 28; a single row at -4 would need 16 and gets the minimum of 20. The bottom-left anchor
    // makes it grow upward.
    bg.size = {43.3, std::max(20.0, 3.0 - title_y + 4.0)};
    bg.anchor = {0.0, 1.0};
    bg.position = {-1.0, 0.0};
    bg.alpha = 0.7;
    WidgetImage({.widget = bg, .texture = stats_backdrop_texture()});
    // The frame reuses the backdrop's options, so it has the same size and place; only name and
    // alpha differ.
    bg.alpha = 0.4;
    bg.name = "frame";
    WidgetImage({.widget = bg, .texture = stats_frame_texture(), .additive = true});
    WidgetPtr t = text_widget(*c, std::move(title), KitFont::hud, 4.0, {15.5, title_y});
    t->alpha = 0.8;
    double y = first;
    std::size_t i = 0;
    for (const StatsLine& l : lines) {
        // Five colours; from the sixth row on the last one is repeated.
        const Vec3 colour = colours[std::min(i, std::size(colours) - 1)];
        WidgetPtr label = text_widget(*c, kit_text(l.label_tag), KitFont::small, 3.0, {15, y}, {}, false, colour);
        // Labels end at x = 15 and values begin at 16, so the two columns meet at a fixed gap
        // whatever the length of the words.
        label->anchor = {1.0, 0.5};
        label->alpha = 0.8;
        WidgetPtr value = text_widget(*c, plain_text(l.value), KitFont::small, 3.0, {16, y}, {}, false, colour);
        value->anchor = {0.0, 0.5};
        value->alpha = 0.8;
        y += 3.0;
        ++i;
    }
    return c;
}

std::vector<StatsLine> world_record_lines(const KorvelLocalPlayer& player, const GameMode& world) {
    StatsTable best;
    for (std::string_view f : KorvelGameStatsVars) {
        Value v = player_get(player, world.name, std::string(f), version_best);
        // Fields without a record are left out of the table, so the formatter sees only what the
        // player has achieved.
        if (v.truthy()) best[std::string(f)] = std::move(v);
    }
    std::vector<StatsLine> lines;
    // A world without records gives no lines at all, rather than the formatter's output for an
    // empty table.
    if (best.empty()) return lines;
    for (StatsLine& l : korvel_format_world_stats(best))
        if (!l.value.empty()) lines.push_back(std::move(l));
    return lines;
}

WidgetPtr movie_strips(Widget& parent, double alpha, bool lines) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.alpha = alpha;
    wo.layer = KorvelTopLayer;
    WidgetPtr c = WidgetContainer(wo);
    // Each strip is 12 high around 32.5, so it covers 26.5 to 38.5 and reaches past the screen's
    // edge at 37.5. The thin lines below sit at 26.5, on the inner edges; moving a strip means
    // moving its line.
    black_image(*c, {150, 12}, {0, -32.5}, 1.0, {});
    black_image(*c, {150, 12}, {0, 32.5}, 1.0, {});
    if (lines)
        for (double y : {-26.5, 26.5}) {
            WidgetOptions lo;
            lo.parent = c.get();
            lo.size = {150, 0.2};
            lo.position = {0, y};
            lo.alpha = 0.2;
            WidgetImage({.widget = lo, .texture = white_texture(), .additive = true});
        }
    return c;
}

std::vector<GraphicTexturePtr> end_of_wave_pictures() {
    // Built from the same getters that black_image, Flash and ShowWaveInformation use, so a
    // texture changed in a getter changes here as well.
    return {black_texture(), white_texture(), stats_backdrop_texture(), stats_frame_texture()};
}

WidgetPtr Flash(Widget& parent, double init_delay, double duration) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = "flash";
    wo.size = {150, 100};
    wo.alpha = 0.0;
    wo.layer = KorvelTopLayer;
    WidgetPtr w = WidgetImage({.widget = wo, .texture = white_texture(), .additive = true});
    // Rises for 0.3 and falls for 0.4 of the duration, so the light is over after 0.7 of it: with
    // 1.3 as in game_success, 0.39 s up and 0.52 s down. The widget then deletes itself, so
    // callers need not keep it.
    Fading(*w, {.init_delay = init_delay, .duration = 0.3 * duration, .init = 0.0, .target = 1.0,
                .ending_action = [duration](Widget& x) {
                    Fading(x, {.duration = 0.4 * duration, .target = 0.0, .ending_action = [](Widget& y) { Delete(y); }});
                }});
    return w;
}

WidgetPtr Scenario_Click_To_Continue(Widget& parent, Thunk continuation, ClickToContinueOptions o) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = "click-to-continue";
    wo.position = {0, o.height};
    wo.layer = KorvelTopLayer;
    wo.color = o.color;
    WidgetPtr t = WidgetText({.widget = wo,
                              .font = o.font ? *o.font : kit_font(KitFont::hud),
                              .text = kit_text("Click-to-continue"),
                              .line_height = o.line_height,
                              .additive = true});
    FadeIn(*t, {.init_delay = o.message_delay, .duration = 1.0});
    Thunk go = once_only(std::move(continuation));
    std::weak_ptr<Widget> weak = t;
    auto answer = [weak, go] {
        auto w = weak.lock();
        // The text lives on while it fades out, so a second click or key can still arrive; the
        // flag on the widget turns it away. If the text was removed with its parent, an answer
        // does nothing and the continuation is not run.
        if (!w || w->dictionary_get_value("answered").truthy()) return;
        w->dictionary_set_value("answered", true);
        FadeOutAndDelete(*w);
        go();
    };
    // A click and ESC share one answer. Both are attached right away, not after the message's
    // fade-in.
    t | AddGlobalOneMouseClick(answer) | AddKey(GLFW_KEY_ESC, answer);
    return t;
}

}  // namespace korvel
