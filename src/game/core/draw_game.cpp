#include "game/core/draw_game.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/render/glx.hpp"
#include "platform/render/sphere_map_scale.hpp"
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

// A part of a cell (texture coordinates, lowest first) in the order of the cell's own
// corners (`cell` may run either way), and where the part's edges sit across the sprite,
// from -1 to 1.
void oriented_part(const Rect& c, const Rect& part, Rect& shown, Rect& across) {
    shown = Rect{c.x0 <= c.x1 ? part.x0 : part.x1, c.y0 <= c.y1 ? part.y0 : part.y1, c.x0 <= c.x1 ? part.x1 : part.x0,
                 c.y0 <= c.y1 ? part.y1 : part.y0};
    auto edge = [](float at, float from, float to) { return at == from ? -1.0f : at == to ? 1.0f : 2.0f * (at - from) / (to - from) - 1.0f; };
    across = Rect{edge(shown.x0, c.x0, c.x1), edge(shown.y0, c.y0, c.y1), edge(shown.x1, c.x0, c.x1), edge(shown.y1, c.y0, c.y1)};
}

// The flares' curves of their life ratio, made once: a burning marble's flare flashes (the
// "kwzsokgecba" curves peak at a fifth of its life and decay) and fades, and slows harder
// as it ages; the glow of a waiting marble rises, flickers, holds and falls, puffing out
// and settling back as it does.
struct FlareCurves {
    const CurveT fire_alpha{0.0, 1.0, 0.3, 0.0, "az"};
    const CurveT fire_speed_step{0.0, 1.0, 0.99, 0.9, "az"};  // per 1/60 s of flight
    const CurveT fire_size{0.0, 1.0, 0.0, 2.0, "kwzsokgecba"};
    const CurveT comet_fire_size{0.0, 1.0, 0.2, 2.0, "kwzsokgecba"};
    const CurveT eternal_fire_size{0.0, 1.0, 0.2, 1.4, "kwzsokgecba"};
    const CurveT waiting_envelope{0.0, 1.0, 0.0, 1.0, "azjzza"};
    const CurveT waiting_size{0.0, 1.0, 0.2, 1.7, "azzzzwwga"};
    const CurveT waiting_alpha{0.0, 1.0, 0.5, 0.0, "az"};
    const CurveT waiting_speed{0.0, 1.0, 0.0, 1.3, "kwzsokgecba"};
};
const FlareCurves flare_curves;

constexpr double spark_step = 1.0 / 60;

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

