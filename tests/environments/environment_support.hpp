// What the environment tests share: the recording back end with a capture of the
// placements and scales the drawing asks for, and textures read from the built-in pack.
#pragma once

#include <string>
#include <vector>

#include "environments/environment.hpp"
#include "graphics/graphic_context.hpp"

namespace korvel::testing_env {

struct Placement {
    Quat q;
    Vec3 t;
};

// The recording back end, fresh, with glxPivotv4fv3f and glxScalef written down.
void record_drawing();
const std::vector<Placement>& placements();
const std::vector<Vec3>& scales();
void clear_captures();

// Textures load at once from the built-in pack; a name the pack lacks fails.
void install_pack_textures();

// A context with the game's layers and a camera at the origin.
GraphicContextOptions test_context_options();

}  // namespace korvel::testing_env
