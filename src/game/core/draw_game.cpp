#include "game/core/draw_game.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/render/glx.hpp"
#include "platform/window/binding.hpp"

namespace korvel {

namespace {

constexpr double marble_sprite_size = Korvel_MarbleDiameter * Korvel_MarbleDiameter_borderless_ratio;

// An atlas cell for a sprite in the 3D scene, whose y grows upwards: the image's first row
// (texture row 0) must land at the sprite's top.
Rect upright(Rect r) {
    std::swap(r.y0, r.y1);
    return r;
}

// The sprite's rectangle of a texture's atlas cell (clamped to the cells it has; the whole
// image when it has none), upright.
Rect sprite_cell(const GraphicTexture& texture, int cell) {
    const auto& cells = texture.index_to_coords();
    return upright(cells.empty() ? Rect{0, 0, 1, 1} : cells[std::size_t(std::clamp(cell, 0, int(cells.size()) - 1))]);
}

void decal_wrapper(const DrawProc& draw) {
    glxEnable(GLX_BLEND);
    glxEnable(GLX_DEPTH_TEST);
    glxEnable(GLX_TEXTURE_2D);
    Graphic::DecalMode();
    draw();
}

void additive_wrapper(const DrawProc& draw) {
    glxEnable(GLX_BLEND);
    glxEnable(GLX_DEPTH_TEST);
    glxEnable(GLX_TEXTURE_2D);
    Graphic::AdditiveMode();
    draw();
    Graphic::DecalMode();
}

// A light at the viewer, so the side of the planet facing the player is the lit one.
void with_camera_light(const DrawProc& draw) {
    glxPushMatrix();
    glxLoadIdentity();
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float diffuse[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    glxLightfv(GLX_LIGHT0, GLX_POSITION, position);
    glxLightfv(GLX_LIGHT0, GLX_DIFFUSE, diffuse);
    glxPopMatrix();
    glxEnable(GLX_LIGHTING);
    glxEnable(GLX_LIGHT0);
    draw();
    glxDisable(GLX_LIGHT0);
    glxDisable(GLX_LIGHTING);
}

void material(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    glxMaterialfv(GLX_FRONT_AND_BACK, GLX_AMBIENT_AND_DIFFUSE, c);
}

}  // namespace

GraphicContextOptions game_context_options(Vec2 size) {
    GraphicContextOptions o;
    o.size = size;
    o.camera = pivot_identity;
    o.fov_y = game_fov_y;
    o.near = game_near;
    o.far = game_far;
    o.nb_layers = KorvelNbLayers;
    o.sorted_layers = {KorvelMarbleLayer};
    for (int layer : {KorvelShapeLayer, KorvelMarbleLayer}) o.layers_stub.emplace_back(layer, decal_wrapper);
    for (int layer : {KorvelBetweenShapeMarbleLayer, KorvelMarbleEffectLayer, KorvelAboveMarbleLayer, KorvelMarbleTrajectoryLayer})
        o.layers_stub.emplace_back(layer, additive_wrapper);
    return o;
}

GraphicMeshResource sphere_mesh(int subdivisions) {
    // A latitude-longitude sphere: simple, and smooth enough at the sizes a planet is seen.
    const int rings = std::max(4, 4 * subdivisions), segments = 2 * rings;
    GraphicMeshResource r;
    for (int i = 0; i <= rings; ++i) {
        const double phi = PI * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const double theta = 2 * PI * j / segments;
            const float x = float(std::sin(phi) * std::cos(theta)), y = float(std::cos(phi)),
                        z = float(std::sin(phi) * std::sin(theta));
            r.vertices.insert(r.vertices.end(), {x, y, z, x, y, z});
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const auto a = std::uint16_t(i * (segments + 1) + j), b = std::uint16_t(a + segments + 1);
            r.triangles.insert(r.triangles.end(), {a, std::uint16_t(a + 1), b, std::uint16_t(a + 1), std::uint16_t(b + 1), b});
        }
    return r;
}

DrawingEffects::DrawingEffects(GraphicContext& context, const KorvelR& resources, Random random)
    : context_(context),
      resources_(resources),
      random_(random),
      lightning_(make_GraphicTexture("particlesElectricArc")),
      lightning_dot_(make_GraphicTexture("particlesElectricDot")) {}

Vec3 DrawingEffects::tinted(int kind) const {
    const Vec3 c = resources_.MarbleColor ? resources_.MarbleColor(kind) : Korvel_MarbleType_to_Color(kind);
    return lerp(c, Vec3{1, 1, 1}, 0.38);
}

void DrawingEffects::sprite(int layer, const GraphicTexturePtr& sheet, int cell, const Vec3& position, double size,
                            const Vec3& colour, double alpha, bool additive) {
    const GraphicTexturePtr& texture = sheet;
    if (!texture) return;
    const Rect rect = sprite_cell(*texture, cell);
    const Quat facing = camera_.Q;
    ++sprites_;
    context_.add_to_render(layer, position, [texture, rect, facing, position, size, colour, alpha, additive] {
        texture->select_texture();
        if (additive) Graphic::AdditiveMode();
        glxColor(colour, alpha);
        glxPushMatrix();
        glxPivot(Pivot{facing, position});
        Graphic::DrawSprite3D(size, size, rect);
        glxPopMatrix();
        if (additive) Graphic::DecalMode();
    });
}

void DrawingEffects::camera(const Pivot& camera_pivot) {
    camera_ = camera_pivot;
    context_.update({.camera = camera_pivot, .fov_y = game_fov_y, .near = game_near, .far = game_far});
}

void DrawingEffects::environment(std::string_view name, double time, double alpha, const Pivot& background) {
    if (environment_drawer_) environment_drawer_(context_, name, time, alpha, background);
}

void DrawingEffects::blur(double blend) { context_.draw_blur_effect(KorvelBluringLayer, blend, 1.01); }

void DrawingEffects::planet(const PlanetDrawing& p) {
    std::shared_ptr<GraphicMesh>* slot = nullptr;
    if (p.shape) {
        slot = &meshes_[p.shape];
        if (!*slot) {
            try {
                auto* shape = const_cast<ConcreteShape*>(p.shape);  // mesh() fills the shape's cache
                if (auto m = shape->mesh_resource(); m && m->vertex_count() > 0) *slot = std::make_shared<GraphicMesh>(*m);
            } catch (const Error&) {
                // An unreadable mesh file: the planet is drawn as the stand-in sphere below.
            }
        }
    }
    std::shared_ptr<GraphicMesh> mesh = slot && *slot ? *slot : nullptr;
    double scale = p.mesh_scale;
    if (!mesh) {
        if (!stand_in_) stand_in_ = std::make_shared<GraphicMesh>(sphere_mesh(6));
        mesh = stand_in_;
        scale *= 5.0;  // about the size of the game's planets
    }
    GraphicTexturePtr falloff = resources_.Falloff;
    const Pivot pivot = p.planet_pivot;
    context_.add_to_render(KorvelShapeLayer, pivot.T, [mesh, falloff, pivot, scale] {
        glxPushMatrix();
        glxPivot(pivot);
        glxDisable(GLX_TEXTURE_2D);
        glxWith_AmbientLightModel(Vec4{0.099, 0.099, 0.12, 1.0}, [&] {
            with_camera_light([&] {
                material(0.3f, 0.5f, 0.99f, 1.0f);
                glxColor(Vec3{0.3, 0.5, 0.99}, 1.0);
                mesh->Draw(scale);
            });
        });
        glxEnable(GLX_TEXTURE_2D);
        // The rim glow: the falloff image mapped by the view, added over the lit pass.
        if (falloff && falloff->select_texture(false)) {
            Graphic::AdditiveMode();
            glxColor(Vec3{0.5, 0.7, 1.0}, 0.4);
            glxWith_SphereMap([&] { mesh->Draw(scale); });
            Graphic::DecalMode();
        }
        glxPopMatrix();
    });
}

void DrawingEffects::marble(const MarbleDrawing& m) {
    last_mode_ = m.marble_mode;
    const bool frozen = m.is_frozen_solid || (m.is_comet && m.marble_mode == MarbleMode::ice);
    const GraphicTexturePtr& sheet = frozen ? resources_.MarbleFrozenTexture : resources_.MarbleTexture;
    const Vec3 colour = resources_.MarbleColor ? resources_.MarbleColor(m.kind) : Vec3{1, 1, 1};
    double alpha = m.alpha;
    if (m.marble_mode == MarbleMode::fire && !m.is_comet) alpha = m.ratio * m.alpha;
    const double size = marble_sprite_size * std::clamp(m.ratio, 0.0, 1.0);
    // The sheets hold one cell a kind; the colour tints the shading of the cell.
    sprite(KorvelMarbleLayer, sheet, m.kind, m.position, size, Vec3{1, 1, 1}, alpha, false);
    sprite(KorvelMarbleLayer, resources_.MarbleGlareTexture, m.kind, m.position + 0.01 * context_.camera_z, size,
           lerp(colour, Vec3{1, 1, 1}, 0.5), alpha, true);
    if (m.is_comet && m.id) comet_trail(m.id, m.position);
    if (m.is_ignited)
        sprite(KorvelAboveMarbleLayer, resources_.Flare, resources_.FlareIndex.value_or(0), m.position,
               size * (1.6 + 0.2 * std::min(m.surrounding_heat, 3.0)), tinted(m.kind), 0.6 * alpha, true);
}

void DrawingEffects::comet_trail(std::uintptr_t id, const Vec3& position) {
    auto [it, made] = trails_.try_emplace(id);
    Trail& t = it->second;
    t.head->position = position;
    t.head->alive = true;
    t.seen = true;
    if (!made) return;
    std::shared_ptr<Trail::Head> head = t.head;
    t.ribbon = std::make_unique<TrailParticle>(TrailParticleOptions{
        .texture = resources_.Trail,
        .layer = KorvelBetweenShapeMarbleLayer,
        .width = 0.85 * Korvel_MarbleDiameter,
        .f_pos = [head] { return head->position; },
        .f_color = [](double age) { return lerp(Vec3{1, 1, 1}, Vec3{0, 0, 1}, age); },
        .f_alpha = [](double age) { return 0.25 * (1.0 - age); },
        .f_alive = [head] { return head->alive; },
        .life_time = 1.5,
        .return_speed = 8.0,
    });
}

void DrawingEffects::aim_mark(const AimMarkDrawing& m) {
    const GraphicTexturePtr& sheet = resources_.MarbleMire;
    if (!sheet) return;
    const Rect rect = sprite_cell(*sheet, resources_.MarbleMireIndex.value_or(0));
    // Flat on the surface, lifted a little so that the planet does not hide it.
    const Pivot on_surface = pivot_align_to_normal(Pivot{quat_identity, m.position + 0.05 * m.normal}, m.normal);
    const Vec3 colour = resources_.MarbleColor ? resources_.MarbleColor(m.kind) : Vec3{1, 1, 1};
    const double size = m.size, alpha = 0.8 * m.alpha;
    ++sprites_;
    context_.add_to_render(KorvelMarbleLayer, m.position, [sheet, rect, on_surface, size, colour, alpha] {
        sheet->select_texture();
        glxColor(colour, alpha);
        glxPushMatrix();
        glxPivot(on_surface);
        Graphic::DrawSprite3D(size, size, rect);
        glxPopMatrix();
    });
}

void DrawingEffects::waiting_marble(const WaitingMarbleDrawing& m) {
    const double fade = std::clamp(1.0 - m.life_ratio, 0.0, 1.0);
    sprite(KorvelMarbleLayer, resources_.MarbleTexture, m.kind, m.position, marble_sprite_size, Vec3{1, 1, 1}, fade, false);
    sprite(KorvelAboveMarbleLayer, resources_.Flare, resources_.FlareIndex.value_or(0), m.position, 2.0 * marble_sprite_size,
           tinted(m.kind), 0.35 * fade, true);
}

void DrawingEffects::lightning_arc(const Vec3& from, const Vec3& to, int kind, double alpha) {
    if (arcs_used_ >= arcs_.size()) arcs_.emplace_back();
    LightningShape& shape = arcs_[arcs_used_++];
    // The planet is centred on the origin: the surface normal is the outward direction.
    auto up = [](const Vec3& p) { return length2(p) > 1e-12 ? normalize(p) : Vec3{0, 1, 0}; };
    const auto& points = shape.advance(last_dt_, from, to, up(from), up(to), up(0.5 * (from + to)), random_);
    const auto& widths = shape.widths();
    // A camera-facing strip: each point widened across the view direction.
    const Vec3 view = context_.camera_z;
    std::vector<float> v;
    v.reserve(points.size() * 10);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 along = points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0];
        Vec3 across = cross(along, view);
        across = length2(across) > 1e-12 ? (0.15 * widths[i]) * normalize(across) : Vec3{};
        const float u = float(i) / float(points.size() - 1);
        for (int s : {-1, 1}) {
            const Vec3 p = points[i] + double(s) * across;
            v.insert(v.end(), {float(p.x), float(p.y), float(p.z), u, s < 0 ? 0.0f : 1.0f});
        }
    }
    GraphicTexturePtr texture = lightning_;
    const Vec3 colour = tinted(kind);
    context_.add_to_render(KorvelMarbleEffectLayer, 0.5 * (from + to), [texture, v = std::move(v), colour, alpha] {
        if (texture) texture->select_texture();
        glxColor(colour, alpha);
        glxDrawArray(GLX_TRIANGLE_STRIP, GLX_BIT_POSITION | GLX_BIT_TEXTURE, v.data(), 5, int(v.size() / 5), nullptr, 0);
    });
    for (const Vec3& end : {points.front(), points.back()})
        sprite(KorvelMarbleEffectLayer, lightning_dot_, 0, end, 1.0, colour, alpha, true);
}