// The planet's light sits with the viewer, a little up and to the left, so the side facing
// the player is lit, the far lower right falls into shade, and the shading turns with the
// camera rather than with the planet.
void with_camera_light(const DrawProc& draw) {
    glxPushMatrix();
    glxLoadIdentity();
    const float position[4] = {-0.45f, 0.55f, 1.0f, 0.0f};
    const float diffuse[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    glxLightfv(GLX_LIGHT0, GLX_POSITION, position);
    glxLightfv(GLX_LIGHT0, GLX_DIFFUSE, diffuse);
    glxPopMatrix();
    glxEnable(GLX_LIGHT0);
    draw();
    glxDisable(GLX_LIGHT0);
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
    for (int layer : {KorvelBetweenShapeMarbleLayer, KorvelMarbleEffectLayer}) o.layers_stub.emplace_back(layer, additive_wrapper);
    // The background, the glows of the waiting marbles, their trails and the interface lie
    // over the planet and the marbles: nothing of the game's depth cuts them.
    o.over_depth_layers = {KorvelEnvironmentLayer, KorvelAboveMarbleLayer, KorvelBackgroundLayer, KorvelMainMenuLayer,
                           KorvelTopLayer};
    // The depth-tested 3D layers: their additive glows may follow their sprites.
    o.additive_last_layers = {KorvelBetweenShapeMarbleLayer, KorvelMarbleLayer, KorvelMarbleEffectLayer};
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
      lightning_dot_(make_GraphicTexture("particlesElectricDot")) {
    batch_->flare = resources_.Flare;
    batch_->flare_cell = resources_.FlareIndex.value_or(0);
    // Sparks drawn before the first update take their cell from here.
    if (resources_.Flare) batch_->cell = sprite_cell(*resources_.Flare, batch_->flare_cell);
    // The sheets every wave draws from the start: what of them shows is worked out with
    // their load, not in the first frame that draws them.
    for (const GraphicTexturePtr* sheet : {&resources_.MarbleTexture, &resources_.MarbleFrozenTexture, &resources_.MarbleTextureCB,
                                           &resources_.MarbleFrozenTextureCB, &resources_.MarbleGlareTexture, &resources_.Flare})
        if (*sheet) (*sheet)->prepare_visible_parts();
}

Vec3 DrawingEffects::tinted(int kind) const {
    const Vec3 c = resources_.MarbleColor ? resources_.MarbleColor(kind) : Korvel_MarbleType_to_Color(kind);
    return lerp(c, Vec3{1, 1, 1}, 0.38);
}

void DrawingEffects::sprite(int layer, const GraphicTexturePtr& sheet, int cell, const Vec3& position, double size,
                            const Vec3& colour, double alpha, bool additive, std::optional<Quat> turned) {
    const GraphicTexturePtr& texture = sheet;
    if (!texture) return;
    const Rect rect = sprite_cell(*texture, cell);
    // A sprite is drawn as the part of its cell that can change the picture: for an
    // additive one, the texels that add something at its alpha; for a blended one, those
    // of alpha above 0 (the alpha test drops the others, depth and all).
    const Rect shown = texture->visible_part(cell, {.least = additive ? GraphicTexture::least_shown(alpha) : 1,
                                                    .coarsest_level = sampled_level(*texture, cell, position, size),
                                                    .additive = additive});
    if (!(shown.x0 < shown.x1)) return;  // a cell with nothing to show
    ++sprites_;
    if (sprite_draws_reset_ != context_.reset_count()) {
        sprite_draws_.clear();
        sprite_draws_reset_ = context_.reset_count();
    }
    const std::size_t k = sprite_draws_.size();
    sprite_draws_.push_back({texture, rect, shown, turned.value_or(camera_.Q), position, size, colour, alpha, additive});
    context_.add_to_render(layer, position, [this, k] {
        const SpriteDraw& d = sprite_draws_[k];
        // Blending is the sprite's own: a layer drawn over the depth sets none.
        glxEnable(GLX_BLEND);
        d.texture->select_texture();
        if (d.additive) Graphic::AdditiveMode();
        glxColor(d.colour, d.alpha);
        glxPushMatrix();
        glxPivot(Pivot{d.facing, d.position});
        Graphic::DrawSprite3D_Part(d.size, d.size, d.rect, d.shown);
        glxPopMatrix();
        if (d.additive) Graphic::DecalMode();
    });
}

int DrawingEffects::sampled_level(const GraphicTexture& texture, int cell, const Vec3& position, double size) const {
    return GraphicTexture::sampled_level(texture.cell_texels(cell), batch_->pixels_across(position, size));
}

void DrawingEffects::camera(const Pivot& camera_pivot) {
    camera_ = camera_pivot;
    // The option is read each frame, so that turning the aid on or off shows at once.
    colour_blind_ = resources_.ColorBlind();
    // This tick's particles face this camera.
    batch_->right = transform(camera_.Q, Vec3{1, 0, 0});
    batch_->up = transform(camera_.Q, Vec3{0, 1, 0});
    context_.update({.camera = camera_pivot, .fov_y = game_fov_y, .near = game_near, .far = game_far});
    batch_->eye = camera_.T;
    batch_->ahead = -1.0 * context_.camera_z;
    batch_->pixels_per_unit = context_.effective_size.y / (2 * std::tan(context_.fov_y * DEGREE / 2));
}

void DrawingEffects::environment(std::string_view name, double time, double alpha, const Pivot& background) {
    if (environment_drawer_) environment_drawer_(context_, name, time, alpha, background);
}

void DrawingEffects::blur(double blend) { context_.draw_blur_effect(KorvelBluringLayer, blend, 1.01); }

void draw_planet_passes(const DrawProc& draw_mesh, const std::function<bool()>& select_shading,
                        const std::function<bool()>& select_rim) {
    // First the lit solid: the camera light over a dim ambient, the planet's blue
    // darkened toward the silhouette by the black fall-off, read by the view.
    const bool shaded = select_shading();
    if (!shaded) glxDisable(GLX_TEXTURE_2D);
    // Where the back end's sphere map modulates twice over, the colours it modulates are
    // halved, so that every back end shows the same planet from the same art.
    const float through_map = 1.0f / glx_sphere_map_color_scale();
    const float k = shaded ? through_map : 1.0f;
    glxColor(Vec3{1.0, 1.0, 1.0}, 1.0);
    glxWith_AmbientLightModel(Vec4{0.099, 0.099, 0.099, 1.0}, [&] {
        with_camera_light([&] {
            material(0.3f * k, 0.5f * k, 0.99f * k, 1.0f);
            if (shaded)
                glxWith_SphereMap(draw_mesh);
            else
                draw_mesh();
        });
    });
    glxEnable(GLX_TEXTURE_2D);
    // Then the rim: the fall-off's glow at grazing angles, added over the solid at half
    // strength. The mesh has no colour of its own and a device draws an unlit one
    // without it in plain white, so the rim takes its colour from the light: the full
    // ambient light on a material of that colour, and no other light.
    if (select_rim()) {
        Graphic::AdditiveMode();
        glxWith_AmbientLightModel(Vec4{1.0, 1.0, 1.0, 1.0}, [&] {
            material(through_map, through_map, through_map, 0.5f);
            glxWith_SphereMap(draw_mesh);
        });
        Graphic::DecalMode();
    }
}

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
    GraphicTexturePtr falloff = resources_.Falloff, falloff_black = resources_.Falloff_black;
    const Pivot pivot = p.planet_pivot;
    context_.add_to_render(KorvelShapeLayer, pivot.T, [mesh, falloff, falloff_black, pivot, scale] {
        glxPushMatrix();
        glxPivot(pivot);
        // The planet is a closed solid wound counter-clockwise from outside: its far side
        // lies behind its near side, so only the faces toward the viewer are drawn (the
        // driver sets up half the triangles, and the rim adds no glow through the far side
        // along the silhouette).
        glxEnable(GLX_CULL_FACE);
        // The mesh is drawn scaled: its normals must be made unit again for the light.
        glxEnable(GLX_NORMALIZE);
        draw_planet_passes([&] { mesh->Draw(scale); }, [&] { return falloff_black && falloff_black->select_texture(false); },
                           [&] { return falloff && falloff->select_texture(false); });
        glxDisable(GLX_NORMALIZE);
        glxDisable(GLX_CULL_FACE);
        glxPopMatrix();
    });
}

void DrawingEffects::marble(const MarbleDrawing& m) {
    const bool frozen = m.is_frozen_solid || (m.is_comet && m.marble_mode == MarbleMode::ice);
    const GraphicTexturePtr& sheet = resources_.MarbleSheet(frozen, colour_blind_);
    const Vec3 colour = resources_.MarbleColor ? resources_.MarbleColor(m.kind) : Vec3{1, 1, 1};
    double alpha = m.alpha;
    if (m.marble_mode == MarbleMode::fire && !m.is_comet) alpha = m.ratio * m.alpha;
    const double size = marble_sprite_size * std::clamp(m.ratio, 0.0, 1.0);
    // A marble rolling across the screen turns its sprite with its motion; at rest (0.01
    // or less on the screen) it stands upright.
    std::optional<Quat> facing;
    if (m.id) {
        auto [it, fresh] = marbles_seen_.try_emplace(m.id, Seen{m.position});
        const Vec3 d = m.position - it->second.position;
        it->second = {m.position, true};
        // The camera's right and up, as the sparks of this tick have them.
        const double dx = dot(d, batch_->right), dy = dot(d, batch_->up);
        if (!fresh && std::hypot(dx, dy) > 0.01)
            facing = camera_.Q * quat_rotation((-45.0 - std::atan2(dy, dx) * RADIAN) * DEGREE, 0.0, 0.0, 1.0);
    }
    // The sheets hold one cell a kind; the colour tints the shading of the cell.
    sprite(KorvelMarbleLayer, sheet, m.kind, m.position, size, Vec3{1, 1, 1}, alpha, false, facing);
    sprite(KorvelMarbleLayer, resources_.MarbleGlareTexture, m.kind, m.position + 0.01 * context_.camera_z, size,
           lerp(colour, Vec3{1, 1, 1}, 0.5), alpha, true);
    // A burning marble shows by its flares, drawn with the marbles and hidden as they are.
}

GameEffects::EffectDraw DrawingEffects::trail(std::shared_ptr<const TrailHead> head) {
    if (!head) return {};
    GraphicContext* context = &context_;
    TrailParticleOptions options{
        .texture = resources_.Trail,
        .layer = KorvelBetweenShapeMarbleLayer,
        .width = 0.85 * Korvel_MarbleDiameter,
        .f_pos = [head] { return head->position; },
        .f_color = [](double age) { return lerp(Vec3{1, 1, 1}, Vec3{0, 0, 1}, age); },
        .f_alpha = [](double age) { return 0.25 * (1.0 - age); },
        .f_alive = [head] { return head->is_active && !head->is_gone; },
        .life_time = 1.5,
        .return_speed = 8.0,
    };
    // Drawn each tick by the game time since the last; over once the marble has gone and
    // the ribbon has retracted. Most marbles that carry a trail never show it: the ribbon
    // is made the first time its rule holds.
    return [options = std::move(options), ribbon = std::shared_ptr<TrailParticle>(), head, context,
            drawn_at = 0.0](double age) mutable {
        const double dt = age - std::exchange(drawn_at, age);
        if (!ribbon) {
            if (!(head->is_active && !head->is_gone)) return !head->is_gone;
            ribbon = std::make_shared<TrailParticle>(options);
        }
        (*ribbon)(*context, dt);
        return !(head->is_gone && ribbon->is_finished());
    };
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
    if (focus_trail && m.id) {
        Trace& t = waiting_traces_[m.id];
        t.seen = true;
        t.places.insert(t.places.begin(), m.position);
        if (t.places.size() > focus_trail_length) t.places.pop_back();
        // Sprites between its last places, fainter and smaller the older, so a marble
        // moving in toward its launch draws the eye along its way.
        for (std::size_t i = 1; i < t.places.size(); ++i) {
            if (length2(t.places[i] - t.places[i - 1]) < 1e-6) continue;
            for (int k = 0; k < 2; ++k) {
                const double u = (double(i) - 0.5 * k) / double(focus_trail_length);
                const Vec3 p = lerp(t.places[i - 1], t.places[i], 0.5 * k + 0.5);
                sprite(KorvelMarbleTrajectoryLayer, resources_.Flare, resources_.FlareIndex.value_or(0), p,
                       marble_sprite_size * (1.0 - 0.5 * u), tinted(m.kind), 0.4 * fade * (1.0 - u), true);
            }
        }
    }
    sprite(KorvelMarbleLayer, resources_.MarbleSheet(false, colour_blind_), m.kind, m.position, marble_sprite_size, Vec3{1, 1, 1},
           fade, false);
    sprite(KorvelAboveMarbleLayer, resources_.Flare, resources_.FlareIndex.value_or(0), m.position, 2.0 * marble_sprite_size,
           tinted(m.kind), 0.35 * fade, true);
}

void DrawingEffects::lightning(const LightningDrawing& arc) {
    Arc& a = arcs_[arc.arc];
    a.seen = true;
    LightningShape& shape = a.shape;
    const Vec3 &from = arc.from, &to = arc.to;
    const int kind = arc.kind;
    const double alpha = arc.alpha;
    const auto& points = shape.advance(step_, from, to, arc.normal_from, arc.normal_to, arc.normal_mid, random_);
    const auto& widths = shape.widths();
    // A camera-facing strip: each point widened across the view direction.
    const Vec3 view = context_.camera_z;
    std::vector<float> v;
    v.reserve(points.size() * 10);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 along = points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0];
        Vec3 across = cross(along, view);
        across = length2(across) > 1e-12 ? (0.5 * widths[i]) * normalize(across) : Vec3{};
        const float u = float(i) / float(points.size() - 1);
        for (int s : {-1, 1}) {
            const Vec3 p = points[i] + double(s) * across;
            v.insert(v.end(), {float(p.x), float(p.y), float(p.z), u, s < 0 ? 0.0f : 1.0f});
        }
    }
    GraphicTexturePtr texture = lightning_;
    // Nearly white-hot, with a touch of the kind's colour.
    const Vec3 colour = lerp(tinted(kind), Vec3{1, 1, 1}, 0.5);
    context_.add_to_render(KorvelMarbleEffectLayer, 0.5 * (from + to), [texture, v = std::move(v), colour, alpha] {
        if (texture) texture->select_texture();
        // Light, never shade: whatever ran before in the layer, the strip adds.
        Graphic::AdditiveMode();
        glxColor(colour, alpha);
        glxDrawArray(GLX_TRIANGLE_STRIP, GLX_BIT_POSITION | GLX_BIT_TEXTURE, v.data(), 5, int(v.size() / 5), nullptr, 0);
        Graphic::DecalMode();
    });
    for (const Vec3& end : {points.front(), points.back()})
        sprite(KorvelMarbleEffectLayer, lightning_dot_, 0, end, 1.0, colour, alpha, true);
}

