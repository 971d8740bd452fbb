// Puzzle thumbnails for the puzzle grid: each puzzle shows its own set-up (read from the
// built-in set-ups' text) on a small cube planet, the marbles it sends and its number; each
// level shows its number in a ring of its marbles.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <string_view>

#include "art.hpp"
#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::embedded {
std::string_view catalogue_configurations();
}  // namespace korvel::embedded

namespace korvel::gen {
namespace {

// The colour theme of a puzzle level (0-9).
Rgba level_colour(int level) {
    static const Rgba colours[10] = {rgb(0.3f, 0.7f, 1.0f), rgb(0.8f, 0.4f, 1.0f), rgb(1.0f, 0.75f, 0.3f), rgb(0.35f, 1.0f, 0.6f),
                                     rgb(1.0f, 0.4f, 0.35f), rgb(0.4f, 0.45f, 1.0f), rgb(1.0f, 0.6f, 0.2f), rgb(0.9f, 0.9f, 1.0f),
                                     rgb(0.6f, 0.9f, 0.9f), rgb(1.0f, 0.5f, 0.8f)};
    return colours[std::clamp(level, 0, 9)];
}

void backdrop(Image& img, Rgba tint, std::uint32_t seed) {
    const float w = static_cast<float>(img.width());
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / w * 2 - 1;
        const float cloud = 0.5f + 0.5f * fbm2(u * 1.5f, v * 1.5f, seed, 4);
        const float vignette = 1.0f - 0.6f * std::min(1.0f, std::hypot(u, v));
        Rgba c = mix(rgb(0.01f, 0.015f, 0.04f), scale_rgb(tint, 0.28f), cloud * vignette);
        c.a = 1;
        img.set(x, y, c);
    });
}

struct Point {
    float x, y;
};

// An isometric cube: three faces (top, left, right) of n x n cells; answers the centre of
// the cell (i, j) of a face on screen.
struct Cube {
    float cx, cy, size;
    Point corner(float a, float b, float c) const {  // cube coordinates in [0, 1]
        return {cx + (a - b) * size * 0.866f, cy + (a + b) * size * 0.5f - c * size};
    }
    Point cell(int face, float i, float j, int n) const {
        const float a = (i + 0.5f) / n, b = (j + 0.5f) / n;
        if (face == 0) return corner(a, b, 1.0f);        // top
        if (face == 1) return corner(a, 1.0f, 1.0f - b);  // left: b = 1
        return corner(1.0f, a, 1.0f - b);             // right: a = 1
    }
};

void draw_cube(Image& img, const Cube& cube, Rgba tint, int n) {
    const Rgba faces[3] = {mix(tint, rgb(1, 1, 1), 0.35f), scale_rgb(tint, 0.62f), scale_rgb(tint, 0.38f)};
    auto quad = [&](Point p0, Point p1, Point p2, Point p3, Rgba c) {
        const std::vector<std::pair<float, float>> q{{p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
        fill(img, 0, 0, img.width(), img.height(), [&](float x, float y) { return sd_polygon(x, y, q); },
             [&](float, float) { return c; });
    };
    quad(cube.corner(0, 0, 1), cube.corner(1, 0, 1), cube.corner(1, 1, 1), cube.corner(0, 1, 1), faces[0]);
    quad(cube.corner(0, 1, 1), cube.corner(1, 1, 1), cube.corner(1, 1, 0), cube.corner(0, 1, 0), faces[1]);
    quad(cube.corner(1, 0, 1), cube.corner(1, 1, 1), cube.corner(1, 1, 0), cube.corner(1, 0, 0), faces[2]);
    // The grid of cells on every face.
    const Rgba line = rgb(1, 1, 1, 0.28f);
    for (int k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / n;
        auto seg = [&](Point a, Point b) { stroke_line(img, a.x, a.y, b.x, b.y, 1.0f, line); };
        seg(cube.corner(t, 0, 1), cube.corner(t, 1, 1));
        seg(cube.corner(0, t, 1), cube.corner(1, t, 1));
        seg(cube.corner(t, 1, 1), cube.corner(t, 1, 0));
        seg(cube.corner(0, 1, 1 - t), cube.corner(1, 1, 1 - t));
        seg(cube.corner(1, t, 1), cube.corner(1, t, 0));
        seg(cube.corner(1, 0, 1 - t), cube.corner(1, 1, 1 - t));
    }
}

std::u32string number_text(int n) {
    std::u32string text;
    for (char ch : std::to_string(n)) text += static_cast<char32_t>(ch);
    return text;
}

// What a thumbnail shows of a puzzle's set-up: its marbles where they lie and the wave.
struct Sketch {
    struct Placed {
        int kind = 0;
        float x = 0, y = 0, z = 0;
        bool is_frozen = false;
    };
    std::vector<Placed> marbles;
    std::vector<std::pair<int, bool>> wave;  // kind, comet
};

// Reads the puzzle's entry out of the set-ups' text (the form korvel-puzzles design
// writes); an entry that is missing gives an empty sketch.
Sketch sketch_of(std::string_view table, const std::string& name) {
    Sketch s;
    const std::string head = "(KorvelConfiguration name: '" + name;
    std::size_t at = table.find(head);
    while (at != std::string_view::npos && at + head.size() < table.size() && table[at + head.size()] != ' ' &&
           table[at + head.size()] != '\n')
        at = table.find(head, at + 1);
    if (at == std::string_view::npos) return s;
    const std::size_t end = table.find("(KorvelConfiguration name:", at + head.size());
    const std::string entry(table.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    static const std::regex marble(R"(\((stationary\?: #t )?type: (\d+) pos: \(([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\)\))");
    static const std::regex sent(R"(\(rank: \d+ type: (\d+) comet\?: (#t|#f))");
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), marble); it != std::sregex_iterator(); ++it)
        s.marbles.push_back({std::stoi((*it)[2]), std::stof((*it)[3]), std::stof((*it)[4]), std::stof((*it)[5]),
                             (*it)[1].matched});
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), sent); it != std::sregex_iterator(); ++it)
        s.wave.push_back({std::stoi((*it)[1]), (*it)[2] == "#t"});
    // Listed from the last to go down to the first.
    std::reverse(s.wave.begin(), s.wave.end());
    return s;
}

