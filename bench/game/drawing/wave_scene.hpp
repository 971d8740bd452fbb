// A wave in play, to measure and to look at: a game mode of the catalogue started as the
// wave session starts it, ticked at a fixed step with a scripted mouse that sways the
// planet and holds quick drop now and then. With a graphic context the scene draws into it
// through the game's DrawingEffects; rendering the context is left to the caller.
//
// Written once for the drawing benchmarks and the developer picture, so both look at the
// same play.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/core/draw_game.hpp"
#include "game/core/world.hpp"

namespace korvel {

struct WaveSceneOptions {
    std::string mode = "Genesis_L0_1CubicBaseNormal";
    // Above 0: this many marbles of crowd_colours fall on the planet before the wave in
    // place of the mode's own drop, so the planet is as full as the game allows.
    int crowd = 0;
    std::string crowd_colours = "cmy";
    // Draw into this context (it must outlive the scene); none: a headless world.
    GraphicContext* context = nullptr;
    // Plays this background instead of the mode's own.
    std::optional<std::string> environment{};
    // The texture detail option the world reads (0.5 and below plays the plain sky box);
    // none: full detail.
    std::function<double()> texture_detail{};
};

// The heaviest stretch of the crowded wave (crowd 240 of "cmy"): the drop fills the planet
// for about 25 s, then the chains start, and they burn through the heaps so fast (a
// reaction pops its marbles in the tick it happens) that three seconds later the planet no
// longer holds 200. Frame benchmarks play the lead-in unmeasured and time the stretch.
inline constexpr int crowded_lead_in_frames = 25 * 60;
inline constexpr int crowded_measured_frames = 3 * 60;

class WaveScene {
public:
    // Throws korvel::Error when the catalogue has no such mode.
    explicit WaveScene(const WaveSceneOptions& options);
    ~WaveScene();
    WaveScene(const WaveScene&) = delete;
    WaveScene& operator=(const WaveScene&) = delete;

    // One frame of dt seconds: tick, then the drawing effects aged and queued.
    void frame(double dt = 1.0 / 60);
    // The scripted mouse and one tick of the world, which queues the planet, the marbles
    // and the arcs.
    void tick(double dt = 1.0 / 60);

    Korvel& world() { return *world_; }
    DrawingEffects* effects() { return effects_.get(); }
    int frames() const { return frames_; }
    bool is_game_over() const;
    std::size_t marble_count() const { return world_->Marble_.size(); }
    int ignited_count() const;

private:
    std::unique_ptr<GameMode> mode_;
    KorvelControl control_;
    ScriptedInput input_;
    KorvelR resources_;
    std::unique_ptr<DrawingEffects> effects_;
    double now_ = 0.0;
    int frames_ = 0;
    std::unique_ptr<Korvel> world_;
};

// Opens a window of the size to draw in: with `recording`, on the recording back end with
// a scripted window system (no GL, no display), else on the system's GL through SDL.
// Answers whether it opened; close_view() closes it and empties the drawing interface.
bool open_view(Vec2 size, bool recording);
void close_view();

// Makes the game's textures load at once from the built-in asset pack or, with a folder,
// from the generator's output below it (folder/data/images/...) where a file exists there,
// so new art can be looked at without rebuilding the pack. Call reset_textures() to undo.
void install_game_textures(const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace korvel
