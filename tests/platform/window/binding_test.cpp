/*
 * Checks the window binding against a fake window system. Tests put cursor positions, video modes,
 * joysticks and events into the fake, call the glfw functions, and look at what comes out as
 * signals or return values. Queued events reach the listeners through glfwPollEvents. The vertex
 * array test goes the other way: it builds GlxArray values, draws them and reads the draws from
 * the recorder.
 */
#include "platform/window/binding.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/error.hpp"
#include "window_fixture.hpp"

namespace korvel {
namespace {

using Binding = FakeWindowTest;

TEST_F(Binding, InputArrivesAsSignals) {
    std::vector<std::pair<int, bool>> keys, chars, buttons;
    std::vector<std::pair<int, int>> positions;
    std::vector<int> wheels;
    glfwKeySignal()->listen([&](int k, bool p) { keys.push_back({k, p}); });
    glfwCharSignal()->listen([&](int c, bool p) { chars.push_back({c, p}); });
    glfwMouseButtonSignal()->listen([&](int b, bool p) { buttons.push_back({b, p}); });
    glfwMousePosSignal()->listen([&](int x, int y) { positions.push_back({x, y}); });
    glfwMouseWheelSignal()->listen([&](int w) { wheels.push_back(w); });
    fake->cursor_x = 30, fake->cursor_y = 40;
    // The listeners and the cursor position are in place before the window opens, because opening
    // it already reports both position and wheel.
    ASSERT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
    // Position and wheel are reported once at once by the opening.
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{30, 40}}));
    EXPECT_EQ(wheels, (std::vector<int>{0}));
    key_down(GLFW_KEY_ENTER);
    text(U'\n');
    key_down('K');
    text(U'k');
    key_up('K');
    fake->queue({.kind = SystemEventKind::ButtonDown, .button = 2});
    fake->queue({.kind = SystemEventKind::Wheel, .wheel = 1});
    fake->cursor_x = 31;
    glfwPollEvents();
    EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{{GLFW_KEY_ENTER, true}, {'K', true}, {'K', false}}));
    // The newline text after Enter yields no character signal. Releasing K does yield one, for the
    // lower-case k, so the character typed has to be remembered until its key goes up.
    EXPECT_EQ(chars, (std::vector<std::pair<int, bool>>{{'k', true}, {'k', false}}));
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{GLFW_MOUSE_BUTTON_MIDDLE, true}}));
    // No move event was queued: the poll picks up the changed cursor position itself.
    EXPECT_EQ(positions.back(), (std::pair<int, int>{31, 40}));
    EXPECT_EQ(wheels.back(), 1);
}

TEST_F(Binding, VertexArrays) {
    std::vector<float> floats(20, 1.0f);
    GlxArray a = glxArray(GLX_TRIANGLES, 0x142, floats);
    EXPECT_EQ(a.vertex_size, 6);
    EXPECT_EQ(a.vertex_count, 3);  // two floats left over
    EXPECT_EQ(a.indices_count, 0);
    const std::uint16_t idx[] = {0, 2, 1};
    GlxArray b = glxArray(GLX_TRIANGLE_STRIP, GLX_BIT_POSITION, floats, idx);
    EXPECT_EQ(b.vertex_count, 6);
    EXPECT_EQ(b.indices_count, 3);
    // 20 floats make 6 position vertices, so 5 is the highest valid index, and 6 is refused when
    // the array is built, not when it is drawn.
    const std::uint16_t bad[] = {0, 6};
    EXPECT_THROW(glxArray(GLX_TRIANGLES, GLX_BIT_POSITION, floats, bad), Error);
    // The copy is the array's own.
    floats[0] = 7;
    EXPECT_EQ(a.vertices[0], 1.0f);
    const float* before = a.vertices.data();
    GlxArray moved = std::move(a);
    EXPECT_EQ(moved.vertices.data(), before);

    glxArray_draw(moved);
    glxArray_draw(b);
    glxArray_draw(glxArray(GLX_TRIANGLES, 0, floats));  // no components: nothing to draw
    ASSERT_EQ(rec().draws.size(), 2u);
    EXPECT_EQ(rec().draws[0].vertex_size, 6);
    EXPECT_EQ(rec().draws[0].count, 3);
    EXPECT_TRUE(rec().draws[1].indexed);
    EXPECT_EQ(rec().draws[1].count, 3);
}

TEST_F(Binding, Colours) {
    const float rgb[] = {1, 0, 0};
    EXPECT_EQ(make_glxColor(rgb, 0.5f), 0x7F0000FFu);
    const float two[] = {1, 0};
    EXPECT_THROW(make_glxColor(two, 1), Error);
}

TEST_F(Binding, VideoModeListIsReversed) {
    fake->modes = {{640, 480, 32, 60}, {800, 600, 16, 60}, {1024, 768, 32, 60}};
    std::vector<GLFWvidmode> list = list_glfwVideoModes();
    ASSERT_EQ(list.size(), 3u);
    // Modes are numbered from the shallowest colour depth up, so the 16-bit one is 0 although it
    // stands second in the fake. Listing reverses this: 1024x768, 640x480, 800x600. The 16 bits
    // split into 5 red, 5 blue and 6 green.
    EXPECT_EQ(list[0], (GLFWvidmode{1024, 768, 8, 8, 8}));
    EXPECT_EQ(list[2], (GLFWvidmode{800, 600, 5, 5, 6}));
    EXPECT_EQ(glfwGetVideoMode(0), (GLFWvidmode{800, 600, 5, 5, 6}));
    EXPECT_EQ(glfwGetVideoMode(3), std::nullopt);
    EXPECT_EQ(glfwGetVideoMode(-1), std::nullopt);
    EXPECT_EQ(glfwDesktopMode(), (GLFWvidmode{1920, 1080, 8, 8, 8}));
    std::ostringstream out;
    display_vidmode(out, list[0]);
    EXPECT_EQ(out.str(), "(GLFWvidmode Width: 1024 Heigth: 768 RedBits: 8 BlueBits: 8 GreenBits: 8)");
}

TEST_F(Binding, WindowPredicates) {
    EXPECT_FALSE(glfwIsWindowActive());  // no window yet
    open();
    EXPECT_TRUE(glfwIsWindowActive());
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {639, 479, true}, {640, 10, false}, {10, 480, false}, {-1, 10, false}};
    // Inside means 0 to 639 and 0 to 479: the width and height themselves are already outside.
    for (const Case& c : cases) {
        glfwSetMousePos(c.x, c.y);
        EXPECT_EQ(glfwIsCursorInsideWindow(), c.inside) << c.x << "," << c.y;
    }
    EXPECT_EQ(fake->warps.back(), (std::pair<int, int>{-1, 10}));
    EXPECT_EQ(glfwGetGLMajorVersion(), 2);
    EXPECT_EQ(glfwGetGLMinorVersion(), 1);
}

TEST_F(Binding, JoystickArrays) {
    fake->joysticks.push_back({{0, 0}, -1, 1, {true}});
    EXPECT_EQ(make_glfwGetJoystickPos_f32vector(0, 3), (std::vector<float>{0, -0.0f, 0}));
    // The result has the length asked for: the device has one button, so the second place is 0,
    // and a joystick that is not there gives zeros.
    EXPECT_EQ(make_glfwGetJoystickButtons_u8vector(0, 2), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(make_glfwGetJoystickButtons_u8vector(5, 1), (std::vector<std::uint8_t>{0}));
}

}  // namespace
}  // namespace korvel
