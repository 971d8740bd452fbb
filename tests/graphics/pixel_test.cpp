// The graphics engine on the real OpenGL back end: a frame rendered through the graphic
// context with a textured sprite, a text and a mesh, checked pixel by pixel. The program
// runs with SDL_VIDEODRIVER=offscreen (an EGL pbuffer: no X server, exact pixels).
// With KORVEL_GRAPHICS_SHOT=<file.png> set, the frame is also written out to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "assets/pack.hpp"
#include "graphics/font.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/mesh.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/images.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using namespace korvel;

namespace {

constexpr int W = 200, H = 150;

// An uncompressed 32-bit TGA, top row first; pixels as RGBA.
std::vector<std::uint8_t> tga(int w, int h, const std::vector<std::array<std::uint8_t, 4>>& rgba) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = std::uint8_t(w), b[13] = std::uint8_t(w >> 8), b[14] = std::uint8_t(h), b[15] = std::uint8_t(h >> 8);
    b[16] = 32;
    b[17] = 0x28;  // 8 alpha bits, top-left origin
    for (auto p : rgba) b.insert(b.end(), {p[2], p[1], p[0], p[3]});
    return b;
}

class GraphicsOnGl : public ::testing::Test {
protected:
    void SetUp() override {
        keep_gl_drivers_loaded();
        glx_reset();
        opengl_reset_warnings();
        glfw_use_window_system(nullptr);
        ASSERT_EQ(glfwInit(), 1);
        ASSERT_EQ(glfwOpenWindow(W, H, 8, 8, 8, 8, 24, 8, GLFW_WINDOW), 1);
        read_pixels_ = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        reset_textures();
        GraphicTexture_init([](const std::string& n, const std::optional<std::string>&, bool,
                               const std::vector<TextureProperty>&) { return n; },
                            [](const std::string& f, const std::string&) { return f; });
        GraphicTexture_set_file_loader([this](TextureFileRequest req, bool) {
            auto it = files_.find(req.compute_filename());
            if (it == files_.end()) req.failed();
            else req.success(own_bytes(it->second));
        });
    }
    void TearDown() override {
        reset_textures();
        glfwTerminate();
        glx_reset();
    }
    std::array<int, 4> pixel(int x, int y) {  // y from the top, as on screen
        std::uint8_t px[4] = {};
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(x, H - 1 - y, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }
    void save_shot() {
        const char* file = std::getenv("KORVEL_GRAPHICS_SHOT");
        if (!file) return;
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        stbi_flip_vertically_on_write(1);
        stbi_write_png(file, W, H, 4, rgba.data(), W * 4);
    }

    std::map<std::string, std::vector<std::uint8_t>> files_;
    GlxReadPixelsFn read_pixels_ = nullptr;
};

TEST_F(GraphicsOnGl, SpriteTextAndMeshLandWhereTheyShould) {
    using P = std::array<std::uint8_t, 4>;
    const P red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        clear{0, 0, 0, 0};
    // Sprite: top row red | green, bottom row blue | white.
    files_["sprite"] = tga(2, 2, {red, green, blue, white});
    // Font sheet: 64 x 64, 16 x 16 cells of 4 pixels; only the cell of 'A' is inked, in its
    // top half.
    std::vector<P> sheet(64 * 64, clear);
    int col = 'A' % 16, row = 'A' / 16;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) sheet[std::size_t((row * 4 + y) * 64 + col * 4 + x)] = white;
    files_["font"] = tga(64, 64, sheet);
    files_["guiBlackTransparent"] = tga(1, 1, {clear});

