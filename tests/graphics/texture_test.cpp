#include "graphics/texture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "assets/pack.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "platform/render/recording_backend.hpp"

using namespace korvel;

namespace {

// What the fake image decoder answers for a file's bytes: the first byte.
int fake_decoder(const std::uint8_t* data, int size, int) { return size > 0 ? int(std::int8_t(data[0])) : -1; }

// Textures over the recording back end and a scripted file service: files hold one byte,
// the decoder's answer; requests are kept until deliver() unless the load is blocking.
class Textures : public ::testing::Test {
protected:
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
        glx_install_image_loader(fake_decoder);
        reset_textures();
        GraphicTexture_init(
            [](const std::string& name, const std::optional<std::string>& path, bool, const std::vector<TextureProperty>&) {
                return path.value_or("data/images") + "/" + name + ".jpg";
            },
            [this](const std::string& file, const std::string& alternative) {
                chooser_calls.push_back(file + "|" + alternative);
                return file;
            });
        GraphicTexture_set_file_loader([this](TextureFileRequest req, bool blocking) {
            requests.push_back(req.compute_filename());
            if (blocking) answer(req);
            else waiting.push_back(std::move(req));
        });
        GraphicTexture_set_reset_low_frame_rate([this](double s) { resets.push_back(s); });
        // The place-holder's own file decodes.
        files["data/images/guiBlackTransparent.jpg"] = 1;
    }
    void TearDown() override {
        reset_textures();
        glx_install_image_loader(nullptr);
        glx_reset();
    }
    void answer(const TextureFileRequest& req) {
        auto it = files.find(req.compute_filename());
        if (it == files.end()) req.failed();
        else req.success(own_bytes({std::uint8_t(it->second)}));
    }
    void deliver() {
        auto w = std::move(waiting);
        waiting.clear();
        for (auto& r : w) answer(r);
    }
    GlxRecorder& rec() { return glx_recorder(); }

    std::map<std::string, int> files;
    std::vector<std::string> requests, chooser_calls;
    std::vector<TextureFileRequest> waiting;
    std::vector<double> resets;
};

TEST_F(Textures, EqualArgumentsAnswerTheSameTexture) {
    auto a = make_GraphicTexture("gameMarbles", {.div_x = 4, .alpha = true});
    auto b = make_GraphicTexture("gameMarbles", {.div_x = 4, .alpha = true});
    auto c = make_GraphicTexture("gameMarbles", {.div_x = 2, .alpha = true});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Held while lately made or drawn: dropping every user at once does not forget it.
    auto* raw = a.get();
    a.reset();
    b.reset();
    EXPECT_EQ(make_GraphicTexture("gameMarbles", {.div_x = 4, .alpha = true}).get(), raw);
    EXPECT_EQ(list_textures().size(), 2u);
}