void DrawingEffects::popping_flare(int kind, std::function<Vec3()> position) {
    if (position) flare(kind, position(), false);
}

void DrawingEffects::flare(int kind, const Vec3& position, bool /*real_time*/) {
    // Every effect here ages with the frame time the host passes to update().
    const Vec3 dir = random_vector_inside_unit_sphere(random_);
    Spark s;
    s.position = position;
    s.velocity = (last_mode_ == MarbleMode::fire ? 1.67 : 0.7) * dir;
    s.colour = tinted(kind);
    s.life = random_interval(random_, 0.5, 1.0);
    s.size0 = 0.5 + 0.5 * random_.real();
    s.size1 = s.size0 * 1.4;
    s.drag = 0.5;
    s.alpha = 0.9;
    s.layer = KorvelMarbleLayer;
    particles_.push_back(s);
}

void DrawingEffects::explosion(int kind, const Vec3& position) {
    if (last_mode_ != MarbleMode::fire) return;  // plain marbles burst into nothing
    for (int i = 0; i < burst_particles; ++i) {
        Vec3 d;
        do d = random_vector_inside_unit_sphere(random_);
        while (length2(d) < 0.01);
        Spark s;
        s.position = position;
        s.velocity = 15.0 * normalize(d);
        s.colour = tinted(kind);
        s.life = random_interval(random_, 0.77, 1.68);
        s.drag = random_interval(random_, 1.5, 2.5);
        s.size0 = 1.0;
        s.size1 = 1.4;
        s.alpha = 1.0;
        s.layer = KorvelMarbleLayer;
        particles_.push_back(s);
    }
}