    auto sprite = make_GraphicTexture("sprite");
    auto font = make_ConstantGraphicFont({.name = "font", .texture = make_GraphicTexture("font", {.alpha = true}),
                                          .anchor_y = 0.75});
    load_all_textures_handle();
    ASSERT_EQ(sprite->state(), TextureState::uploaded);
    // GL_NEAREST keeps the checked pixels exact.
    for (auto& t : {sprite, font->texture}) {
        glxBindTexture(GLX_TEXTURE_2D, *t->handle());
        glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, 0x2600);
        glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, 0x2600);
    }

    GraphicContext ctx(GraphicContextOptions{.size = {W, H}, .sorted_layers = {2}});
    // At distance 10 the view spans x -13.33 .. 13.33 and y -10 .. 10: 7.5 pixels a unit.
    const float z = -10;
    GraphicMeshResource square{{-10, 6, z, 0, 0, 1, -6, 6, z, 0, 0, 1, -6, 9, z, 0, 0, 1, -10, 9, z, 0, 0, 1},
                               {0, 1, 2, 0, 2, 3}};
    GraphicMesh mesh(square);
    ctx.add_to_render(1, {}, [&] {
        glxDisable(GLX_TEXTURE_2D);
        glxColor4fSet(1, 1, 0, 1);
        mesh.Draw();
    });
    // Flat drawing happens in frames whose y grows downwards, as the widget frames' does.
    ctx.add_to_render(2, {0, 0, z}, [&] {
        sprite->select_texture();
        glxColor4fSet(1, 1, 1, 1);
        glxPushMatrix();
        glxScalef(1, -1, 1);
        Graphic::DrawSprite3D_At(8, 8, Rect{0, 0, 1, 1}, Vec3{0, 0, z});
        glxPopMatrix();
    });
    GraphicText text({.font = font, .text = std::string("AA"), .desired_line_height = 4.0, .anchor = {0, 0}});
    ctx.add_to_render(3, {}, [&] {
        glxPushMatrix();
        glxTranslatef(6, -5, z);
        glxScalef(1, -1, 1);
        glxColor4fSet(1, 1, 1, 1);
        text.Draw2DRaw();
        glxPopMatrix();
    });
    ctx.render();
    save_shot();

    auto at = [&](double x, double y) {  // scene units at z = -10 to a pixel, y from the top
        return pixel(int(W / 2 + x * 7.5), int(H / 2 - y * 7.5));
    };
    // The sprite's four quarters, upright: red top left.
    EXPECT_EQ(at(-2, 2), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(at(-2, -2), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(2, -2), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(0, 5), (std::array<int, 4>{0, 0, 0, 255}));
    // The mesh: yellow over x -10 .. -6, y 6 .. 9 only.
    EXPECT_EQ(at(-8, 7.5)[0], 255);
    EXPECT_EQ(at(-8, 7.5)[2], 0);
    EXPECT_EQ(at(-5, 7.5)[0], 0);
    // The text: two glyph cells of 4 units from its top-left corner (6, -5); each inked in its
    // top half only, so upright.
    EXPECT_EQ(at(7, -6)[1], 255);
    EXPECT_EQ(at(11, -6)[1], 255);
    EXPECT_EQ(at(7, -8)[1], 0);
    EXPECT_EQ(at(15, -6)[1], 0);
}

