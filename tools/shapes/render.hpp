// A small software renderer for looking at a shape without a window: a z-buffered,
// Gouraud-lit picture of the mesh seen from above one corner, written as PNG or PPM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/dynamics/shape_records.hpp"

namespace korvel::shapes {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The mesh drawn at the given scale, framed so that a shape of radius `frame` fills most
// of the picture. `yaw` and `pitch` (radians) turn the view around the shape.
Picture render_mesh(const ShapeMeshResource& mesh, double scale, int size = 512, double frame = 8.0, double yaw = 0.7,
                    double pitch = 0.5);
// Throw std::runtime_error when the file cannot be written.
void write_ppm(const Picture& p, const std::string& path);
void write_png(const Picture& p, const std::string& path);

}  // namespace korvel::shapes
