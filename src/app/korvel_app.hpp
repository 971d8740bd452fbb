// The running game: the window, the graphic context, the sound, the widget tree and the
// session being played, driven by the frame loop. Until the menus exist the game opens
// straight into a session of a world (the first Action world unless told otherwise) and
// ends when the player leaves it.
#pragma once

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
    std::string universe = "Genesis_L0";  // the world the session plays
    bool sound = true;                    // false: no sound device is opened
};

class KorvelApp {
public:
    KorvelApp();
    ~KorvelApp();
    KorvelApp(const KorvelApp&) = delete;
    KorvelApp& operator=(const KorvelApp&) = delete;

    // Opens the window and builds the game. When the window cannot open, the reason is on
    // standard error and the answer is false.
    bool start(const KorvelAppOptions& options);

    FrameLoop& loop();
    AppWindow& window();
    GraphicContext& context();
    WaveSession* session();
    // The root of the widget tree every screen is built on (after start).
    Widget& root();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace korvel