// A sprite sheet of 4 x 4 cells of 2 x 2: what shows of each cell, and the cut-down sprite
// draws the same pixels as the whole one.
TEST_F(GraphicsOnGl, ASpriteDrawnAsItsVisiblePartDrawsTheSamePixels) {
    using P = std::array<std::uint8_t, 4>;
    const P clear{0, 0, 0, 0}, orange{255, 128, 0, 255}, faint{40, 200, 90, 30};
    std::vector<P> sheet(8 * 8, clear);
    auto put = [&](int x, int y, P p) { sheet[std::size_t(y * 8 + x)] = p; };
    // Cell 0 (texels 0..3 across and down): one faint texel at (1, 2); cell 1: nothing;
    // cell 2 (texels 0..3, 4..7): opaque but for its first row, so that the filtering
    // tints no neighbour's edge (as the game's sheets are drawn).
    put(1, 2, faint);
    for (int y = 5; y < 8; ++y)
        for (int x = 0; x < 4; ++x) put(x, y, orange);
    // Cell 3: a glow of two texels in its middle.
    put(5, 5, orange), put(6, 6, faint);
    files_["sheet"] = tga(8, 8, sheet);
    files_["opaque"] = tga(2, 2, {orange, orange, orange, orange});
    files_["guiBlackTransparent"] = tga(1, 1, {clear});
    auto t = make_GraphicTexture("sheet", {.div_x = 2, .div_y = 2, .alpha = true});
    auto opaque = make_GraphicTexture("opaque", {.div_x = 2});
    load_all_textures_handle();
    ASSERT_EQ(t->state(), TextureState::uploaded);

    // Sampled at the first level only: half a texel more around the shown ones, within
    // the cell.
    const GraphicTexture::ShownTexels first{.coarsest_level = 0};
    EXPECT_EQ(t->visible_part(0, first), (Rect{0.5f / 8, 1.5f / 8, 2.5f / 8, 3.5f / 8}));
    const Rect none = t->visible_part(1, first);
    EXPECT_EQ(none.x0, none.x1);
    EXPECT_EQ(t->visible_part(2, first), (Rect{0, 4.5f / 8, 0.5f, 1}));
    EXPECT_EQ(t->visible_part(3, first), (Rect{4.5f / 8, 4.5f / 8, 7.5f / 8, 7.5f / 8}));
    EXPECT_EQ(t->visible_part(99, first), t->visible_part(3, first));  // clamped as the cells are
    // A level down, the faint texel is a quarter of a texel of 4 x 4: it reaches further.
    EXPECT_EQ(t->visible_part(0, {.coarsest_level = 1}), (Rect{0, 1 / 8.f, 3 / 8.f, 4 / 8.f}));
    // Sampled at every level, the coarsest texel covers the whole cell.
    EXPECT_EQ(t->visible_part(0), t->index_to_coords()[0]);
    // Texels fainter than the least that can show are left out.
    EXPECT_EQ(t->visible_part(0, {.least = 16, .coarsest_level = 0}), (Rect{0.5f / 8, 1.5f / 8, 2.5f / 8, 3.5f / 8}));
    EXPECT_EQ(t->visible_part(0, {.least = 32, .coarsest_level = 0}).x1, 0.0f);
    EXPECT_EQ(t->visible_part(3, {.least = 32, .coarsest_level = 0}), (Rect{4.5f / 8, 4.5f / 8, 6.5f / 8, 6.5f / 8}));
    // An opaque picture shows every texel blended, and every texel that is not black added.
    EXPECT_EQ(opaque->visible_part(1), opaque->index_to_coords()[1]);
    EXPECT_EQ(opaque->visible_part(1, {.additive = true}), opaque->index_to_coords()[1]);

    // Drawn large, additive, upright as the game's sprites are: the same picture.
    const Rect cell = t->index_to_coords()[0], upright{cell.x0, cell.y1, cell.x1, cell.y0};
    auto frame = [&](bool part) {
        GraphicContext ctx(GraphicContextOptions{.size = {W, H}});
        ctx.add_to_render(1, {}, [&] {
            t->select_texture();
            glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, int(GLX_LINEAR));
            Graphic::AdditiveMode();
            glxColor4fSet(1, 1, 1, 1);
            glxPushMatrix();
            glxTranslatef(0.3f, -0.2f, -10);
            if (part) Graphic::DrawSprite3D_Part(16, 16, upright, t->visible_part(0, first));
            else Graphic::DrawSprite3D(16, 16, upright);
            glxPopMatrix();
            Graphic::DecalMode();
        });
        ctx.render();
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    const auto whole = frame(false), part = frame(true);
    EXPECT_GT(std::count_if(whole.begin(), whole.end(), [](std::uint8_t c) { return c > 0; }), 100);
    // The same texels land on the same pixels; the corners being other points of the same
    // plane, the interpolation may round a channel the other way.
    int most = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const int d = std::abs(int(whole[i]) - int(part[i]));
        most = std::max(most, d);
        differing += d > 0;
    }
    EXPECT_LE(most, 1);
    EXPECT_LT(differing, whole.size() / 100);

}

// Parts asked for ahead are worked out by the bulk load, from the picture uploaded then;
// others from the picture the driver holds at their first use. Emptying both pictures
// after the load tells the two apart.
TEST_F(GraphicsOnGl, VisiblePartsAskedForAheadAreWorkedOutByTheBulkLoad) {
    using P = std::array<std::uint8_t, 4>;
    std::vector<P> glow(4 * 4, P{0, 0, 0, 0});
    glow[5] = P{255, 255, 255, 255};  // texel (1, 1)
    files_["ahead"] = tga(4, 4, glow);
    files_["later"] = tga(4, 4, glow);
    files_["guiBlackTransparent"] = tga(1, 1, {P{0, 0, 0, 0}});
    auto ahead = make_GraphicTexture("ahead", {.alpha = true});
    auto later = make_GraphicTexture("later", {.alpha = true});
    ahead->prepare_visible_parts();  // not uploaded yet: left to the load
    load_all_textures_handle();
    const std::vector<std::uint8_t> empty(4 * 4 * 4, 0);
    for (const auto& t : {ahead, later}) {
        ASSERT_TRUE(t->handle());
        glxBindTexture(GLX_TEXTURE_2D, *t->handle());
        glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 4, 4, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, empty.data());
    }
    const GraphicTexture::ShownTexels first{.coarsest_level = 0};
    EXPECT_EQ(ahead->visible_part(0, first), (Rect{0.5f / 4, 0.5f / 4, 2.5f / 4, 2.5f / 4}));
    const Rect none = later->visible_part(0, first);
    EXPECT_EQ(none.x0, none.x1);
}

