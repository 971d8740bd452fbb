// The game's side of the platform: starting the drawing interface and the window layer
// together, the five input signals, vertex arrays, colours and the small read-outs the
// game asks for (video-mode lists, joystick arrays, window predicates).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "platform/render/glx.hpp"
#include "platform/window/glfw.hpp"
#include "signals/signal.hpp"

namespace korvel {

// The renderer the game starts with on this system: Direct3D 9 on Windows 6 (Vista) and
// later, Direct3D 8 before; OpenGL elsewhere.
unsigned default_platform_renderer();

// Game-pad button numbers used by the game's input; the shell sets them at start-up.
inline int GLFW_BACK_BUTTON = 9;
inline int GLFW_START_BUTTON = 8;

// Fills the drawing interface from the back end the flags name, then starts the window
// layer with the same lookup: 1 success, 0 failure.
int glxInit(unsigned flags);
// The same with a back end of the caller's choice (the recording one, for instance).
int glxInitWith(unsigned flags, GlxLookup lookup);

struct GlfwInitOptions {
    unsigned renderer = GLX_OPENGL;
    GlxLookup lookup = nullptr;                  // else the back end the renderer names
    std::shared_ptr<WindowSystem> window_system{};  // else SDL2
};
// Makes the input signals, then glxInit: 1 success, 0 failure. Every window opened from
// then on reports its input through the signals.
int glfwInit(const GlfwInitOptions& options = {});

// ---- input signals (null until glfwInit). Listeners run inside the window layer's
// polls; they must not close the window layer from there.
using GlfwKeyEvent = Event<int, bool>;          // key code, pressed
using GlfwCharEvent = Event<int, bool>;         // character code, pressed
using GlfwMouseButtonEvent = Event<int, bool>;  // button, pressed
using GlfwMousePosEvent = Event<int, int>;      // x, y in client pixels
using GlfwMouseWheelEvent = Event<int>;         // wheel position in notches
const std::shared_ptr<GlfwKeyEvent>& glfwKeySignal();
const std::shared_ptr<GlfwCharEvent>& glfwCharSignal();
const std::shared_ptr<GlfwMouseButtonEvent>& glfwMouseButtonSignal();
const std::shared_ptr<GlfwMousePosEvent>& glfwMousePosSignal();
const std::shared_ptr<GlfwMouseWheelEvent>& glfwMouseWheelSignal();

// ---- vertex arrays: the vertices are copied once and never move afterwards.
struct GlxArray {
    unsigned gl_primitive = GLX_TRIANGLES;
    unsigned vertex_type = 0;
    std::vector<float> vertices;
    int vertex_size = 0;
    int vertex_count = 0;  // whole vertices in the floats; a partial last one is ignored
    std::vector<std::uint16_t> indices;
    int indices_count = 0;
};
// Throws korvel::Error when an index points past the vertices (the drawing would read
// memory that is not the array's).
GlxArray glxArray(unsigned primitive, unsigned vertex_type, std::span<const float> vertices,
                  std::span<const std::uint16_t> indices = {});
void glxArray_draw(const GlxArray& array);

// The packed colour of the first three floats and alpha; throws korvel::Error for fewer
// than three floats.
std::uint32_t make_glxColor(std::span<const float> rgb, float alpha);

// ---- video modes
int glfwComputeVideoModes();  // refills the table of at most 300 modes; answers the count
std::optional<GLFWvidmode> glfwGetVideoMode(int i);
GLFWvidmode glfwDesktopMode();
// The table's modes from the last to the first: most colour bits and area first.
std::vector<GLFWvidmode> list_glfwVideoModes();
void display_vidmode(std::ostream& out, const GLFWvidmode& mode);

// ---- joysticks
std::vector<float> make_glfwGetJoystickPos_f32vector(int joystick, int n);
std::vector<std::uint8_t> make_glfwGetJoystickButtons_u8vector(int joystick, int n);

// ---- window predicates and single components
// Opened, active, not iconified and wider than 0.
bool glfwIsWindowActive();
bool glfwIsCursorInsideWindow();
int glfwGetMousePosX();
int glfwGetMousePosY();
int glfwGetWindowWidth();
int glfwGetWindowHeight();
int glfwGetMajorVersion();
int glfwGetMinorVersion();
int glfwGetRevision();
int glfwGetGLMajorVersion();
int glfwGetGLMinorVersion();
int glfwGetGLRevision();

}  // namespace korvel