// The registry lets go of a texture nobody holds once it has not been drawn for both the
// frames and the seconds of its hold; its GL image goes with it, and the texture asked for
// again is read before its first selection returns, so it is drawn at once. One somebody
// holds stays loaded, drawn or not.
TEST_F(Textures, ATextureNobodyDrawsGoesAfterItsHoldAndComesBackDrawnAtOnce) {
    files["data/images/menu.jpg"] = 1;
    files["data/images/kept.jpg"] = 1;
    auto kept = make_GraphicTexture("kept");
    std::weak_ptr<GraphicTexture> menu = make_GraphicTexture("menu");
    menu.lock()->select_texture(), kept->select_texture();
    deliver();
    ASSERT_TRUE(menu.lock()->select_texture() && kept->select_texture());
    const unsigned name = *menu.lock()->handle();
    double now = 0.0;
    // Long frames (the seconds pass, not the frames) and many short ones (the frames pass,
    // not the seconds) both keep it.
    for (int i = 0; i < GraphicTexture_hold_frames; ++i) EXPECT_FALSE(GraphicTexture_sweep(now += 10.0));
    ASSERT_TRUE(menu.lock()->select_texture() && kept->select_texture());
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(GraphicTexture_sweep(now += 0.01));
    ASSERT_FALSE(menu.expired());
    // Drawn again, the hold starts over; undrawn past both, it goes.
    ASSERT_TRUE(menu.lock()->select_texture());
    for (int i = 0; i < GraphicTexture_hold_frames; ++i) GraphicTexture_sweep(now += 1.0);
    EXPECT_FALSE(menu.expired());
    EXPECT_TRUE(GraphicTexture_sweep(now += GraphicTexture_hold_seconds));
    EXPECT_TRUE(menu.expired());
    EXPECT_EQ(rec().live_textures.count(name), 0u);
    ASSERT_EQ(list_textures().size(), 2u);  // kept and the place-holder
    // One its user holds keeps its image however long it goes undrawn, and is never read again.
    const std::size_t reads = requests.size();
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k <= GraphicTexture_hold_frames; ++k) GraphicTexture_sweep(now += GraphicTexture_hold_seconds);
        EXPECT_TRUE(kept->handle().has_value()) << "a texture somebody holds lost its image";
    }
    EXPECT_TRUE(kept->select_texture());
    EXPECT_EQ(requests.size(), reads);
    EXPECT_EQ(GraphicTexture_load_counts().reads, long(reads));

    // Asked for again while new textures load on creation: read at once, not left to the
    // file service's next frames.
    GraphicTexturePreloadHandle preload;
    const std::size_t asked = requests.size();
    auto again = make_GraphicTexture("menu");
    EXPECT_EQ(requests.size(), asked + 1);
    EXPECT_TRUE(waiting.empty());
    EXPECT_EQ(again->state(), TextureState::bytes);
    EXPECT_TRUE(again->select_texture());
    EXPECT_EQ(requests.size(), asked + 1);
}

// When a screen goes, the pictures it drew leave once a frame has been drawn without them,
// without waiting out their hold beside the next screen's; one the next screen made ahead
// of its first draw, and one it draws, stay.
TEST_F(Textures, AGoneScreensPicturesGoAfterAFrameWithoutThemAndThoseMadeAheadStay) {
    for (const char* f : {"data/images/old.jpg", "data/images/ahead.jpg", "data/images/shown.jpg"}) files[f] = 1;
    std::weak_ptr<GraphicTexture> old = make_GraphicTexture("old");
    auto shown = make_GraphicTexture("shown");
    std::weak_ptr<GraphicTexture> ahead;
    {
        GraphicTexturePreloadHandle preload;
        ahead = make_GraphicTexture("ahead");
    }
    old.lock()->select_texture(), shown->select_texture();
    deliver();
    ASSERT_TRUE(old.lock()->select_texture() && shown->select_texture());
    const unsigned name = *old.lock()->handle();
    double now = 0.0;
    auto frame = [&](bool draw_old) {
        GraphicTexture_sweep(now += 0.02);
        if (draw_old) {
            ASSERT_TRUE(old.lock()->select_texture());
        }
        shown->select_texture();
    };
    for (int i = 0; i < 10; ++i) frame(true);
    GraphicTexture_screen_gone();
    frame(false);
    ASSERT_FALSE(old.expired()) << "went before a frame was drawn without it";
    frame(false);
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(rec().live_textures.count(name), 0u);
    EXPECT_FALSE(ahead.expired()) << "a picture made ahead of its first draw went with the screen";
    EXPECT_TRUE(shown->handle().has_value());
    // Without a screen gone, a picture undrawn for its frames waits out the seconds.
    std::weak_ptr<GraphicTexture> later = make_GraphicTexture("old");
    later.lock()->select_texture();
    deliver();
    ASSERT_TRUE(later.lock()->select_texture());
    for (int i = 0; i < 3 * GraphicTexture_hold_frames; ++i) frame(false);
    EXPECT_FALSE(later.expired());
}

