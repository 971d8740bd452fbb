// korvel-shapes: the shape compiler. At build time it turns the shape table into the two
// caches the game embeds (the display meshes and the compiled collision shapes, both in the
// serialized encoding); for developers it also draws a shape, writes its mesh file, or
// reports how each shape compiled.
//
//   korvel-shapes build [-v] TABLE MESHES.bin COMPILED.bin
//   korvel-shapes render [-t TABLE] NAME OUT.png|OUT.ppm [YAW PITCH]
//   korvel-shapes sheet [-t TABLE] OUT.png        (and lists which tile is which shape)
//   korvel-shapes obj [-t TABLE] NAME OUT.obj
//   korvel-shapes report [-t TABLE]
//
// KORVEL_SHAPES_DEBUG=1 makes the compiler list its split rounds and the cells it could only
// approximate.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builders.hpp"
#include "compiler.hpp"
#include "mesher.hpp"
#include "render.hpp"

using namespace korvel;
using namespace korvel::shapes;

namespace {

// The mesh and collision forms of one shape, with the statistics gathered on the way. Both
// statistics stay at their zero defaults for the torus pair, whose path through build() gathers
// none.
struct Built {
    ShapeMeshResource mesh;
    CompiledShapeAny compiled;
    MeshStats mesh_stats;
    CompileStats compile_stats;
};

Built build(const ShapeDefinition& def) {
    Built b;
    // The builder name alone picks the path: this one value gives the torus pair, which has no
    // voxel solid and becomes a union shape instead of a grid. Every other name goes on to
    // build_solid.
    if (def.builder == "Strange-Tubes") {
        auto tori = build_tori(def);
        b.mesh = mesh_tori(tori);
        b.compiled = compile_tori(tori, def.scale);
        return b;
    }
    VoxelSolid solid = build_solid(def);
    // Mesh and grid come from the same solid and border, so a change to either reaches both. Only
    // the grid takes the scale; the mesh is stored without it, which is why render_mesh is handed
    // def.scale separately.
    b.mesh = mesh_solid(solid, def.border, def.sub_divisions, &b.mesh_stats);
    b.compiled = compile_ng3d(solid, def.border, def.scale, &b.compile_stats);
    return b;
}

std::vector<ShapeDefinition> read_table(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the shape table " + path);
    std::stringstream s;
    s << in.rdbuf();
    return parse_shape_table(s.str(), path);
}

// Returns a reference into the table, so the table must outlive it; passing a temporary table
// would leave it dangling. With duplicate names the first entry wins.
const ShapeDefinition& find(const std::vector<ShapeDefinition>& table, const std::string& name) {
    for (const auto& d : table)
        if (d.name == name) return d;
    throw std::runtime_error("no shape named " + name);
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffer, so a full disk shows up here as well. A failed
    // open also ends in this throw, because the stream stays in its failed state.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string summary(const ShapeDefinition& d, const Built& b) {
    std::ostringstream o;
    o << d.name << ": mesh " << b.mesh.vertex_count() << " vertices, " << b.mesh.triangle_count() << " triangles";
    if (auto* g = std::get_if<CompiledShapeNG3D>(&b.compiled)) {
        const auto& s = b.compile_stats;
        o << "; grid " << s.breakpoints[0] << "x" << s.breakpoints[1] << "x" << s.breakpoints[2] << " breakpoints, " << s.cells
          << " cells, " << s.primitives << " primitives, bins " << g->inverted_axises[0].size() << "/" << g->inverted_axises[1].size() << "/"
          << g->inverted_axises[2].size() << ", " << s.split_rounds << " split rounds, " << s.approximated_cells << " approximated cells (worst " << s.worst_approximation << "), "
          << s.check_mismatches << "/" << s.check_samples << " check mismatches (worst " << s.worst_mismatch << ")";
    } else {
        o << "; union of two tori";
    }
    return o.str();
}

// Builds every shape of the table, on a few threads.
std::vector<Built> build_all(const std::vector<ShapeDefinition>& table) {
    // Both vectors get their full size before any thread starts and never grow, so each worker can
    // write its own slot without a lock.
    std::vector<Built> out(table.size());
    std::vector<std::string> errors(table.size());
    std::atomic<std::size_t> next{0};
    // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
    // worker. A machine with 16 threads gets 4.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < n; ++t)
        workers.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker, and a slow shape holds
            // up only the thread that took it. Each worker stops at its first index past the end.
            for (std::size_t i; (i = next++) < table.size();) {
                try {
                    out[i] = build(table[i]);
                } catch (const std::exception& e) {
                    // An exception leaving a thread function would terminate the program, so its
                    // text is kept for the calling thread to throw.
                    errors[i] = table[i].name + ": " + e.what();
                }
            }
        });
    // All workers must be joined before errors and out are read, and before these locals go out of
    // scope.
    for (auto& w : workers) w.join();
    // Scanning in table order reports the failing shape that comes first in the table, whichever
    // thread failed first; later errors are dropped.
    for (const auto& e : errors)
        if (!e.empty()) throw std::runtime_error(e);
    return out;
}

