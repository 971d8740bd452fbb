// The background behind a running game: the drawer the game's drawing calls every tick
// with the environment the world plays. It keeps one instance of that environment and
// makes a new one when the name changes or the environment time goes back (a new game
// mode starts its environment again at 0), so every start of a world draws fresh random
// values.
#pragma once

#include <string>
#include <string_view>

#include "environments/environment.hpp"
#include "game/core/draw_game.hpp"

namespace korvel {

class GameEnvironment {
public:
    void draw(GraphicContext& ctx, std::string_view name, double time, double alpha, const Pivot& background);
    // A drawer for DrawingEffects that draws through this object (which must outlive it).
    DrawingEffects::EnvironmentDrawer drawer();

    const KorvelEnvironment* instance() const { return instance_.get(); }
    int instances_made() const { return made_; }

private:
    std::string name_;
    double last_time_ = 0.0;
    KorvelEnvironmentPtr instance_;
    int made_ = 0;
};

}  // namespace korvel