double DrawingEffects::Batch::pixels_across(const Vec3& position, double size) const {
    const double ahead_by = dot(position - eye, ahead);
    return ahead_by > 0 ? size * pixels_per_unit / ahead_by : 1e9;  // behind the eye: as if huge
}

void DrawingEffects::fly(Spark& s, double age) {
    Spark::Curves& c = s.curves;
    if (!c.speed && !c.drift) return;
    while (c.age + spark_step <= age) {
        const double t = std::clamp(c.age / s.life, 0.0, 1.0);
        if (c.drift) c.speed_now = (*c.drift)(t);
        c.flown += spark_step * c.speed_now;
        if (c.speed) c.speed_now *= (*c.speed)(t);
        c.age += spark_step;
    }
}

void DrawingEffects::Batch::add(const Spark& s, double age) {
    const Spark::Curves& along = s.curves;
    double travel = 0.0;
    if (along.speed || along.drift)
        travel = along.flown + std::max(0.0, age - along.age) * along.speed_now;
    else  // slowed by its drag: v(t) = v0 e^(-k t), so it has gone v0 (1 - e^(-k t)) / k.
        travel = s.drag > 1e-9 ? (1.0 - std::exp(-s.drag * age)) / s.drag : age;
    const Vec3 p = s.position + travel * s.velocity;
    const double t = std::clamp(age / s.life, 0.0, 1.0);
    const double half = 0.5 * (along.size ? s.size0 * (*along.size)(t) : s.size0 + (s.size1 - s.size0) * t);
    double alpha = along.alpha ? s.alpha * (*along.alpha)(t) : s.alpha * (1.0 - t);
    if (along.envelope) alpha *= (*along.envelope)(t);
    if (!(half > 0.0) || !(alpha > 0.0)) return;
    // Only the part of the flare that adds something at this alpha and size is drawn.
    Rect r = cell, across{-1, -1, 1, 1};
    if (flare) {
        if (!parts_kept || flare->parts_version() != parts_version || !(cell == parts_cell)) {
            for (Part& q : parts) q.known = false;
            parts_version = flare->parts_version();
            parts_cell = cell;
            flare_texels = flare->cell_texels(flare_cell);
            parts_kept = true;
        }
        const double pixels = pixels_across(p, 2 * half);
        // A spark faces the camera unturned: the driver's ratio of texels to pixels is the
        // one worked out here, but for its rounding.
        const int level = GraphicTexture::sampled_level(flare_texels, pixels, 0.15);
        const int least = GraphicTexture::least_shown(alpha);
        Part& q = parts[std::size_t(GraphicTexture::shown_tier(least) * nb_levels + level)];
        if (!q.known) {
            const Rect part = flare->visible_part(flare_cell, {.least = least, .coarsest_level = level, .additive = true});
            q.known = true;
            q.empty = !(part.x0 < part.x1);
            if (!q.empty) oriented_part(cell, part, q.shown, q.across);
        }
        if (q.empty) return;
        r = q.shown, across = q.across;
    }
    ++pending;
    // A layer the context does not have is never drawn: such a spark is counted, not kept.
    if (s.layer < 0 || std::size_t(s.layer) >= layers.size()) return;
    const float c = glx_color_slot(glxMakeColor4f(s.colour.x, s.colour.y, s.colour.z, float(alpha)));
    const Vec3 left = (across.x0 * half) * right, rightward = (across.x1 * half) * right, down = (across.y0 * half) * up,
               upward = (across.y1 * half) * up;
    const Vec3 a = p + left + down, b = p + left + upward, d = p + rightward + upward, e = p + rightward + down;
    // Two triangles, textured as a sprite is.
    float* out = layers[std::size_t(s.layer)].grow(36);
    auto corner = [&out, c](const Vec3& at, float u, float v) {
        out[0] = at.x, out[1] = at.y, out[2] = at.z, out[3] = c, out[4] = u, out[5] = v;
        out += 6;
    };
    corner(a, r.x0, r.y0), corner(b, r.x0, r.y1), corner(d, r.x1, r.y1);
    corner(a, r.x0, r.y0), corner(d, r.x1, r.y1), corner(e, r.x1, r.y0);
}

