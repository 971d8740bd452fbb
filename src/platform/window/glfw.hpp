// The window and input layer: the one window, its display modes and drawing context,
// presenting frames, keyboard, mouse, wheel and joystick input, the mouse lock driven by
// raw motion, the clock and the video-mode list. It never calls OpenGL: every context,
// swap and drawing call goes through names asked from the drawing interface's lookup,
// handed over by glfwInitEXT. The machine is reached through a WindowSystem (SDL2 in the
// game, a scripted fake in tests).
//
// Every operation except glfwInitEXT, glfwGetVersion, glfwGetTime, glfwSetTime and
// glfwSleep does nothing (answers 0) before initialisation; the window operations also do
// nothing without an open window. Failures print one "GLFW ERROR: ..." line and answer 0.
// Main thread only; callbacks run inside glfwPollEvents and glfwSwapBuffers.
#pragma once

#include <functional>
#include <memory>

#include "platform/render/glx.hpp"
#include "platform/window/window_system.hpp"

namespace korvel {

inline constexpr int GLFW_VERSION_MAJOR = 2;
inline constexpr int GLFW_VERSION_MINOR = 6;
inline constexpr int GLFW_VERSION_REVISION = 0;

inline constexpr int GLFW_RELEASE = 0;
inline constexpr int GLFW_PRESS = 1;

// Keys: printable keys are their upper-case character code.
inline constexpr int GLFW_KEY_UNKNOWN = -1;
inline constexpr int GLFW_KEY_SPACE = 32;
inline constexpr int GLFW_KEY_SPECIAL = 256;
inline constexpr int GLFW_KEY_ESC = 257;
inline constexpr int GLFW_KEY_F1 = 258;  // F1 .. F25 are 258 .. 282
inline constexpr int GLFW_KEY_F4 = 261;
inline constexpr int GLFW_KEY_F25 = 282;
inline constexpr int GLFW_KEY_UP = 283;
inline constexpr int GLFW_KEY_DOWN = 284;
inline constexpr int GLFW_KEY_LEFT = 285;
inline constexpr int GLFW_KEY_RIGHT = 286;
inline constexpr int GLFW_KEY_LSHIFT = 287;
inline constexpr int GLFW_KEY_RSHIFT = 288;
inline constexpr int GLFW_KEY_LCTRL = 289;
inline constexpr int GLFW_KEY_RCTRL = 290;
inline constexpr int GLFW_KEY_LALT = 291;
inline constexpr int GLFW_KEY_RALT = 292;
inline constexpr int GLFW_KEY_TAB = 293;
inline constexpr int GLFW_KEY_ENTER = 294;
inline constexpr int GLFW_KEY_BACKSPACE = 295;
inline constexpr int GLFW_KEY_INSERT = 296;
inline constexpr int GLFW_KEY_DEL = 297;
inline constexpr int GLFW_KEY_PAGEUP = 298;
inline constexpr int GLFW_KEY_PAGEDOWN = 299;
inline constexpr int GLFW_KEY_HOME = 300;
inline constexpr int GLFW_KEY_END = 301;
inline constexpr int GLFW_KEY_KP_0 = 302;  // KP_0 .. KP_9 are 302 .. 311
inline constexpr int GLFW_KEY_KP_9 = 311;
inline constexpr int GLFW_KEY_KP_DIVIDE = 312;
inline constexpr int GLFW_KEY_KP_MULTIPLY = 313;
inline constexpr int GLFW_KEY_KP_SUBTRACT = 314;
inline constexpr int GLFW_KEY_KP_ADD = 315;
inline constexpr int GLFW_KEY_KP_DECIMAL = 316;
inline constexpr int GLFW_KEY_KP_EQUAL = 317;
inline constexpr int GLFW_KEY_KP_ENTER = 318;
inline constexpr int GLFW_KEY_COMMAND = 319;
inline constexpr int GLFW_KEY_LAST = 319;

inline constexpr int GLFW_MOUSE_BUTTON_1 = 0;
inline constexpr int GLFW_MOUSE_BUTTON_8 = 7;
inline constexpr int GLFW_MOUSE_BUTTON_LAST = 7;
inline constexpr int GLFW_MOUSE_BUTTON_LEFT = 0;
inline constexpr int GLFW_MOUSE_BUTTON_RIGHT = 1;
inline constexpr int GLFW_MOUSE_BUTTON_MIDDLE = 2;

inline constexpr int GLFW_JOYSTICK_1 = 0;
inline constexpr int GLFW_JOYSTICK_16 = 15;
inline constexpr int GLFW_JOYSTICK_LAST = 15;

inline constexpr int GLFW_WINDOW = 0x10001;
inline constexpr int GLFW_FULLSCREEN = 0x10002;

inline constexpr int GLFW_OPENED = 0x20001;
inline constexpr int GLFW_ACTIVE = 0x20002;
inline constexpr int GLFW_ICONIFIED = 0x20003;
inline constexpr int GLFW_ACCELERATED = 0x20004;
inline constexpr int GLFW_RED_BITS = 0x20005;
inline constexpr int GLFW_GREEN_BITS = 0x20006;
inline constexpr int GLFW_BLUE_BITS = 0x20007;
inline constexpr int GLFW_ALPHA_BITS = 0x20008;
inline constexpr int GLFW_DEPTH_BITS = 0x20009;
inline constexpr int GLFW_STENCIL_BITS = 0x2000A;
inline constexpr int GLFW_REFRESH_RATE = 0x2000B;
inline constexpr int GLFW_ACCUM_RED_BITS = 0x2000C;
inline constexpr int GLFW_ACCUM_GREEN_BITS = 0x2000D;
inline constexpr int GLFW_ACCUM_BLUE_BITS = 0x2000E;
inline constexpr int GLFW_ACCUM_ALPHA_BITS = 0x2000F;
inline constexpr int GLFW_AUX_BUFFERS = 0x20010;
inline constexpr int GLFW_STEREO = 0x20011;
inline constexpr int GLFW_WINDOW_NO_RESIZE = 0x20012;
inline constexpr int GLFW_FSAA_SAMPLES = 0x20013;

inline constexpr int GLFW_MOUSE_CURSOR = 0x30001;
inline constexpr int GLFW_STICKY_KEYS = 0x30002;
inline constexpr int GLFW_STICKY_MOUSE_BUTTONS = 0x30003;
inline constexpr int GLFW_SYSTEM_KEYS = 0x30004;
inline constexpr int GLFW_KEY_REPEAT = 0x30005;
inline constexpr int GLFW_AUTO_POLL_EVENTS = 0x30006;
inline constexpr int GLFW_MOUSE_LOCK = 0x30007;

inline constexpr int GLFW_WAIT = 0x40001;
inline constexpr int GLFW_NOWAIT = 0x40002;

inline constexpr int GLFW_PRESENT = 0x50001;
inline constexpr int GLFW_AXES = 0x50002;
inline constexpr int GLFW_BUTTONS = 0x50003;

inline constexpr int GLFW_NO_RESCALE_BIT = 1;
inline constexpr int GLFW_ORIGIN_UL_BIT = 2;
inline constexpr int GLFW_BUILD_MIPMAPS_BIT = 4;
inline constexpr int GLFW_ALPHA_MAP_BIT = 8;

inline constexpr int GLFW_INFINITY = 100000;

// Blue before green, as the record always had it.
struct GLFWvidmode {
    int Width = 0, Height = 0, RedBits = 0, BlueBits = 0, GreenBits = 0;
    friend bool operator==(const GLFWvidmode&, const GLFWvidmode&) = default;
};

using GLFWwindowsizefun = std::function<void(int width, int height)>;
using GLFWwindowclosefun = std::function<int()>;  // answers whether to close
using GLFWwindowrefreshfun = std::function<void()>;
using GLFWmousebuttonfun = std::function<void(int button, int action)>;
using GLFWmouseposfun = std::function<void(int x, int y)>;
using GLFWmousewheelfun = std::function<void(int position)>;
using GLFWkeyfun = std::function<void(int key, int action)>;
using GLFWcharfun = std::function<void(int character, int action)>;

// The window system glfwInitEXT starts. Without one it starts SDL2.
void glfw_use_window_system(std::shared_ptr<WindowSystem> system);
// The window system in use (null before glfwInitEXT).
WindowSystem* glfw_window_system();

// Input callbacks that every window opened gets at once (the game binding's signals);
// glfwOpenWindow clears the per-window callbacks and then installs these.
struct GlfwCallbacks {
    GLFWkeyfun key{};
    GLFWcharfun character{};
    GLFWmousebuttonfun mouse_button{};
    GLFWmouseposfun mouse_pos{};
    GLFWmousewheelfun mouse_wheel{};
};
void glfw_set_default_callbacks(GlfwCallbacks callbacks);

int glfwInitEXT(GlxLookup lookup);
void glfwTerminate();
void glfwGetVersion(int* major, int* minor, int* revision);

void glfwOpenWindowHint(int target, int hint);
// 1 when the window is open; width/height default to 640 x 480 (or 4:3 from the one given).
int glfwOpenWindow(int width, int height, int red, int green, int blue, int alpha, int depth, int stencil,
                   int mode);
void glfwCloseWindow();
void glfwSetWindowTitle(const char* title);
void glfwGetWindowSize(int* width, int* height);
void glfwSetWindowSize(int width, int height);
void glfwSetWindowPos(int x, int y);
void glfwIconifyWindow();
void glfwRestoreWindow();
// Presents the frame; answers the drawing interface's device bits (0 on OpenGL).
int glfwSwapBuffers();
void glfwSwapInterval(int interval);
int glfwGetWindowParam(int param);
void glfwSetWindowSizeCallback(GLFWwindowsizefun f);
void glfwSetWindowCloseCallback(GLFWwindowclosefun f);
void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun f);