// A frame ends with whatever its last layer left, and additive draws and widgets leave depth
// writes off: the next frame still starts on a cleared depth buffer, so a square drawn far
// away where the last frame had a near one shows.
TEST_F(GraphicsOnGl, AFrameStartsOnAClearedDepthWhateverTheLastOneLeft) {
    auto square = [](float z, float r, float g, float b) {
        return [=] {
            glxDisable(GLX_TEXTURE_2D);
            Graphic::DecalMode();
            glxColor4fSet(r, g, b, 1);
            glxPushMatrix();
            glxTranslatef(0, 0, z);
            glxDrawRect(-0.4f * -z, -0.4f * -z, 0, 0, 0.4f * -z, 0.4f * -z, 1, 1);
            glxPopMatrix();
        };
    };
    for (const bool batching : {true, false}) {
        SCOPED_TRACE(batching ? "batched" : "one by one");
        GraphicContext ctx(GraphicContextOptions{.size = {W, H}});
        ctx.batching = batching;
        ctx.add_to_render(0, {}, square(-5, 1, 0, 0));
        ctx.add_to_render(1, {}, [] { Graphic::AdditiveMode(); });
        ctx.render();
        EXPECT_EQ(pixel(W / 2, H / 2), (std::array<int, 4>{255, 0, 0, 255}));
        ctx.add_to_render(0, {}, square(-20, 0, 1, 0));
        ctx.render();
        EXPECT_EQ(pixel(W / 2, H / 2), (std::array<int, 4>{0, 255, 0, 255}));
    }
}


// A loader with a thread of its own, as the program's file service has: a read in the
// background is read and decoded there, and its success waits in a mailbox for deliver().
// A read at once runs in the caller, so it is counted. Holding the thread (hold) keeps it
// from beginning the next read until let go.
class ThreadedLoader {
public:
    explicit ThreadedLoader(std::map<std::string, std::vector<std::uint8_t>>& files) : files_(files) {}
    ~ThreadedLoader() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void operator()(TextureFileRequest req, bool blocking) {
        const std::string name = req.compute_filename();
        if (blocking) {
            ++reads_at_once;
            const auto it = files_.find(name);
            if (it == files_.end()) req.failed();
            else req.success(own_bytes(it->second));
            return;
        }
        std::lock_guard lock(mutex_);
        jobs_.push_back([this, name, req = std::move(req)] {
            const auto it = files_.find(name);
            if (it == files_.end()) return post(req.failed);
            RawU8Vector bytes = own_bytes(it->second);
            if (req.decode) req.decode(bytes);
            post([success = req.success, bytes] { success(bytes); });
        });
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        changed_.notify_all();
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            held_ = on;
        }
        changed_.notify_all();
    }
    // Waits until the thread has done every read asked for.
    void finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }
    // Then runs what they posted.
    void deliver() {
        finish();
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(mutex_);
            posted.swap(mailbox_);
        }
        for (auto& f : posted) f();
    }
    int reads_at_once = 0;

private:
    void post(std::function<void()> f) {
        std::lock_guard lock(mutex_);
        mailbox_.push_back(std::move(f));
    }
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
            if (stopping_) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }
    std::map<std::string, std::vector<std::uint8_t>>& files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_, mailbox_;
    bool held_ = false, busy_ = false, stopping_ = false;
    std::thread thread_;
};