void DrawingEffects::update(double dt) {
    last_dt_ = dt;
    arcs_used_ = 0;
    sprites_ = 0;
    // Every spark is the same additive sprite: one array of camera-facing quads a layer,
    // drawn in one call after the layer's marbles (added light needs no depth order), where
    // a call each costs the GL driver more than all the rest of the frame.
    const GraphicTexturePtr& flare = resources_.Flare;
    const Rect rect = flare ? sprite_cell(*flare, resources_.FlareIndex.value_or(0)) : Rect{0, 0, 1, 1};
    const Vec3 right = transform(camera_.Q, Vec3{1, 0, 0}), up = transform(camera_.Q, Vec3{0, 1, 0});
    std::map<int, std::vector<float>> batches;
    std::erase_if(particles_, [&](Spark& s) {
        s.age += dt;
        if (s.age >= s.life) return true;
        s.velocity = std::exp(-s.drag * dt) * s.velocity;
        s.position = s.position + dt * s.velocity;
        const double t = s.age / s.life;
        const double half = 0.5 * (s.size0 + (s.size1 - s.size0) * t);
        const float c = glx_color_slot(glxMakeColor4f(s.colour.x, s.colour.y, s.colour.z, float(s.alpha * (1.0 - t))));
        const Vec3 a = s.position - half * right - half * up, b = s.position - half * right + half * up,
                   d = s.position + half * right + half * up, e = s.position + half * right - half * up;
        // Two triangles, textured as a sprite is.
        batches[s.layer].insert(batches[s.layer].end(),
                                {a.x, a.y, a.z, c, rect.x0, rect.y0, b.x, b.y, b.z, c, rect.x0, rect.y1,
                                 d.x, d.y, d.z, c, rect.x1, rect.y1, a.x, a.y, a.z, c, rect.x0, rect.y0,
                                 d.x, d.y, d.z, c, rect.x1, rect.y1, e.x, e.y, e.z, c, rect.x1, rect.y0});
        ++sprites_;
        return false;
    });
    if (flare)
        for (auto& [layer, v] : batches)
            context_.add_to_render(layer, context_.camera.T, [flare, v = std::move(v)] {
                flare->select_texture();
                Graphic::AdditiveMode();
                glxColor4fSet(1, 1, 1, 1);
                glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE, v.data(), 6,
                             int(v.size() / 6), nullptr, 0);
                Graphic::DecalMode();
            });
    // A comet not reported since the last update has gone: its trail retracts.
    for (auto it = trails_.begin(); it != trails_.end();) {
        Trail& t = it->second;
        t.head->alive = t.seen;
        t.seen = false;
        (*t.ribbon)(context_, dt);
        it = t.ribbon->is_finished() ? trails_.erase(it) : std::next(it);
    }
}

}  // namespace korvel
