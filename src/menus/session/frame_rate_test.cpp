/*
 * Lowers the video mode and texture detail in steps while the window keeps reporting a low frame
 * rate, in a start-up test scene or during a play session. A report that counts either continues,
 * takes one step or puts a question, as the AutoResolution option decides. A step restarts the
 * measurement, so the next report judges the new settings. The widget holds the test, and finish()
 * has to unregister the listeners before the test dies, because they keep a plain pointer to it.
 */
#include "menus/session/frame_rate_test.hpp"

#include "graphics/texture.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/hud/hud.hpp"
#include "menus/session/game_widget.hpp"
#include "modes/saved_file.hpp"

namespace korvel {

namespace {

std::string symbol_name(const Value& v) {
    if (auto s = v.get_if<Symbol>()) return s->name;
    if (auto s = v.get_if<std::string>()) return *s;
    return {};
}

constexpr const char* fullscreen_default = "fullscreen-default";
constexpr const char* fullscreen_lowres = "fullscreen-lowres";

}  // namespace

// The word forced differs from fullscreen-default, the one value the steps test for, so under a
// forced mode only texture detail can still be lowered.
std::string LoweringTest::video_mode() const {
    // A mode forced for this run is not the player's: it is never lowered.
    if (services_.video_mode_forced) return "forced";
    std::string m = symbol_name(video_mode_->get());
    return m.empty() ? fullscreen_default : m;
}

double LoweringTest::textures_detail() const { return textures_detail_->get().to_number(1.0); }

// True while a step is left. It must agree with the branches of lower_step(): in fullscreen-lowres
// with detail 0.5 both find nothing to do, and report() then continues.
bool LoweringTest::can_lower() const { return video_mode() == fullscreen_default || textures_detail() >= 1.0; }

// Takes one step per call. At 2560 pixels wide with full detail, the first low report sets
// fullscreen-lowres, and the second sets detail to 0.5 and continues at once. At 1920 the order is
// reversed: detail goes first, and since the mode is still fullscreen-default the test waits for
// another report before changing it.
void LoweringTest::lower_step() {
    const int width = services_.window_width ? services_.window_width() : 0;
    if (video_mode() == fullscreen_default && width >= 2000) {
        video_mode_->set(Value(Symbol{fullscreen_lowres}));
    } else if (textures_detail() >= 1.0) {
        textures_detail_->set(Value(0.5));
        // In a mode other than fullscreen-default this was the last step, so the test continues
        // now instead of waiting for one more report. The flag and the restart come first because
        // continue_ may finish the test.
        if (video_mode() != fullscreen_default && o_.continue_) {
            changed_ = true;
            if (services_.reset_low_frame_rate) services_.reset_low_frame_rate(3.0);
            o_.continue_();
            return;
        }
    } else if (video_mode() == fullscreen_default) {
        video_mode_->set(Value(Symbol{fullscreen_lowres}));
    } else {
        return;
    }
    changed_ = true;
    if (services_.reset_low_frame_rate) services_.reset_low_frame_rate(3.0);
}

void LoweringTest::report(bool low) {
    if (!active_) return;
    // A report refused here is dropped whole: not even continue_ runs, so a good frame rate
    // measured at such a time does not end the test.
    if (o_.can_do_test && !o_.can_do_test()) return;
    // The watch goes on measuring while the question is open (the frame rate stays low):
    // one question at a time, or a slow machine stacks a new box every second.
    if (asking_) return;
    auto go_on = [this] {
        if (o_.continue_) o_.continue_();
    };
    if (!low || !can_lower()) {
        go_on();
        return;
    }
    const std::string mode = symbol_name(auto_resolution_->get());
    if (mode == "ignore") {
        go_on();
    } else if (mode == "quiet") {
        lower_step();
    } else if (mode == "ask") {
        // The question may outlive the test (its widget deleted while the box is open): the
        // answers then only resume.
        std::weak_ptr<LoweringTest> weak = weak_from_this();
        // A pause hook has to call run while the test is alive, since run uses this and widget_
        // directly; only the answers go through the weak pointer.
        auto run = [this, weak](Thunk resume) {
            auto yes = [weak, resume] {
                if (auto t = weak.lock()) {
                    t->asking_ = false;
                    t->lower_step();
                    t->auto_resolution_->set(Value(Symbol{"quiet"}));
                }
                if (resume) resume();
            };
            auto no = [weak, resume] {
                if (auto t = weak.lock()) {
                    t->asking_ = false;
                    t->auto_resolution_->set(Value(Symbol{"ignore"}));
                }
                if (resume) resume();
            };
            if (o_.ask) {
                o_.ask(*widget_, yes, no);
                return;
            }
            showMessageBox(widget_, {.caption = plain_text(""),
                                     .message = kit_text("switch-to-lowres"),
                                     .yes = Thunk(yes),
                                     .no = Thunk(no)});
        };
        // Set before pause or run is called: either may put the question and get its answer before
        // returning, and the answer clears the flag. Set afterwards, it would stay true and block
        // later reports.
        asking_ = true;
        if (o_.pause)
            o_.pause(run);
        else
            run([] {});
    }
}

// Can be reached from the finish procedure, the onDelete event and the Holder's destructor;
// active_ is cleared first so that only the first call has an effect.
void LoweringTest::finish() {
    if (!active_) return;
    active_ = false;
    if (listener_) std::exchange(listener_, {})();
    if (reset_listener_) std::exchange(reset_listener_, {})();
    // A run that began as quiet leaves ask behind, so a later test on these options puts the
    // question before lowering. This also sets changed_, so the options are saved even when no
    // setting was lowered; with ignore they are saved only after a step.
    if (symbol_name(auto_resolution_->get()) != "ignore") {
        auto_resolution_->set(Value(Symbol{"ask"}));
        changed_ = true;
    }
    if (changed_) options_->save();
}

std::shared_ptr<LoweringTest> TestForLoweringResolution(Widget& widget, LoweringOptions o) {
    auto t = std::shared_ptr<LoweringTest>(new LoweringTest());
    t->widget_ = &widget;
    t->services_ = o.services ? *o.services : session_services();
    t->options_ = o.options ? o.options : &the_korvel_local_data().options();
    t->auto_resolution_ = t->options_->get_signal("AutoResolution", Value(Symbol{"quiet"}));
    t->video_mode_ = t->options_->get_signal("VideoMode", Value(Symbol{fullscreen_default}));
    t->textures_detail_ = t->options_->get_signal("TexturesDetail", Value(1.0));
    t->o_ = std::move(o);
    LoweringTest* raw = t.get();
    if (t->services_.reset_low_frame_rate) t->services_.reset_low_frame_rate(2.0);

    // The widget holds the test; its deletion (or its end, however it goes) finishes it.
    std::weak_ptr<LoweringTest> weak = t;
    widget.add_event("onDelete", [weak](Widget&) {
        if (auto s = weak.lock()) s->finish();
    });
    // Ties the test's life to the widget's strong references: when the holder is destroyed,
    // finish() unregisters the listeners while the test still exists. If onDelete ran before, this
    // second call does nothing.
    struct Holder {
        std::shared_ptr<LoweringTest> test;
        ~Holder() {
            if (test) test->finish();
        }
    };
    auto holder = std::make_shared<Holder>();
    holder->test = t;
    widget.add_strong_reference(holder);

    if (t->services_.low_frame_rate)
        t->listener_ = t->services_.low_frame_rate->listen([raw](const bool& low) { raw->report(low); });
    if (t->o_.signal_reset)
        t->reset_listener_ = t->o_.signal_reset->listen([raw](const bool&) {
            if (raw->is_active() && raw->services_.reset_low_frame_rate) raw->services_.reset_low_frame_rate(0.2);
        });
    if (t->o_.receive_done) t->o_.receive_done([raw] { raw->finish(); });
    return t;
}

void watch_session_frame_rate(Widget& screen, Widget& game_widget) {
    GameWidget* game = GameWidget::of(game_widget);
    if (!session_services().low_frame_rate || !game) return;
    // The screen holds the watch; the game view beside it may go first.
    std::weak_ptr<Widget> weak = game_widget.shared();
    auto game_of = [weak]() -> GameWidget* {
        WidgetPtr w = weak.lock();
        return w ? GameWidget::of(*w) : nullptr;
    };
    LoweringOptions lo;
    lo.signal_reset = game->wave_info().get_signal<bool>("can-test-fps?");
    // If the game view is gone there is nothing to hold, so the question runs with an empty
    // resume. Otherwise the pause comes before the question, and the answer releases it.
    lo.pause = [game_of](std::function<void(Thunk)> run) {
        GameWidget* g = game_of();
        if (!g) {
            run([] {});
            return;
        }
        ReleaseOnce r = g->pause();
        run([r] { r(); });
    };
    lo.can_do_test = [game_of] {
        GameWidget* g = game_of();
        if (!g) return false;
        const KorvelWaveInfo& i = g->wave_info();
        return i.get("can-test-fps?").truthy() || i.get("playing?").truthy() || g->control().is_paused_lock();
    };
    TestForLoweringResolution(screen, std::move(lo));
}

WidgetPtr KorvelFrameRateTest(Widget& parent, const std::string& game_mode, const SessionServices* services) {
    const SessionServices& s = services ? *services : session_services();
    WidgetOptions wo;
    wo.name = "Gameplay";
    wo.parent = &parent;
    WidgetPtr w = GameWidget::make(wo, host_options(s));
    GameWidget* g = GameWidget::of(*w);
    KorvelHud({.parent = w.get(),
               .wave_info = &g->wave_info(),
               .game_mode = the_game_mode(game_mode),
               .lock_sending = [g]() -> std::function<void()> {
                   ReleaseOnce r = g->lock_sending();
                   return [r] { r(); };
               },
               .resources = s.resources});
    g->set_field("GameMode", game_mode);
    g->show("planet");
    g->set_field("Mode", Symbol{"playing"});
    g->load_configuration(game_mode);
    // The game widget has a wave start of its own (there is no game start to send).
    w->add_widget_update("start", delayed(0.1, [g] {
                             g->start_wave();
                             g->reload_snapshot();
                         }));
    return w;
}

WidgetPtr run_frame_rate_test(Widget& parent, FrameRateTestOptions o) {
    const SessionServices* services = o.services;
    // The scene's textures load as they are asked for, in the frame that asks: arriving
    // one a frame, each arrival would hold the watch back once more, and the test would
    // start measuring only a second or more after it should.
    GraphicTexture_set_blocking_loads(true);
    WidgetPtr scene = KorvelFrameRateTest(parent, "TestFrameRate", services);
    scene->add_event("onDelete", [](Widget&) { GraphicTexture_set_blocking_loads(false); });
    std::weak_ptr<Widget> weak_scene = scene;
    // An empty slot shared by two callbacks: receive_done fills it while the test is being set up,
    // and continue_ calls it later. The ended flag lets the body of continue_ run once, so done is
    // not called twice.
    auto finish = std::make_shared<Thunk>();
    auto ended = std::make_shared<bool>(false);
    Thunk done = std::move(o.done);
    LoweringOptions lo;
    lo.options = o.options;
    lo.ask = std::move(o.ask);
    lo.services = services;
    lo.receive_done = [finish](Thunk f) { *finish = std::move(f); };
    lo.pause = [weak_scene](std::function<void(Thunk)> run) {
        auto w = weak_scene.lock();
        GameWidget* g = w ? GameWidget::of(*w) : nullptr;
        if (!g) {
            run([] {});
            return;
        }
        ReleaseOnce release = g->pause();
        run([release] { release(); });
    };
    // The first report that needs nothing more ends the test; the scene goes on the next
    // frame, out of the report's own listener walk.
    lo.continue_ = [finish, ended, weak_scene, done] {
        if (std::exchange(*ended, true)) return;
        GraphicTexture_set_blocking_loads(false);
        // Finishing first stops the listeners, so no report reaches the test while the scene waits
        // for its deletion.
        if (*finish) (*finish)();
        auto w = weak_scene.lock();
        if (!w) {
            if (done) done();
            return;
        }
        w->add_widget_update("frame-rate-test-done", [done](Widget& self, double) {
            Delete(self);
            if (done) done();
            return false;
        });
    };
    TestForLoweringResolution(*scene, std::move(lo));
    return scene;
}

}  // namespace korvel
