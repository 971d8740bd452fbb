// The ball world's scenes on the game's own planets: the shape a game falls back to
// (CubicBase) and the NG3D shape with the largest grid.
#include <variant>

#include "physics/dynamics/shapes.hpp"
#include "planet_benchmarks.hpp"

namespace {

const korvel::ConcreteShape& largest_grid() {
    const korvel::ConcreteShape* best = nullptr;
    std::size_t cells = 0;
    for (const auto& s : korvel::korvel_shapes().shapes())
        if (auto* g = std::get_if<korvel::CompiledShapeNG3D>(s.compiled_shape(0)); g && g->grid.size() > cells) {
            cells = g->grid.size();
            best = &s;
        }
    return *best;
}

korvel::CompiledShapeArgs args_of(const korvel::ConcreteShape& s) {
    return korvel::to_shape_args(std::get<korvel::CompiledShapeNG3D>(*s.compiled_shape(0)));
}

// Registered before main, like the benchmarks declared with the library's macros.
const bool registered = [] {
    const korvel::ConcreteShape& base = *korvel::korvel_shapes().find(korvel::Korvel_DefaultShapeName);
    const korvel::ConcreteShape& largest = largest_grid();
    korvel::bench::register_planet_benchmarks(base.name, [&base] { return args_of(base); });
    korvel::bench::register_planet_benchmarks(largest.name, [&largest] { return args_of(largest); });
    return true;
}();

}  // namespace