GameEffects::EffectDraw DrawingEffects::sparks(std::vector<Spark> list) {
    std::shared_ptr<Batch> batch = batch_;
    return [batch, list = std::move(list)](double age) mutable {
        bool alive = false;
        for (Spark& s : list)
            if (age < s.life) {
                fly(s, age);
                batch->add(s, age);
                alive = true;
            }
        return alive;
    };
}

GameEffects::EffectDraw DrawingEffects::flare(int kind, const Vec3& position, MarbleMode marble_mode, bool is_comet,
                                              bool is_eternal) {
    // A burning marble's spark flies out and fades; a freezing one drifts and glints.
    const Vec3 dir = random_vector_inside_unit_sphere(random_);
    Spark s;
    s.position = position;
    s.colour = tinted(kind);
    s.layer = KorvelMarbleLayer;
    if (marble_mode == MarbleMode::fire) {
        const bool fast = is_comet || is_eternal;
        s.velocity = (fast ? 4.5 : 1.67) * dir;
        s.life = fast ? 0.3 + 0.3 * random_.real() : 0.5 + 0.5 * random_.real();
        s.size0 = 0.5 + 0.5 * random_.real();
        s.alpha = 1.0;
        const FlareCurves& c = flare_curves;
        s.curves = {.size = is_comet ? &c.comet_fire_size : is_eternal ? &c.eternal_fire_size : &c.fire_size,
                    .alpha = &c.fire_alpha,
                    .speed = &c.fire_speed_step};
    } else if (marble_mode == MarbleMode::ice) {
        s.velocity = 0.5 * dir;
        s.life = 0.7 + 0.5 * random_.real();
        s.size0 = 0.5 + 0.3 * random_.real();
        s.size1 = 1.4 * s.size0;
        s.drag = 1.0;
        s.alpha = 0.8;
    } else {
        s.velocity = 0.7 * dir;
        s.life = 0.5 + 0.5 * random_.real();
        s.size0 = 0.5 + 0.5 * random_.real();
        s.size1 = 1.4 * s.size0;
        s.drag = 1.0;
        s.alpha = 0.9;
    }
    return sparks({s});
}