// What the start-up preload loaded is there for the frames that first draw it: nobody need
// hold it, and however many frames and seconds pass first, it stays uploaded and is not read
// again. Drawn once, it is held as any drawn texture is.
TEST_F(Textures, APreloadedTextureStaysUntilItIsDrawn) {
    files["data/images/hud.jpg"] = 1;
    files["data/images/made.jpg"] = 1;
    std::weak_ptr<GraphicTexture> hud = make_GraphicTexture("hud");
    load_all_textures_handle();
    ASSERT_EQ(hud.lock()->state(), TextureState::uploaded);
    const unsigned name = *hud.lock()->handle();
    // Made before the first frame and never drawn: counted from the first frame, not from
    // the clock's 0, so a first frame late on the clock does not end its hold at once.
    std::weak_ptr<GraphicTexture> made = make_GraphicTexture("made");
    double now = 100.0;
    for (int i = 0; i <= GraphicTexture_hold_frames; ++i) GraphicTexture_sweep(now += 0.01);
    EXPECT_FALSE(made.expired()) << "a texture made before the first frame went in its first frames";
    for (int i = 0; i < 100; ++i) GraphicTexture_sweep(now += 1.0);
    EXPECT_TRUE(made.expired());
    ASSERT_FALSE(hud.expired()) << "the preload's texture went before it was drawn";
    EXPECT_EQ(rec().live_textures.count(name), 1u);
    const std::size_t reads = requests.size();
    EXPECT_TRUE(hud.lock()->select_texture());
    EXPECT_EQ(requests.size(), reads);
    EXPECT_EQ(GraphicTexture_load_counts().reads_again, 0);
    for (int i = 0; i <= GraphicTexture_hold_frames; ++i) GraphicTexture_sweep(now += GraphicTexture_hold_seconds);
    EXPECT_TRUE(hud.expired()) << "drawn once, nobody holding it, it stays for good";
    EXPECT_EQ(rec().live_textures.count(name), 0u);
    // Read again after it went, it counts as such, and as one the preload's copy of which
    // was drawn.
    auto again = make_GraphicTexture("hud");
    again->select_texture();
    EXPECT_EQ(GraphicTexture_load_counts().reads_again, 1);
    EXPECT_EQ(GraphicTexture_load_counts().reads_of_undrawn_preload, 0);
}

// Before a wave's first frame, every registered texture not uploaded yet is read and
// uploaded at once: one never asked for, one with bytes waiting, and one whose background
// read is still under way (its late bytes are then dropped). A failed one is not read again.
TEST_F(Textures, FinishingTheLoadsUploadsEveryTextureNotUploadedYet) {
    for (const char* n : {"fresh", "arrived", "reading"}) files[std::string("data/images/") + n + ".jpg"] = 1;
    auto fresh = make_GraphicTexture("fresh"), arrived = make_GraphicTexture("arrived"), reading = make_GraphicTexture("reading");
    auto missing = make_GraphicTexture("missing");
    arrived->select_texture(), missing->select_texture();
    deliver();
    reading->select_texture();
    ASSERT_EQ(arrived->state(), TextureState::bytes);
    ASSERT_EQ(reading->state(), TextureState::loading);
    ASSERT_EQ(missing->state(), TextureState::failed);
    const std::size_t reads = requests.size();
    GraphicTexture_finish_loads();
    for (const auto& t : {fresh, arrived, reading}) EXPECT_EQ(t->state(), TextureState::uploaded) << t->name();
    EXPECT_EQ(missing->state(), TextureState::failed);
    EXPECT_EQ(requests.size(), reads + 2);  // fresh and reading, at once
    const unsigned name = *reading->handle();
    deliver();  // the background read of `reading` ends late
    EXPECT_EQ(reading->state(), TextureState::uploaded);
    EXPECT_EQ(*reading->handle(), name);
    EXPECT_EQ(GraphicTexture_load_counts().uploads, 4);  // the place-holder, fresh, arrived, reading
}

TEST_F(Textures, AtlasCells) {
    auto t = make_GraphicTexture("atlas", {.div_x = 4, .div_y = 2});
    ASSERT_EQ(t->index_to_coords().size(), 8u);
    Rect cell5 = t->index_to_coords()[5];
    EXPECT_FLOAT_EQ(cell5.x0, 0.25f);
    EXPECT_FLOAT_EQ(cell5.x1, 0.5f);
    EXPECT_FLOAT_EQ(cell5.y0, 0.5f);
    EXPECT_FLOAT_EQ(cell5.y1, 1.0f);
}