int usage() {
    std::cerr << "usage: korvel-shapes build [-v] TABLE MESHES.bin COMPILED.bin\n"
                 "       korvel-shapes render [-t TABLE] NAME OUT.png|OUT.ppm [YAW PITCH]\n"
                 "       korvel-shapes sheet [-t TABLE] OUT.png\n"
                 "       korvel-shapes obj [-t TABLE] NAME OUT.obj\n"
                 "       korvel-shapes report [-t TABLE]\n";
    return 2;
}

}  // namespace

// Exit codes are 0 for success, 1 for an exception and 2 for wrong usage.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::string command = args[0];
    args.erase(args.begin());
    bool verbose = false;
    std::string table_path = KORVEL_SHAPE_TABLE;
    // The index moves on only when nothing was erased, since erasing shifts the next argument into
    // place. With "-t T cube", both leading entries go at index 0 and "cube" is then looked at
    // there.
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "-v") {
            verbose = true;
            args.erase(args.begin() + long(i));
        } else if (args[i] == "-t" && i + 1 < args.size()) {
            table_path = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        } else {
            ++i;
        }
    }
    try {
        if (command == "build") {
            if (args.size() != 3) return usage();
            auto table = read_table(args[0]);
            auto built = build_all(table);
            DatumVector meshes, compiled;
            for (std::size_t i = 0; i < table.size(); ++i) {
                if (verbose) std::cout << summary(table[i], built[i]) << "\n";
                // Both lists are filled in table order, so entry i of either file belongs to shape
                // i.
                meshes.push_back(to_datum(built[i].mesh));
                compiled.push_back(Datum::vector({to_datum(built[i].compiled)}));
            }
            // Writing starts only after build_all has returned, so a shape that fails to build
            // leaves both output files untouched.
            write_bytes(args[1], object_to_u8vector(make_list(std::move(meshes))));
            write_bytes(args[2], object_to_u8vector(make_list(std::move(compiled))));
            return 0;
        }
        if (command == "render") {
            // Yaw and pitch come as a pair, so three arguments are refused.
            if (args.size() != 2 && args.size() != 4) return usage();
            auto table = read_table(table_path);
            const auto& def = find(table, args[0]);
            Built b = build(def);
            double yaw = args.size() == 4 ? std::stod(args[2]) : 0.7, pitch = args.size() == 4 ? std::stod(args[3]) : 0.5;
            Picture pic = render_mesh(b.mesh, def.scale, 512, 8.0, yaw, pitch);
            // The length test keeps the subtraction from wrapping on short names. The match is
            // case-sensitive, and any other ending gets PPM data.
            if (args[1].size() > 4 && args[1].substr(args[1].size() - 4) == ".png") write_png(pic, args[1]);
            else write_ppm(pic, args[1]);
            std::cout << summary(def, b) << "\n";
            return 0;
        }
        if (command == "sheet") {
            // Every shape side by side, in table order, read left to right.
            if (args.size() != 1) return usage();
            auto table = read_table(table_path);
            auto built = build_all(table);
            // Rounds the rows up: 15 shapes give (15 + 6) / 7 = 3 rows, 14 give 2.
            const int tile = 192, columns = 7, rows = int((table.size() + columns - 1) / columns);
            Picture sheet{tile * columns, tile * rows, std::vector<std::uint8_t>(std::size_t(tile) * columns * tile * rows * 3, 0)};
            for (std::size_t i = 0; i < table.size(); ++i) {
                Picture p = render_mesh(built[i].mesh, table[i].scale, tile, 8.0, 0.7, 0.5);
                // Shape 9 lands in column 2, row 1, so its tile starts at x = 384, y = 192.
                int x0 = int(i % columns) * tile, y0 = int(i / columns) * tile;
                // Copied line by line because a sheet line is seven tiles wide: 576 bytes are
                // copied per line, while sheet lines start 4032 bytes apart.
                for (int y = 0; y < tile; ++y)
                    std::copy_n(&p.rgb[std::size_t(y) * tile * 3], tile * 3, &sheet.rgb[(std::size_t(y0 + y) * sheet.width + x0) * 3]);
            }
            write_png(sheet, args[0]);
            // Which tile is which shape.
            for (std::size_t i = 0; i < table.size(); ++i) std::cout << "row " << i / columns + 1 << ", column " << i % columns + 1 << ": " << table[i].name << "\n";
            return 0;
        }
        if (command == "obj") {
            if (args.size() != 2) return usage();
            auto table = read_table(table_path);
            Built b = build(find(table, args[0]));
            std::ofstream out(args[1], std::ios::binary);
            out << mesh_to_obj_text(b.mesh);
            out.close();
            if (!out) throw std::runtime_error("cannot write " + args[1]);
            return 0;
        }
        if (command == "report") {
            if (!args.empty()) return usage();
            auto table = read_table(table_path);
            auto built = build_all(table);
            for (std::size_t i = 0; i < table.size(); ++i) std::cout << summary(table[i], built[i]) << "\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "korvel-shapes: " << e.what() << "\n";
        return 1;
    }
    // Reached only by an unknown command, as every branch above returns or throws.
    return usage();
}
