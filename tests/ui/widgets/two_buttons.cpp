// A window with two buttons made of widgets, for the end-to-end test: the pointer is read
// through the live window layer and routed by a WidgetMouse. It prints "hover <name>" as the
// pointer enters a button, "press" when it sees the left button go down and "click <name>"
// for every click, and exits after the first click (or after two minutes). With a file name
// as its argument it writes a snapshot of the frame in which it sees the button go down.
#include <cstdio>
#include <string>

#include "graphics/graphic_context.hpp"
#include "platform/window/binding.hpp"
#include "ui/widgets/widget_mouse.hpp"

using namespace korvel;

namespace {

// A flat rectangle filling the widget's box.
class Plate : public WidgetObject {
public:
    void render(Widget& w) override {
        glxDisable(GLX_TEXTURE_2D);
        float hw = w.size.x * 0.5f, hh = w.size.y * 0.5f;
        glxDrawRect(-hw, -hh, 0, 0, hw, hh, 1, 1);
    }
};

WidgetPtr plate(const std::string& name, Widget* parent, Vec2 position, Vec3 colour, bool mouse) {
    return Widget::make({.name = name, .mouse_event = mouse, .parent = parent, .size = Vec2(30, 20),
                         .position = position, .color = colour},
                        std::make_unique<Plate>());
}

}  // namespace

int main(int argc, char** argv) {
    const int W = 800, H = 500;
    if (!glfwInit() || !glfwOpenWindow(W, H, 8, 8, 8, 8, 16, 0, GLFW_WINDOW)) {
        std::printf("no window\n");
        return 2;
    }
    glfwSetWindowTitle("Korvel widget buttons");
    // The live mouse: client pixels from the top-left turned into pixels from the centre
    // with y upwards, as the window layer's mouse answers them.
    Mouse live{
        .X = [] { int x, y; glfwGetMousePos(&x, &y); return x - W / 2.0; },
        .Y = [] { int x, y; glfwGetMousePos(&x, &y); return H / 2.0 - y; },
        .Wheel = [] { return glfwGetMouseWheel(); },
        .BtnLeft = [] { return glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS; },
        .BtnRight = [] { return false; },
        .Set = [](double, double) {},
        .ScreenRect = [] { return Rect(-W / 2.0, -H / 2.0, W / 2.0, H / 2.0); },
        .Lock = [](bool) {},
        .is_Lock = [] { return false; },
    };
    current_mouse().set(&live);
    current_timer().set([] { return glfwGetTime(); });
    GraphicContext ctx({.size = Vec2(W, H)});
    current_context().set(&ctx);

    auto screen = WidgetContainer({.name = "screen", .layer = 1, .size = Vec2(120, 75)});
    WidgetMouse({.parent = screen.get()});
    std::string clicked;
    for (auto [name, x, colour] : {std::tuple{"left", -30.0, Vec3(0.9, 0.2, 0.2)}, std::tuple{"right", 30.0, Vec3(0.2, 0.4, 0.9)}}) {
        auto b = plate(name, screen.get(), Vec2(x, 10), colour, true);
        b->add_event("click", [&clicked](Widget& w) { clicked = w.name; });
        // The test presses the button only once it has heard the pointer arrive.
        b->add_event("hoverIn", [](Widget& w) {
            w.scale = Vec2(1.1, 1.1);
            std::printf("hover %s\n", w.name.c_str());
            std::fflush(stdout);
        });
        b->add_event("hoverOut", [](Widget& w) { w.scale = Vec2(1, 1); });
    }
    // A bar across the top, not a pointer target, to show where the top of the screen is.
    plate("bar", screen.get(), Vec2(0, -30), Vec3(0.3, 0.8, 0.3), false)->size = Vec2(100, 6);
    std::printf("ready\n");
    std::fflush(stdout);

    bool pressed = false;
    double start = glfwGetTime(), last = start;
    while (clicked.empty() && glfwGetTime() - start < 120 && glfwGetWindowParam(GLFW_OPENED)) {
        glfwPollEvents();
        double now = glfwGetTime();
        screen->update(now - last);
        last = now;
        // The widgets have seen the button go down in this update; the test releases it
        // only after this line.
        if (!pressed && glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
            if (argc >= 2) ctx.take_snapshot(argv[1]);
            std::printf("press\n");
            std::fflush(stdout);
            pressed = true;
        }
        screen->render_context(ctx);
        ctx.render();
        glfwSwapBuffers();
    }
    std::printf("click %s\n", clicked.c_str());
    std::fflush(stdout);
    screen.reset();
    glfwCloseWindow();
    glfwTerminate();
    return clicked.empty() ? 1 : 0;
}
