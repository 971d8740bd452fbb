/*
 * Starts the drawing interface and the window layer on one lookup, turns the layer's input
 * callbacks into signals, and wraps its pointer-style calls in plain return values. glfwInit has
 * to come first, because it makes the signals, registers the callbacks that feed them and chooses
 * the window system before the layer starts. Afterwards input flows from a poll through those
 * callbacks into whoever listens to the signals. The signals and the video-mode table are the only
 * state kept here that changes.
 */
#include "platform/window/binding.hpp"

#include <algorithm>
#include <string>

#include "foundation/error.hpp"
#include "platform/window/desktop.hpp"
#include "platform/window/images.hpp"

namespace korvel {
namespace {

struct Signals {
    std::shared_ptr<GlfwKeyEvent> key;
    std::shared_ptr<GlfwCharEvent> character;
    std::shared_ptr<GlfwMouseButtonEvent> button;
    std::shared_ptr<GlfwMousePosEvent> pos;
    std::shared_ptr<GlfwMouseWheelEvent> wheel;
};
Signals signals;

constexpr int VIDEO_MODE_TABLE_SIZE = 300;
std::vector<GLFWvidmode> video_modes;

}  // namespace

// The result is glfwInitEXT's alone. A layer that is already running answers 1 and keeps the
// lookup it started with, even though the table has just been filled from the new one.
int glxInitWith(unsigned flags, GlxLookup lookup) {
    glx_fill_table(flags, lookup);
    glfw_install_image_loader();
    return glfwInitEXT(lookup);
}

int glxInit(unsigned flags) { return glxInitWith(flags, glx_lookup_for(flags)); }

unsigned default_platform_renderer() {
    // Worked out on the first call and kept. Version 10 gives GLX_DX9, 5 gives GLX_DX8, and 0
    // gives GLX_OPENGL, which is also what a failed version query on Windows leads to.
    static const unsigned renderer = [] {
        const int windows = get_windows_version();
        return windows == 0 ? GLX_OPENGL : windows >= 6 ? GLX_DX9 : GLX_DX8;
    }();
    return renderer;
}

int glfwInit(const GlfwInitOptions& options) {
    // Each call makes new signals, so listeners attached to the earlier ones are not carried over
    // and have to be attached again.
    signals.key = std::make_shared<GlfwKeyEvent>();
    signals.character = std::make_shared<GlfwCharEvent>();
    signals.button = std::make_shared<GlfwMouseButtonEvent>();
    signals.pos = std::make_shared<GlfwMousePosEvent>();
    signals.wheel = std::make_shared<GlfwMouseWheelEvent>();
    // The callbacks hold the signals weakly so that a later glfwInit replaces them cleanly.
    std::weak_ptr<GlfwKeyEvent> key = signals.key;
    std::weak_ptr<GlfwCharEvent> character = signals.character;
    std::weak_ptr<GlfwMouseButtonEvent> button = signals.button;
    std::weak_ptr<GlfwMousePosEvent> pos = signals.pos;
    std::weak_ptr<GlfwMouseWheelEvent> wheel = signals.wheel;
    // A window copies these callbacks when it opens, so one that is already open keeps its earlier
    // set. Once the signals behind that set are gone, the lock fails and its input is dropped.
    glfw_set_default_callbacks({
        .key = [key](int k, int action) { if (auto s = key.lock()) s->send(k, action != GLFW_RELEASE); },
        .character = [character](int c, int action) { if (auto s = character.lock()) s->send(c, action != GLFW_RELEASE); },
        .mouse_button = [button](int b, int action) { if (auto s = button.lock()) s->send(b, action != GLFW_RELEASE); },
        .mouse_pos = [pos](int x, int y) { if (auto s = pos.lock()) s->send(x, y); },
        .mouse_wheel = [wheel](int w) { if (auto s = wheel.lock()) s->send(w); },
    });
    // Stored before the start below, since glfwInitEXT picks its window system only while
    // starting.
    glfw_use_window_system(options.window_system);
    return options.lookup ? glxInitWith(options.renderer, options.lookup) : glxInit(options.renderer);
}

// The accessors refer to the slot itself: a kept reference shows the new signal after another
// glfwInit, while a copied pointer stays with the old one.
const std::shared_ptr<GlfwKeyEvent>& glfwKeySignal() { return signals.key; }
const std::shared_ptr<GlfwCharEvent>& glfwCharSignal() { return signals.character; }
const std::shared_ptr<GlfwMouseButtonEvent>& glfwMouseButtonSignal() { return signals.button; }
const std::shared_ptr<GlfwMousePosEvent>& glfwMousePosSignal() { return signals.pos; }
const std::shared_ptr<GlfwMouseWheelEvent>& glfwMouseWheelSignal() { return signals.wheel; }

GlxArray glxArray(unsigned primitive, unsigned vertex_type, std::span<const float> vertices,
                  std::span<const std::uint16_t> indices) {
    GlxArray a;
    a.gl_primitive = primitive;
    a.vertex_type = vertex_type;
    a.vertices.assign(vertices.begin(), vertices.end());
    a.vertex_size = glxVertexTypeSize(vertex_type);
    // Ten floats at a vertex size of 4 give 2 vertices. A size of 0 or less gives none, and then
    // any index at all is refused below.
    a.vertex_count = a.vertex_size > 0 ? int(vertices.size() / std::size_t(a.vertex_size)) : 0;
    for (std::uint16_t i : indices)
        if (int(i) >= a.vertex_count)
            throw Error("glxArray: index " + std::to_string(i) + " is past the " + std::to_string(a.vertex_count) +
                        " vertices");
    a.indices.assign(indices.begin(), indices.end());
    a.indices_count = int(a.indices.size());
    return a;
}

void glxArray_draw(const GlxArray& a) {
    // With no vertices there is nothing to hand over. An array without indices passes null and 0,
    // not whatever data() returns for an empty vector.
    if (a.vertex_count == 0) return;
    glxDrawArray(a.gl_primitive, a.vertex_type, a.vertices.data(), a.vertex_size, a.vertex_count,
                 a.indices.empty() ? nullptr : a.indices.data(), a.indices_count);
}

std::uint32_t make_glxColor(std::span<const float> rgb, float alpha) {
    // Components after the third are ignored, so a fourth float never replaces the alpha argument.
    if (rgb.size() < 3) throw Error("make-glxColor: a colour needs 3 components, got " + std::to_string(rgb.size()));
    return glxMakeColor4f(rgb[0], rgb[1], rgb[2], alpha);
}

int glfwComputeVideoModes() {
    // The table gets its full length first because the call writes through a raw pointer; it is
    // then cut to the count written. Before the layer starts that count is 0 and the table ends up
    // empty.
    video_modes.assign(VIDEO_MODE_TABLE_SIZE, GLFWvidmode{});
    const int n = glfwGetVideoModes(video_modes.data(), VIDEO_MODE_TABLE_SIZE);
    video_modes.resize(std::size_t(std::max(n, 0)));
    return int(video_modes.size());
}

std::optional<GLFWvidmode> glfwGetVideoMode(int i) {
    if (i < 0 || i >= int(video_modes.size())) return std::nullopt;
    return video_modes[std::size_t(i)];
}

GLFWvidmode glfwDesktopMode() {
    GLFWvidmode m;
    glfwGetDesktopMode(&m);
    return m;
}

std::vector<GLFWvidmode> list_glfwVideoModes() {
    // This refills the shared table, so indices for glfwGetVideoMode now refer to the new
    // contents, and they run the opposite way: entry 0 here is the table's last.
    glfwComputeVideoModes();
    return std::vector<GLFWvidmode>(video_modes.rbegin(), video_modes.rend());
}

void display_vidmode(std::ostream& out, const GLFWvidmode& m) {
    out << "(GLFWvidmode Width: " << m.Width << " Heigth: " << m.Height << " RedBits: " << m.RedBits
        << " BlueBits: " << m.BlueBits << " GreenBits: " << m.GreenBits << ")";
}

std::vector<float> make_glfwGetJoystickPos_f32vector(int joystick, int n) {
    // The result has n entries whatever the device offers. Asking for 8 from a stick with 2 axes
    // leaves the last 6 at 0, which looks the same as an axis at rest.
    std::vector<float> v(std::size_t(std::max(n, 0)), 0.0f);
    if (n > 0) glfwGetJoystickPos(joystick, v.data(), n);
    return v;
}

std::vector<std::uint8_t> make_glfwGetJoystickButtons_u8vector(int joystick, int n) {
    std::vector<std::uint8_t> v(std::size_t(std::max(n, 0)), 0);
    if (n > 0) glfwGetJoystickButtons(joystick, v.data(), n);
    return v;
}

bool glfwIsWindowActive() {
    // The active flag can stay on while the window is iconified, so both have to be tested.
    return glfwGetWindowParam(GLFW_OPENED) == int(GLX_TRUE) && glfwGetWindowParam(GLFW_ACTIVE) == int(GLX_TRUE) &&
           glfwGetWindowParam(GLFW_ICONIFIED) == int(GLX_FALSE) && glfwGetWindowWidth() != 0;
}

bool glfwIsCursorInsideWindow() {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMousePos(&x, &y);
    glfwGetWindowSize(&w, &h);
    // The far edges are excluded: a width of 640 accepts x from 0 to 639. Without a window the
    // size is 0 by 0 and the answer is false. Under mouse lock the reported position may run
    // outside the window.
    return x >= 0 && y >= 0 && x < w && y < h;
}

int glfwGetMousePosX() {
    int x = 0;
    glfwGetMousePos(&x, nullptr);
    return x;
}
int glfwGetMousePosY() {
    int y = 0;
    glfwGetMousePos(nullptr, &y);
    return y;
}
int glfwGetWindowWidth() {
    int w = 0;
    glfwGetWindowSize(&w, nullptr);
    return w;
}
int glfwGetWindowHeight() {
    int h = 0;
    glfwGetWindowSize(nullptr, &h);
    return h;
}
int glfwGetMajorVersion() { return GLFW_VERSION_MAJOR; }
int glfwGetMinorVersion() { return GLFW_VERSION_MINOR; }
int glfwGetRevision() { return GLFW_VERSION_REVISION; }
// The three drawing version numbers are 0 until a window has opened, and keep the last window's
// values after it closes.
int glfwGetGLMajorVersion() {
    int v = 0;
    glfwGetGLVersion(&v, nullptr, nullptr);
    return v;
}
int glfwGetGLMinorVersion() {
    int v = 0;
    glfwGetGLVersion(nullptr, &v, nullptr);
    return v;
}
int glfwGetGLRevision() {
    int v = 0;
    glfwGetGLVersion(nullptr, nullptr, &v);
    return v;
}

}  // namespace korvel
