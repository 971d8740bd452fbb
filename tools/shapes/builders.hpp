// The shape builders named by the recipes of the shape table. Each turns its named
// arguments into a box solid in model units, centred on the origin.
#pragma once

#include "physics/dynamics/shape_records.hpp"
#include "solid.hpp"

namespace korvel::shapes {

// Throws std::runtime_error for an unknown builder or a missing or malformed argument.
VoxelSolid build_solid(const ShapeDefinition& def);

// The two linked rings of the torus builder, in model units.
struct TorusPair {
    double ring_radius = 2;   // distance of the tube's centre line from the ring's centre
    double tube_radius = 1;   // the drawn tube
    double offset = 1;        // the rings are centred at (-offset, 0, 0) and (offset, 0, 0)
};
TorusPair build_tori(const ShapeDefinition& def);

}  // namespace korvel::shapes