// A picture a screen made ahead of its first draw, with that draw promised to show it: read
// and decoded on the loader's thread, not in the frame, and its first frame draws it, not
// the place-holder, whether the loader has decoded it by then, has not begun (the frame
// reads it itself, and the loader's late copy is left), or its texture went meanwhile.
TEST_F(GraphicsOnGl, APictureMadeAheadIsDecodedOnTheLoadersThreadAndShownAtItsFirstDraw) {
    using P = std::array<std::uint8_t, 4>;
    const P red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    files_["picture"] = tga(2, 2, {red, green, blue, white});
    files_["guiBlackTransparent"] = tga(1, 1, {P{0, 0, 0, 0}});
    ThreadedLoader loader(files_);
    GraphicTexture_set_file_loader(std::ref(loader));
    const GraphicTexturePreloadHandle preload;
    // The screen's first frame: the picture's four quarters, or black where the
    // place-holder was drawn instead.
    auto first_frame = [&](const GraphicTexturePtr& picture) {
        GraphicContext ctx(GraphicContextOptions{.size = {W, H}, .sorted_layers = {2}});
        ctx.add_to_render(2, {0, 0, -10}, [&] {
            picture->select_texture();
            // Nearest texels, as above, keep the checked pixels exact.
            glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, 0x2600);
            glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, 0x2600);
            glxColor4fSet(1, 1, 1, 1);
            glxPushMatrix();
            glxScalef(1, -1, 1);
            Graphic::DrawSprite3D_At(8, 8, Rect{0, 0, 1, 1}, Vec3{0, 0, -10});
            glxPopMatrix();
        });
        ctx.render();
        return std::array{pixel(W / 2 - 15, H / 2 - 15), pixel(W / 2 + 15, H / 2 - 15), pixel(W / 2 - 15, H / 2 + 15),
                          pixel(W / 2 + 15, H / 2 + 15)};
    };
    const std::array<std::array<int, 4>, 4> shown{{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    const long uploads_before = GraphicTexture_load_counts().uploads;

    struct Case {
        const char* what;
        GraphicTextureOptions options;
        bool blocking_setting;
        bool loader_begun;
        bool frame_start_before = false;  // a frame's start comes between the decode and the first draw
    };
    const Case cases[] = {
        {"read at once asked for, decoded by the first draw", {.preload_blocking = true}, false, true},
        {"made under the blocking setting, decoded by the first draw", {.alpha = true}, true, true},
        {"the loader has not begun by the first draw", {.div_x = 2, .preload_blocking = true}, false, false},
        {"decoded, then uploaded at a frame's start", {.div_x = 3, .preload_blocking = true}, false, true, true},
    };
    long uploads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphicTexturePtr picture;
        if (!c.loader_begun) loader.hold(true);
        {
            std::optional<GraphicTextureBlockingLoads> blocking;
            if (c.blocking_setting) blocking.emplace();
            picture = make_GraphicTexture("picture", c.options);
        }
        EXPECT_EQ(loader.reads_at_once, 0) << "read in the making's frame";
        // Decoded, but its success not handed over yet: the first draw takes the picture.
        if (c.loader_begun) loader.finish();
        if (c.frame_start_before) {
            // Not while the screen the new one replaces may still be shown: once it has gone.
            GraphicTexture_upload_decoded();
            EXPECT_NE(picture->state(), TextureState::uploaded);
            GraphicTexture_sweep(1.0);
            GraphicTexture_screen_gone();
            GraphicTexture_upload_decoded();
            EXPECT_EQ(picture->state(), TextureState::uploaded);
        }
        EXPECT_EQ(first_frame(picture), shown);
        EXPECT_EQ(picture->state(), TextureState::uploaded);
        EXPECT_EQ(loader.reads_at_once, c.loader_begun ? 0 : 1) << "only a read not begun is read by the frame";
        // What the loader posts after the first draw changes nothing.
        loader.hold(false);
        loader.deliver();
        EXPECT_EQ(first_frame(picture), shown);
        EXPECT_EQ(GraphicTexture_load_counts().uploads - uploads_before, ++uploads);
        loader.reads_at_once = 0;
    }

    // A screen deleted while its picture is still being read: the loader's decode and its
    // success land on nothing.
    loader.hold(true);
    std::weak_ptr<GraphicTexture> gone = make_GraphicTexture("picture", {.div_y = 2, .preload_blocking = true});
    for (int frame = 1; frame <= 2 * GraphicTexture_hold_frames; ++frame) GraphicTexture_sweep(frame * GraphicTexture_hold_seconds);
    EXPECT_TRUE(gone.expired());
    loader.hold(false);
    loader.deliver();
    EXPECT_EQ(GraphicTexture_load_counts().uploads - uploads_before, uploads);
}

}  // namespace