GameEffects::EffectDraw DrawingEffects::waiting_flare(int kind, const Vec3& position) {
    Spark s;
    s.position = position;
    s.velocity = 0.1 * random_vector_inside_unit_sphere(random_);
    s.colour = tinted(kind);
    s.life = 0.5 + 0.1 * random_.real();
    s.size0 = 1.2 + 0.2 * random_.real();
    s.alpha = 1.0;
    s.layer = KorvelAboveMarbleLayer;
    const FlareCurves& c = flare_curves;
    s.curves = {.size = &c.waiting_size, .alpha = &c.waiting_alpha, .envelope = &c.waiting_envelope,
                .drift = &c.waiting_speed, .speed_now = c.waiting_speed(0.0)};
    return sparks({s});
}

GameEffects::EffectDraw DrawingEffects::explosion(int kind, ExplosionCause cause, const Vec3& position) {
    if (cause != ExplosionCause::fire && cause != ExplosionCause::electricity) return {};  // a plain burst is nothing
    std::vector<Spark> list;
    list.reserve(burst_particles);
    for (int i = 0; i < burst_particles; ++i) {
        Vec3 d;
        do d = random_vector_inside_unit_sphere(random_);
        while (length2(d) < 0.01);
        Spark s;
        s.position = position;
        s.velocity = 15.0 * normalize(d);
        s.colour = tinted(kind);
        s.life = random_interval(random_, 0.77, 1.68);
        s.size0 = 1.0 + random_interval(random_, 0.0, 3.24) * 0.1;
        s.size1 = 1.4 * s.size0;
        s.drag = random_interval(random_, 1.5, 2.5);
        s.alpha = 1.0;
        s.layer = KorvelMarbleLayer;
        list.push_back(s);
    }
    return sparks(std::move(list));
}