// Up to max modes of at least 15 bits, ordered by colour bits, then by area.
int glfwGetVideoModes(GLFWvidmode* list, int max);
void glfwGetDesktopMode(GLFWvidmode* mode);

void glfwPollEvents();
void glfwWaitEvents();
int glfwGetKey(int key);
int glfwGetMouseButton(int button);
void glfwGetMousePos(int* x, int* y);
void glfwSetMousePos(int x, int y);
int glfwGetMouseWheel();
void glfwSetMouseWheel(int position);
void glfwSetKeyCallback(GLFWkeyfun f);
void glfwSetCharCallback(GLFWcharfun f);
void glfwSetMouseButtonCallback(GLFWmousebuttonfun f);
void glfwSetMousePosCallback(GLFWmouseposfun f);
void glfwSetMouseWheelCallback(GLFWmousewheelfun f);

int glfwGetJoystickParam(int joy, int param);
int glfwGetJoystickPos(int joy, float* pos, int count);
int glfwGetJoystickButtons(int joy, unsigned char* buttons, int count);

double glfwGetTime();
void glfwSetTime(double time);
void glfwSleep(double time);

int glfwExtensionSupported(const char* extension);
GlxProc glfwGetProcAddress(const char* name);
void glfwGetGLVersion(int* major, int* minor, int* revision);

void glfwEnable(int token);
void glfwDisable(int token);

// ---- the rules, exposed for tests and for the application window
// Milliseconds glfwSleep sleeps for t seconds.
std::uint32_t glfw_sleep_ms(double t);
// The list glfwGetVideoModes builds from the system's modes.
std::vector<GLFWvidmode> glfw_video_modes_from(const std::vector<SystemMode>& system_modes, int max);
// The system mode closest to a request (colour bits, then area, then refresh rate).
SystemMode glfw_closest_mode(const std::vector<SystemMode>& modes, const SystemMode& desktop, int width, int height,
                             int colour_bits, int refresh_rate);
// "major.minor.revision" at the start of a version string.
void glfw_parse_gl_version(const char* version, int& major, int& minor, int& revision);

}  // namespace korvel
