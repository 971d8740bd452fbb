// The running game: the window, the graphic context, the sound and the widget tree, driven
// by the frame loop. The game opens on the splash screens, which lead to the main menu;
// every other screen and session is reached from there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame_loop.hpp"
#include "app/startup.hpp"

namespace korvel {

class AppWindow;
class GraphicContext;
class WaveSession;
class Widget;

struct KorvelAppOptions {
    StartupOptions startup{};
    // Opens straight into this world's session in place of the splash screens, and ends the
    // program when it is left (developer runs).
    std::optional<std::string> universe{};
    bool sound = true;                    // false: no sound device is opened
    bool no_preload = false;              // true: textures load when first drawn, not at start
    // Builds the first screen under the scene root in place of the session (test programs
    // that open a dialog in the real window).
    std::function<void(Widget& root)> first_screen{};
};

// Makes the scenes' texts draw in the game's own fonts of the current language (the big
// and small faces, and the player font for names), as the screens' texts do.
void install_scene_fonts();

class KorvelApp {
public:
    KorvelApp();
    ~KorvelApp();
    KorvelApp(const KorvelApp&) = delete;
    KorvelApp& operator=(const KorvelApp&) = delete;

    // Opens the window, which shows its first frame (plain white) at once. When the window
    // cannot open, the reason is on standard error and the answer is false.
    bool open_window(const StartupOptions& startup);
    // Opens the window unless open_window already did (with the same start-up options), then
    // builds the game. When the window cannot open, the reason is on standard error and the
    // answer is false.
    bool start(const KorvelAppOptions& options);

    FrameLoop& loop();
    AppWindow& window();
    GraphicContext& context();
    // The wave session being played, while there is one.
    WaveSession* session();
    // The root of the widget tree every screen is built on (after start).
    Widget& root();
    // The developer's frame-rate overlay over every screen (after start), and its removal.
    void show_frame_rate();
    void hide_frame_rate();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace korvel