void DrawingEffects::game_step(double step) { step_ = step; }

void DrawingEffects::update(double /*frame_time*/) {
    for (auto it = arcs_.begin(); it != arcs_.end();) it = std::exchange(it->second.seen, false) ? std::next(it) : arcs_.erase(it);
    sprites_ = 0;
    // What the world's effects drew in this frame's tick, one array a layer, additive and
    // after the layer's marbles (added light needs no depth order).
    const GraphicTexturePtr& flare = resources_.Flare;
    Batch& b = *batch_;
    b.drawn = b.pending;
    b.pending = 0;
    sprites_ += b.drawn;
    std::swap(b.layers, b.queued);
    for (VertexFloats& v : b.layers) v.clear();
    ++b.generation;
    if (flare)
        for (std::size_t layer = 0; layer < b.queued.size(); ++layer) {
            const VertexFloats& v = b.queued[layer];
            if (v.empty()) continue;
            context_.add_to_render(int(layer), context_.camera.T, [flare, batch = batch_, array = &v, generation = b.generation] {
                if (batch->generation != generation) return;
                const VertexFloats& v = *array;
                glxEnable(GLX_BLEND);
                flare->select_texture();
                Graphic::AdditiveMode();
                glxColor4fSet(1, 1, 1, 1);
                glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE, v.data(), 6,
                             int(v.size() / 6), nullptr, 0);
                Graphic::DecalMode();
            });
        }
    b.cell = flare ? sprite_cell(*flare, resources_.FlareIndex.value_or(0)) : Rect{0, 0, 1, 1};
    for (auto it = marbles_seen_.begin(); it != marbles_seen_.end();)
        it = std::exchange(it->second.seen, false) ? std::next(it) : marbles_seen_.erase(it);
    for (auto it = waiting_traces_.begin(); it != waiting_traces_.end();)
        it = std::exchange(it->second.seen, false) ? std::next(it) : waiting_traces_.erase(it);
}

}  // namespace korvel