Image puzzle(const ImageRequest& r, const FontFiles& fonts, int number, const Sketch& sketch) {
    const float s = static_cast<float>(r.width);
    const int level = (number - 1) / 10;
    const Rgba tint = level_colour(level);
    Image img(r.width, r.height);
    backdrop(img, tint, hash_name(r.name));
    const Cube cube{s * 0.5f, s * 0.42f, s * 0.29f};
    // The planet seen from above its (+x, +y, +z) corner, as the puzzle cube: the marbles
    // of the three hidden faces show faintly through it, the others lie on it.
    float extent = 3.3f;
    for (const auto& m : sketch.marbles) extent = std::max({extent, std::abs(m.x), std::abs(m.y), std::abs(m.z)});
    const float radius = s * 0.29f / (2.0f * extent) * 0.95f;
    auto screen = [&](const Sketch::Placed& m) {
        return cube.corner(0.5f + 0.5f * m.x / extent, 0.5f + 0.5f * m.z / extent, 0.5f + 0.5f * m.y / extent);
    };
    std::vector<const Sketch::Placed*> order;
    for (const auto& m : sketch.marbles) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->x + a->y + a->z < b->x + b->y + b->z; });
    auto hidden = [&](const Sketch::Placed& m) { return std::max({m.x, m.y, m.z}) < 0.6f * extent; };
    Image behind(r.width, r.height);
    for (const auto* m : order)
        if (hidden(*m)) {
            const Point p = screen(*m);
            draw_marble_sprite(behind, p.x, p.y, radius * 0.8f, m->kind, m->is_frozen);
        }
    img.draw(behind, 0, 0, 0.45f, false);
    draw_cube(img, cube, scale_rgb(tint, 0.75f), 4);
    for (const auto* m : order)
        if (!hidden(*m)) {
            const Point p = screen(*m);
            draw_marble_sprite(img, p.x, p.y, radius, m->kind, m->is_frozen);
        }
    // The wave, first to go on the left.
    const float step = std::min(s * 0.075f, s * 0.62f / std::max<std::size_t>(1, sketch.wave.size()));
    for (std::size_t i = 0; i < sketch.wave.size(); ++i)
        draw_marble_sprite(img, s * 0.08f + step * (float(i) + 0.5f), s * 0.9f, step * 0.42f, sketch.wave[i].first,
                           sketch.wave[i].second);
    draw_title(img, fonts, TitleFont::sans_bold, number_text(number), s * 0.84f, s * 0.95f, s * 0.14f, rgb(1, 1, 1),
               mix(tint, rgb(1, 1, 1), 0.4f), rgb(0, 0, 0, 0.8f), s * 0.02f);
    return img;
}

Image level(const ImageRequest& r, const FontFiles& fonts, int index) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    const Rgba tint = level_colour(index);
    Image img(r.width, r.height);
    backdrop(img, tint, hash_name(r.name));
    Image ring(r.width, r.height);
    stroke_circle(ring, c, c, s * 0.4f, s * 0.012f, tint);
    stroke_circle(ring, c, c, s * 0.3f, s * 0.005f, with_alpha(tint, 0.7f));
    Image halo = ring;
    halo.blur(s * 0.02f);
    img.draw(halo, 0, 0, 1.0f, true);
    img.draw(ring, 0, 0, 1.0f, true);
    for (int m = 0; m < 10; ++m) {
        const float a = m * 2 * pi / 10;
        draw_marble_sprite(img, c + std::sin(a) * s * 0.4f, c - std::cos(a) * s * 0.4f, s * 0.045f, (m + index) % 7);
    }
    draw_title(img, fonts, TitleFont::serif_bold, number_text(index + 1), c, c + s * 0.1f, s * 0.3f, rgb(1, 1, 1),
               mix(tint, rgb(1, 1, 1), 0.3f), with_alpha(tint, 0.8f), s * 0.025f);
    return img;
}

}  // namespace

void register_vignettes(Recipes& recipes) {
    const FontFiles fonts = recipes.fonts();
    char name[64];
    const std::string_view table = embedded::catalogue_configurations();
    for (int i = 1; i <= assets::vignette_puzzles; ++i) {
        std::snprintf(name, sizeof name, "Enigma_Airborn_%02d", i);
        const Sketch sketch = sketch_of(table, name);
        std::snprintf(name, sizeof name, "vignettes/Enigma_Airborn_%02d.png", i);
        recipes.image(name, [fonts, i, sketch](const ImageRequest& r) { return puzzle(r, fonts, i, sketch); });
    }
    for (int i = 0; i < assets::vignette_levels; ++i) {
        std::snprintf(name, sizeof name, "vignettes/Enigma_L%d.png", i);
        recipes.image(name, [fonts, i](const ImageRequest& r) { return level(r, fonts, i); });
    }
}

}  // namespace korvel::gen