namespace {

// A picture of 8 x 5 blocks of distinct colours over the whole frame, drawn in identity
// projection and model-view, so that each block lands on known pixels whatever the size.
std::array<int, 3> block_colour(int i, int j) { return {30 + 28 * i, 40 + 40 * j, 230 - 25 * i}; }
void draw_blocks() {
    glxMatrixMode(GLX_PROJECTION);
    glxPushMatrix();
    glxLoadIdentity();
    glxMatrixMode(GLX_MODELVIEW);
    glxPushMatrix();
    glxLoadIdentity();
    glxDisable(GLX_TEXTURE_2D);
    glxDisable(GLX_DEPTH_TEST);
    Graphic::DecalMode();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 5; ++j) {
            const auto c = block_colour(i, j);
            glxColor4fSet(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
            glxDrawRect(-1 + i / 4.0f, -1 + j / 2.5f, 0, 0, -1 + (i + 1) / 4.0f, -1 + (j + 1) / 2.5f, 1, 1);
        }
    glxEnable(GLX_DEPTH_TEST);
    glxMatrixMode(GLX_PROJECTION);
    glxPopMatrix();
    glxMatrixMode(GLX_MODELVIEW);
    glxPopMatrix();
}

}  // namespace

// The soft pictures' reduced-resolution target and the blur's copy of the frame, laid back
// over the frame, show every part of the picture where it was: in a window whose sides are
// not powers of two, the copy's last column and row of tiles are narrower than the others,
// and the target is smaller than the frame.
TEST(GraphicsOnGlSizes, TheReducedTargetAndTheBackgroundCopyKeepThePictureInPlace) {
    keep_gl_drivers_loaded();
    const struct {
        int w, h;
    } sizes[] = {{800, 500}, {1100, 700}, {613, 389}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        glx_reset();
        glfw_use_window_system(nullptr);
        ASSERT_EQ(glfwInit(), 1);
        ASSERT_EQ(glfwOpenWindow(s.w, s.h, 8, 8, 8, 8, 24, 8, GLFW_WINDOW), 1);
        auto read = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        std::vector<std::uint8_t> rgba(std::size_t(s.w) * s.h * 4);
        // How many block centres' neighbourhoods differ from the block's colour.
        auto wrong_blocks = [&] {
            glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
            read(0, 0, s.w, s.h, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
            int wrong = 0;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 5; ++j) {
                    const auto c = block_colour(i, j);
                    // Every pixel of the block but a margin of 3 (bottom row first).
                    const int x0 = s.w * i / 8 + 3, x1 = s.w * (i + 1) / 8 - 3, y0 = s.h * j / 5 + 3, y1 = s.h * (j + 1) / 5 - 3;
                    bool ok = true;
                    for (int y = y0; y < y1 && ok; ++y)
                        for (int x = x0; x < x1 && ok; ++x)
                            for (int k = 0; k < 3; ++k)
                                if (std::abs(rgba[(std::size_t(y) * s.w + x) * 4 + k] - c[k]) > 3) ok = false;
                    wrong += ok ? 0 : 1;
                }
            return wrong;
        };
        {
            GraphicContext ctx(GraphicContextOptions{.size = {double(s.w), double(s.h)}});
            ctx.add_to_render(0, {}, [&ctx] {
                ctx.draw_reduced(true);
                draw_blocks();
            });
            ctx.render();
            EXPECT_EQ(wrong_blocks(), 0) << "drawn through the reduced target";
        }
        {
            GraphicContext ctx(GraphicContextOptions{.size = {double(s.w), double(s.h)}});
            ctx.copy_background_requested = true;
            ctx.add_to_render(0, {}, draw_blocks);
            ctx.render();
            ctx.copy_background_requested = false;
            ASSERT_EQ(wrong_blocks(), 0) << "the picture itself";
            // The copy alone over a cleared frame: additive at full strength, it is the picture.
            ctx.draw_blur_effect(0, 1.0, 1.0);
            ctx.render();
            EXPECT_EQ(wrong_blocks(), 0) << "the copy laid back";
        }
        glfwTerminate();
        glx_reset();
    }
}