TEST_F(Textures, LoadsThenUploadsOnTheNextSelection) {
    files["data/images/sky.jpg"] = 1;
    auto t = make_GraphicTexture("sky");
    EXPECT_EQ(t->state(), TextureState::none);
    EXPECT_FALSE(t->select_texture());
    EXPECT_EQ(t->state(), TextureState::loading);
    ASSERT_FALSE(chooser_calls.empty());
    EXPECT_EQ(chooser_calls.front(), "data/images/sky.jpg|data/images/sky.png");
    deliver();
    EXPECT_EQ(t->state(), TextureState::bytes);
    EXPECT_EQ(resets, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));  // sky and place-holder: start and arrival
    EXPECT_TRUE(t->select_texture());
    EXPECT_EQ(t->state(), TextureState::uploaded);
    ASSERT_TRUE(t->handle());
    EXPECT_EQ(rec().bound_texture, *t->handle());
    EXPECT_EQ(rec().texture_parameters[std::pair(*t->handle(), GLX_TEXTURE_MIN_FILTER)], int(GLX_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(rec().texture_parameters[std::pair(*t->handle(), GLX_TEXTURE_WRAP_S)], int(GLX_CLAMP));
    EXPECT_EQ(t->instance_index(), 0);
    EXPECT_EQ(requests.size(), 2u);  // sky and the place-holder, once each
}

// A texture dropped on another thread cannot touch the GL there: its name waits for the
// main thread's next selection, which deletes it.
TEST_F(Textures, ANameDroppedOffTheMainThreadIsDeletedByTheNextSelection) {
    files["data/images/sky.jpg"] = 1;
    files["data/images/sea.jpg"] = 1;
    auto dropped = std::make_shared<GraphicTexture>("sky", GraphicTextureOptions{});
    auto kept = make_GraphicTexture("sea");
    dropped->select_texture(), kept->select_texture();
    deliver();
    ASSERT_TRUE(dropped->select_texture() && kept->select_texture());
    const unsigned name = *dropped->handle();
    std::thread([t = std::move(dropped)]() mutable { t.reset(); }).join();
    EXPECT_EQ(rec().live_textures.count(name), 1u);
    EXPECT_TRUE(kept->select_texture());
    EXPECT_EQ(rec().live_textures.count(name), 0u);
    EXPECT_TRUE(kept->select_texture());  // nothing left to delete
    EXPECT_EQ(rec().count_calls("glxDeleteOneTexture"), 1);
}

// A texture asked to sample its nearest level is another texture of the same file, and
// is uploaded so.
TEST_F(Textures, NearestLevelSamplingIsItsOwnTextureAndUploadedSo) {
    files["data/images/spark.jpg"] = 1;
    auto blended = make_GraphicTexture("spark"), nearest = make_GraphicTexture("spark", {.nearest_level = true});
    EXPECT_NE(blended, nearest);
    EXPECT_EQ(make_GraphicTexture("spark", {.nearest_level = true}), nearest);
    blended->select_texture(), nearest->select_texture();
    deliver();
    ASSERT_TRUE(blended->select_texture() && nearest->select_texture());
    EXPECT_EQ(rec().texture_parameters[std::pair(*blended->handle(), GLX_TEXTURE_MIN_FILTER)], int(GLX_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(rec().texture_parameters[std::pair(*nearest->handle(), GLX_TEXTURE_MIN_FILTER)], int(GLX_LINEAR_MIPMAP_NEAREST));
}

TEST_F(Textures, MissingOrUndecodableFilesKeepThePlaceHolder) {
    auto ph = GraphicTexture_place_holder();
    ph->select_texture(false);
    deliver();
    ASSERT_TRUE(ph->select_texture(false));

    files["data/images/broken.jpg"] = -1;  // the decoder refuses it
    struct Case {
        const char* name;
    } cases[] = {{"missing"}, {"broken"}};
    for (auto c : cases) {
        requests.clear();
        auto t = make_GraphicTexture(c.name);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_FALSE(t->select_texture()) << c.name;
            deliver();
            EXPECT_EQ(rec().bound_texture, *ph->handle()) << c.name << " frame " << frame;
        }
        EXPECT_EQ(t->state(), TextureState::failed) << c.name;
        EXPECT_FALSE(t->handle()) << c.name;
        EXPECT_EQ(requests.size(), 1u) << c.name;
    }
    // Without the place-holder nothing of the failed texture is bound, and its name was freed.
    EXPECT_EQ(rec().live_textures.size(), 1u);
}

TEST_F(Textures, AnUploadWithoutWindowIsRetriedWithTheSameBytes) {
    files["data/images/late.jpg"] = 0;  // 0: no window yet
    auto t = make_GraphicTexture("late");
    t->select_texture();
    deliver();
    EXPECT_FALSE(t->select_texture());
    EXPECT_EQ(t->state(), TextureState::bytes);
    glx_install_image_loader([](const std::uint8_t*, int, int) { return 1; });
    EXPECT_TRUE(t->select_texture());
    EXPECT_EQ(requests.size(), 2u);  // never read again
}

TEST_F(Textures, PreloadInPriorityOrderAndFreeKeepingAProperty) {
    for (const char* n : {"c", "a", "b", "font"}) files[std::string("data/images/") + n + ".jpg"] = 1;
    auto c = make_GraphicTexture("c");
    auto a = make_GraphicTexture("a", {.priority = 1});
    auto b = make_GraphicTexture("b", {.priority = 2});
    auto font = make_GraphicTexture("font", {.properties = {{"resolution-threshold", 0.0}, {"keep"}}});
    load_all_textures_handle();
    EXPECT_EQ(requests, (std::vector<std::string>{"data/images/a.jpg", "data/images/b.jpg", "data/images/c.jpg",
                                                  "data/images/font.jpg"}));
    for (auto& t : {a, b, c, font}) EXPECT_EQ(t->state(), TextureState::uploaded) << t->name();
    EXPECT_EQ(resets.back(), 1.0);
    EXPECT_FALSE(GraphicTexture_is_out_of_memory());

    free_all_textures_handle("keep");
    for (auto& t : {a, b, c}) EXPECT_EQ(t->state(), TextureState::none) << t->name();
    EXPECT_EQ(font->state(), TextureState::uploaded);
    EXPECT_EQ(rec().live_textures.size(), 1u);
    // Freed before it was drawn, the preload's work was lost: its next read says so.
    EXPECT_FALSE(a->select_texture());
    EXPECT_EQ(GraphicTexture_load_counts().reads_of_undrawn_preload, 1);
    a->clean();
    free_all_textures_handle();
    EXPECT_EQ(font->state(), TextureState::none);
    EXPECT_TRUE(rec().live_textures.empty());
}

// While new textures load on creation, one made is read at once (blocking) or in the
// background, and holds no image until its first draw decodes it: a screen made under the one
// it replaces adds none of its images to that screen's until it is drawn.
TEST_F(Textures, PreloadHandleReadsNewTexturesAtOnceAndTheirFirstDrawUploadsThem) {
    files["data/images/late.jpg"] = 1;
    files["data/images/soon.jpg"] = 1;
    const GraphicTexturePreloadHandle preload;
    auto t = make_GraphicTexture("late", {.preload_blocking = true});
    auto soon = make_GraphicTexture("soon");
    EXPECT_EQ(t->state(), TextureState::bytes);
    EXPECT_EQ(soon->state(), TextureState::loading);
    EXPECT_TRUE(rec().live_textures.empty()) << "an image was uploaded before its first draw";
    const long reads = GraphicTexture_load_counts().reads;
    EXPECT_TRUE(t->select_texture());  // the first draw shows it, without another read
    EXPECT_EQ(t->state(), TextureState::uploaded);
    EXPECT_EQ(GraphicTexture_load_counts().reads, reads);
    auto u = make_GraphicTexture("unregistered", {.no_preload = true});
    EXPECT_EQ(u->state(), TextureState::none);
    for (auto& r : list_textures()) EXPECT_NE(r, u);
}

TEST_F(Textures, WithBlockingLoadsATextureAskedForIsShownInTheSameFrame) {
    files["data/images/scene.jpg"] = 1;
    files["data/images/later.jpg"] = 1;
    files["data/images/after.jpg"] = 1;
    files["data/images/inner.jpg"] = 1;
    {
        const GraphicTextureBlockingLoads blocking;
        // A texture that fails first makes the place-holder: that leaves the setting as it is.
        EXPECT_FALSE(make_GraphicTexture("missing")->select_texture());
        auto t = make_GraphicTexture("scene");
        EXPECT_TRUE(t->select_texture());  // no frames of place-holder while it arrives
        EXPECT_EQ(t->state(), TextureState::uploaded);
        GraphicTexture_set_preload_handle(true);
        EXPECT_EQ(make_GraphicTexture("later")->state(), TextureState::bytes);  // read as it is made
        GraphicTexture_set_preload_handle(false);
        // A holder inside another gives back the setting it found: still on.
        { const GraphicTextureBlockingLoads inner; }
        EXPECT_TRUE(make_GraphicTexture("inner")->select_texture());
    }
    auto u = make_GraphicTexture("after");
    EXPECT_FALSE(u->select_texture());
    EXPECT_EQ(u->state(), TextureState::loading);
}

TEST_F(Textures, OutOfMemoryWhenATextureIsNotResidentOrTheDebugValueSaysSo) {
    files["data/images/big.jpg"] = 1;
    auto t = make_GraphicTexture("big");
    load_all_textures_handle();
    EXPECT_FALSE(GraphicTexture_is_out_of_memory());
    rec().live_textures.erase(*t->handle());  // the recorder reports it not resident
    EXPECT_TRUE(GraphicTexture_is_out_of_memory());
    rec().live_textures.insert(*t->handle());
    debug_value_set(debug_switch::report_low_texture, Value(true));
    EXPECT_TRUE(GraphicTexture_is_out_of_memory());
    debug_value_set(debug_switch::report_low_texture, Value());
}

// The level is floor(log2(texels / pixels) + spare) + 1 in 0 .. 30, worked out without the
// logarithm: it must answer what the logarithm gives, most of all where the sum is whole
// or a rounding away from it.
TEST(SampledLevel, AnswersWhatTheLogarithmGivesAtTheStepsAndBetween) {
    auto by_log = [](double texels, double pixels, double spare) {
        if (!(texels > 0) || !(pixels > 0)) return 30;
        return int(std::clamp(std::floor(std::log2(texels / pixels) + spare) + 1, 0.0, 30.0));
    };
    std::vector<double> ratios = {1e-300, 5e-324, 1e300, 3.0, 0.7};
    for (int e = -12; e <= 40; ++e)
        for (double spare : {0.0, 0.15, 0.5, -0.25, 1.75}) {
            // Where log2(ratio) + spare is e, and the doubles on either side.
            const double step = std::exp2(double(e) - spare);
            for (double r : {step, std::nextafter(step, 0.0), std::nextafter(step, 1e308), 1.5 * step})
                ratios.push_back(r);
        }
    for (double spare : {0.0, 0.15, 0.5, -0.25, 1.75, 3.0})
        for (double r : ratios)
            for (double pixels : {1.0, 64.0, 0.03125})
                EXPECT_EQ(GraphicTexture::sampled_level(r * pixels, pixels, spare), by_log(r * pixels, pixels, spare))
                    << r << " " << pixels << " " << spare;
    EXPECT_EQ(GraphicTexture::sampled_level(64, 0), 30);
    EXPECT_EQ(GraphicTexture::sampled_level(0, 64), 30);
    EXPECT_EQ(GraphicTexture::sampled_level(64, std::nan("")), 30);
    EXPECT_EQ(GraphicTexture::sampled_level(1e300, 1e-300), 30);
}

TEST(TexturesUninitialised, FileNameFailsClearly) {
    reset_textures();
    GraphicTexture t("x", {});
    try {
        (void)t.compute_filename();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "GraphicTexture hasn't been initialized yet.");
    }
}

}  // namespace
