// A scene root over the scripted window system and the recording back end, a mouse the
// test moves in virtual-screen units, and a sound design on the loopback device whose
// menu sounds are short tones. step() runs frames of the scene root.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "audio/testkit.hpp"
#include "graphics/graphic_context.hpp"
#include "menus/kit/vocabulary.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"
#include "platform/window/glfw.hpp"
#include "sound/sound_design.hpp"
#include "ui/input/devices.hpp"

namespace korvel::kit_test {

struct Kit : testing::Test {
    std::shared_ptr<FakeWindowSystem> fake = std::make_shared<FakeWindowSystem>();
    double mx = 0, my = 0;  // the pointer in virtual-screen units
    bool left = false;
    Mouse mouse{
        .X = [this] { return mx / 120.0 * 1280.0; },
        .Y = [this] { return -my / 75.0 * 800.0; },
        .Wheel = [] { return 0; },
        .BtnLeft = [this] { return left; },
        .BtnRight = [] { return false; },
        .Set = [](double, double) {},
        .ScreenRect = [] { return Rect(-640, -400, 640, 400); },
        .Lock = [](bool) {},
        .is_Lock = [] { return false; },
    };
    GraphicContext ctx{{.size = Vec2(1280, 800)}};
    Setting<const Mouse*>::Bind bind_mouse{current_mouse(), &mouse};
    Setting<GraphicContext*>::Bind bind_ctx{current_context(), &ctx};

    void SetUp() override {
        ASSERT_EQ(glfwInit({.lookup = recording_glx_lookup, .window_system = fake}), 1);
        ASSERT_EQ(glfwOpenWindow(1280, 800, 8, 8, 8, 8, 16, 0, GLFW_WINDOW), 1);
        reset_korvel_scene_graph();
        root = korvel_scene_graph_ptr();
    }
    void TearDown() override {
        reset_korvel_scene_graph();
        root.reset();
        KorvelSounds::install(nullptr);
        glfwTerminate();
    }

    WidgetPtr root;

    // Frames of the scene root, polling the window's events first.
    void step(double seconds = 1.0 / 60, double dt = 1.0 / 60) {
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            glfwPollEvents();
            root->update(dt);
        }
    }
    void key(int k) {
        fake->queue_key(k);
        step();
    }
    void type(char32_t c) {
        // Letters' key codes are their capitals; the text event carries the character.
        const int k = c < 128 ? std::toupper(int(c)) : GLFW_KEY_UNKNOWN;
        fake->queue({.kind = SystemEventKind::KeyDown, .key = k});
        fake->queue({.kind = SystemEventKind::Text, .character = c});
        fake->queue({.kind = SystemEventKind::KeyUp, .key = k});
        step();
    }
    // Moves the pointer over a point and clicks there, a frame for each move.
    void click_at(Vec2 p) {
        mx = p.x, my = p.y;
        step();
        left = true;
        step();
        left = false;
        step();
    }
    Widget* find(std::string_view name) { return FindChild(*root, name); }
};

// A sound design on the loopback device whose sounds are tones of given lengths, installed
// as the game's; uninstall() after the scene root is gone.
struct MenuSoundRig {
    testkit::LoopbackRig rig;
    std::unique_ptr<KorvelSounds> sounds;
    // Tones as WAVE sounds; streamed ones (which only Ogg Vorbis feeds) as Ogg.
    void install(std::initializer_list<std::pair<const char*, double>> tones,
                 std::initializer_list<std::pair<const char*, double>> streamed = {}) {
        for (const auto& [name, seconds] : tones)
            rig.add_sound(name, testkit::make_wave(1, 16, 22050, testkit::to_pcm16(testkit::tone(440, seconds, 22050, 1))));
        for (const auto& [name, seconds] : streamed)
            rig.add_sound(name, testkit::encode_ogg(testkit::tone(440, seconds, 22050, 1, 0.3), 1, 22050));
        sounds = std::make_unique<KorvelSounds>(rig.engine());
        sounds->update_music_volume(1.0);
        sounds->update_gamefx_volume(1.0);
        KorvelSounds::install(sounds.get());
    }
    void uninstall() {
        KorvelSounds::install(nullptr);
        sounds.reset();
    }
    // The sources of that menu sound playing anywhere below the widget.
    static int playing(Widget& under, std::string_view event) {
        int n = 0;
        for (Widget* d : under.descendants())
            if (WidgetAudioSourceObject* o = d->name == "sound" ? widget_audio_source_object(*d) : nullptr)
                n += d->dictionary_get_value("event") == Value(std::string(event)) && !o->sources().empty() && !o->is_stopped();
        return n;
    }
    int music_locks() const { return sounds->state().music_lock_counter; }
    // Frames of the scene (one step each) and the sound engine together.
    template <class Step>
    void play(double seconds, Step step) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            step();
            rig.frame();
        }
    }
};

// Kit plus a sound design on the loopback device; every menu sound is a short tone.
struct KitWithSound : Kit {
    MenuSoundRig sound;
    testkit::LoopbackRig& rig = sound.rig;
    void SetUp() override {
        Kit::SetUp();
        sound.install({{"mmenu_select2", 0.3}, {"popup-final", 0.3}, {"popup-out2", 0.3}, {"button-medium-3", 0.3}, {"button-phero-1", 0.3}});
    }
    void TearDown() override {
        Kit::TearDown();
        sound.uninstall();
    }
    void play(double seconds) {
        sound.play(seconds, [this] { step(); });
    }
};

}  // namespace korvel::kit_test
