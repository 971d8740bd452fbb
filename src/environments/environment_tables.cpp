/*
 * Parses the text tables that describe scene backgrounds and builds the sprites, text lines and
 * sky boxes they ask for. The work has two stages: parse_environment_table checks the shape of the
 * rows and keeps them as specs, and later a builder made by environments_of turns one spec into
 * items through build, which reads values with Settings and picks a maker by group kind. Random
 * draws happen in the makers, once per item, so the functions stored in an item depend only on
 * time and, for particles and credits, on the camera. The transition duration is shared state:
 * environments_of writes it and Settings reads it for the value T, so a table must be applied
 * before its items are built.
 */
#include "environments/environment_tables.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "assets/asset_catalogue.hpp"
#include "foundation/config.hpp"
#include "foundation/curves.hpp"
#include "foundation/error.hpp"
#include "foundation/random.hpp"
#include "modes/data_table.hpp"
#include "text/text.hpp"

namespace korvel {

namespace embedded {
std::string_view environments_menu();
std::string_view environments_worlds();
}  // namespace embedded

namespace {

// Seconds that the symbol T stands for in a table. It holds this default until environments_of
// meets a table with a transition-duration row; when several tables have one, the last applied
// wins.
double g_transition_duration = 4.0;

// With a var of 0 the value comes back exact and no random number is drawn, so adding a variation
// to one setting shifts the draws of everything built after it.
double spread(double value, double var) { return var == 0.0 ? value : value + random_interval(-var, var); }
// Equal bounds give that value without a draw, which is how a range written as a single number
// stays fixed.
double rnd(double lo, double hi) { return lo == hi ? lo : random_interval(lo, hi); }

Quat turn_z(double degrees) { return quat_rotation(degrees * DEGREE, 0, 0, 1); }

// A turn of the pivot about the camera, about one of the pivot's own axes.
Pivot turn_about(const Pivot& p, double degrees, const Vec3& local_axis) {
    // Many rows leave a turn at 0; the early return leaves the pivot exactly as it was.
    if (degrees == 0.0) return p;
    // The axis is carried into the outer frame by p.Q, and the rotation is then applied on the
    // left. It therefore swings the position along an arc about the origin, at an unchanged
    // distance, as well as turning the pivot itself.
    return pivot_mul(quat_rotation(degrees * DEGREE, transform(p.Q, local_axis)), p);
}

// A pivot at distance d in the direction of (azimuth about y, elevation), degrees, with its
// local +z axis looking at the centre.
Pivot around_centre(double azimuth, double elevation, double d) {
    // Azimuth 0 points along +z and 90 along +x; elevation 90 points straight up. For (90, 0, 10)
    // dir is (1, 0, 0), so the pivot sits at (10, 0, 0) with its z axis along -x, back to the
    // centre.
    const double a = azimuth * DEGREE, e = elevation * DEGREE;
    const Vec3 dir{std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
    return pivot_align_to_normal(Pivot{quat_identity, d * dir}, -1.0 * dir);
}

}  // namespace

double transitionDuration() { return g_transition_duration; }

// ---- item makers ----------------------------------------------------------------------------

std::shared_ptr<KorvelEnvironmentSprite> environment_particles(GraphicTexturePtr texture, const ParticleOptions& o) {
    // All variations are drawn here, once per particle, so calling twice with the same options
    // gives two different particles. The end is measured from the varied start: start-var moves
    // the life without changing its length.
    const double s = spread(o.start, o.start_var);
    const double e = s + spread(o.duration, o.duration_var);
    // Each animated quantity is a curve over the particle's own life [s, e], built from 0 and the
    // drawn value, with the letters giving its shape.
    auto curve = [s, e](double value, const std::string& letters) { return make_curveT(s, e, 0.0, value, letters); };
    auto size = curve(spread(o.size, o.size_var), o.size_curve);
    auto alpha = curve(spread(o.alpha, o.alpha_var), o.alpha_curve);
    auto init_x = curve(spread(o.init_x, o.init_x_var), o.init_x_curve);
    auto init_y = curve(spread(o.init_y, o.init_y_var), o.init_y_curve);
    auto orientation = curve(spread(o.orientation, o.orientation_var), o.orientation_curve);
    auto move = curve(spread(o.move, o.move_var), o.move_curve);
    auto radius = curve(spread(o.radius, o.radius_var), o.radius_curve);
    auto spin = curve(spread(o.spin, o.spin_var), o.spin_curve);
    auto roll = curve(spread(o.roll, o.roll_var), o.roll_curve);
    auto sprite = std::make_shared<KorvelEnvironmentSprite>();
    sprite->texture = std::move(texture);
    sprite->is_additive = o.is_additive;
    sprite->is_camera_orientation = o.is_camera_orientation;
    sprite->layer = o.layer;
    sprite->x_ratio = o.x_ratio;
    // The curve handles are captured by value here and below, since these functions are called
    // long after this one has returned.
    sprite->size = [size](double t) { return (*size)(t); };
    sprite->alpha = [alpha](double t) { return (*alpha)(t); };
    // Whichever end is missing counts as white: a row with color alone blends from it to white,
    // one with color-end alone from white to it. With neither, the sprite keeps its default
    // colour.
    if (o.color || o.color_end) {
        const Vec3 c0 = o.color.value_or(Vec3{1, 1, 1}), c1 = o.color_end.value_or(Vec3{1, 1, 1});
        auto blend = curve(1.0, o.color_curve);
        sprite->color = [c0, c1, blend](double t) { return lerp(c0, c1, (*blend)(t)); };
    }
    // The steps in this function do not commute. Roll comes first, so it also tilts the axes that
    // init-x and init-y turn about; spin comes last, so it leaves the path alone.
    sprite->pivot = [=](double t) {
        // Worked out about the camera, then carried into the world by the camera pivot.
        Pivot local{turn_z(t * (*roll)(t)), Vec3{}};
        // Moves the particle along its own z axis, which the roll has not changed. The view looks
        // along -z, so a radius of -5 puts it 5 in front of the camera.
        local = local * Vec3{0, 0, (*radius)(t)};
        // These two turns swing the particle around the camera at its radius, so init-x and init-y
        // are angles in degrees and not offsets. The second uses the x axis as the first has left
        // it.
        local = turn_about(local, (*init_x)(t), Vec3{0, 1, 0});
        local = turn_about(local, (*init_y)(t), Vec3{1, 0, 0});
        // The orientation turns the particle about the view's axis, so that its spread of a
        // full turn places particles all around the centre at their init distance (a ring
        // for a row that sets init-x away from 0); the move then sets off in the turned
        // direction.
        local = turn_z((*orientation)(t)) * local;
        local = turn_about(local, (*move)(t), Vec3{1, 0, 0});
        // Multiplying on the right turns the particle in place. Spin, like roll, is a rate in
        // degrees a second multiplied by t: a steady spin of 10 has turned it by 30 degrees at t =
        // 3. That t is the scene's time, not the particle's age.
        local = local * turn_z(t * (*spin)(t));
        // The camera is read at each call, so particles move with the view instead of staying at a
        // place in the world.
        return KorvelEnvironment_Camera()() * local;
    };
    return sprite;
}

namespace {

// How far a credits line has risen at a ratio r of its life. The rise follows the curve
// "eb" as its speed: quick as the line comes in from below, slowing to a quarter of that as
// it leaves at the top, so that a section's lines are easiest to read near the centre.
double credits_rise(double r) {
    // Holds the integral of the speed at 65 evenly spaced ratios, worked out on the first call and
    // kept, since each credits line asks for its rise every time its pivot is evaluated.
    static const std::vector<double> risen = [] {
        constexpr int steps = 64;
        auto speed = make_curveT(0.0, 1.0, 0.0, 1.0, "eb");
        std::vector<double> out(steps + 1, 0.0);
        // Trapezoid rule: each step adds the mean of the speeds at its two ends times its width of
        // 1/64.
        for (int i = 1; i <= steps; ++i)
            out[i] = out[i - 1] + 0.5 * ((*speed)((i - 1.0) / steps) + (*speed)(double(i) / steps)) / steps;
        // Scales the table so that it ends at exactly 1. The divisor is the last element, which
        // the loop reaches last, so the entries before it are all divided by the same total.
        for (double& v : out) v /= out.back();
        return out;
    }();
    // Ratios outside 0 to 1 are held at the ends, so a line asked for before or after its life
    // rests at the start or end of its path.
    const double x = clamp01(r) * double(risen.size() - 1);
    // The cap at 63 keeps i + 1 inside the table. At r = 1, x is 64, i is 63 and the fraction is
    // 1, which gives the last entry.
    const std::size_t i = std::min(std::size_t(x), risen.size() - 2);
    return lerp(risen[i], risen[i + 1], x - double(i));
}

// A credits line's place at time x of its life [s, e]: from 55 degrees below the view's
// centre to 75 above, each line on screen for about half of its twelve seconds.
Pivot credits_place(double s, double e, double x) {
    // A ratio of 0 gives -55 degrees and 1 gives 75. The division needs e to differ from s, so a
    // line's duration must not be 0.
    const double a = (-55.0 + 130.0 * credits_rise((x - s) / (e - s))) * DEGREE;
    // The line moves on an arc of radius 10 around the camera, with angle 0 at (0, 0, -10),
    // straight ahead. Its distance never changes, so perspective does not alter its apparent size
    // as it rises.
    return KorvelEnvironment_Camera()() * Pivot{quat_identity, Vec3{0, 10.0 * std::sin(a), -10.0 * std::cos(a)}};
}

}  // namespace

// Makes one rising credits line. The text, colours and font come from the caller; the path, the
// fade and the growth are the same for every line, so lines that start at different times follow
// one another up the view.
std::shared_ptr<KorvelEnvironmentText> environment_text_line(EnvironmentTextField<std::string> text,
                                                             const TextLineOptions& o) {
    const double s = o.start, e = o.start + o.duration;
    auto alpha = make_curveT(s, e, 0.0, 1.0, "azza");
    auto blend = make_curveT(s, e, 0.0, 1.0, o.color_curve);
    auto line_height = make_curveT(s, e, 0.0, o.line_height, "rz");
    // A missing end colour repeats the start colour, so the line keeps one colour. This differs
    // from particles, where a missing end is white.
    const Vec3 c0 = o.color.value_or(Vec3{1, 1, 1}), c1 = o.color_end.value_or(c0);
    KorvelEnvironmentTextOptions t;
    t.font = environment_font(o.font);
    t.text = std::move(text);
    // A line grows to its full height as it rises.
    t.line_height = std::function<double(double)>([line_height](double x) { return (*line_height)(x); });
    t.anchor = Vec2{0.5, 0.5};
    t.is_camera_orientation = true;
    t.layer = o.layer;
    t.alpha = [alpha](double x) { return (*alpha)(x); };
    t.color = [c0, c1, blend](double x) { return lerp(c0, c1, (*blend)(x)); };
    // Only the two times are captured; the place is worked out, with the camera of that moment, at
    // each call.
    t.pivot = [s, e](double x) { return credits_place(s, e, x); };
    return std::make_shared<KorvelEnvironmentText>(std::move(t));
}

// Gives a logo the path, fade and growth curves of a text line, so that one started after a
// section's last name rises behind it like one more line.
std::shared_ptr<KorvelEnvironmentSprite> credits_logo(GraphicTexturePtr texture, double start, double x_ratio,
                                                      bool additive, double size, double duration) {
    const double s = start, e = start + duration;
    auto alpha = make_curveT(s, e, 0.0, 1.0, "azza");
    auto grown = make_curveT(s, e, 0.0, size, "rz");
    auto sprite = std::make_shared<KorvelEnvironmentSprite>();
    sprite->texture = std::move(texture);
    sprite->is_additive = additive;
    sprite->is_camera_orientation = true;
    sprite->x_ratio = x_ratio;
    sprite->size = [grown](double x) { return (*grown)(x); };
    sprite->alpha = [alpha](double x) { return (*alpha)(x); };
    sprite->pivot = [s, e](double x) { return credits_place(s, e, x); };
    return sprite;
}

bool is_skybox_set(std::string_view set) {
    return std::find(assets::skies.begin(), assets::skies.end(), set) != assets::skies.end();
}

// Builds the box from six pictures named after the set and the face, such as GenesisFinal-up. All
// six are asked for, whatever the view, and the name is not checked here: callers with a name from
// outside test it with is_skybox_set first.
std::shared_ptr<KorvelEnvironmentSkybox> environment_skybox(std::string_view set, double size, bool additive,
                                                            double alpha) {
    // The set is captured as a view, which is enough because the lambda is used only within this
    // call and copies the name into a string for each texture.
    auto face = [set](std::string_view f) {
        return make_GraphicTexture(std::string(set) + "-" + std::string(f),
                                   {.path = "skybox", .properties = {{"resolution-threshold", 2.0}}});
    };
    auto box = std::make_shared<KorvelEnvironmentSkybox>();
    box->texture_up = face("up");
    box->texture_front = face("front");
    box->texture_down = face("down");
    box->texture_back = face("back");
    box->texture_left = face("left");
    box->texture_right = face("right");
    box->is_additive = additive;
    box->size = size;
    box->alpha = alpha;
    return box;
}

// Makes a cube of six sprites that look inwards, all sharing one texture. Without a colour the
// sprites keep their default one.
EnvironmentItems environment_sprite_box(GraphicTexturePtr texture, double size, bool additive, std::optional<Vec3> color,
                                        double alpha) {
    // Azimuth and elevation in degrees, as around_centre takes them: four sides, then the top and
    // the bottom.
    static constexpr double directions[6][2] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {0, 90}, {0, -90}};
    EnvironmentItems out;
    for (const auto& d : directions) {
        auto s = std::make_shared<KorvelEnvironmentSprite>();
        s->texture = texture;
        s->is_additive = additive;
        // Faces are made one per cent larger than the cube's side so that no gap shows along the
        // edges: for a size of 100 each face is 101 large and sits 50 from the centre.
        s->size = size * 1.01;
        s->pivot = around_centre(d[0], d[1], size * 0.5);
        if (color) s->color = *color;
        s->alpha = alpha;
        out.emplace_back(std::move(s));
    }
    return out;
}

// Chooses where a picture is loaded from and whether its alpha is read. For names that start with
// Enigma_ the folder and alpha are fixed, and both flags of the caller are ignored.
GraphicTexturePtr environment_texture(std::string_view name, bool alpha, bool nearest_level) {
    // One name can be listed in several kinds, so the whole list is scanned before deciding.
    bool has_jpeg = false, has_png = false;
    for (const auto& i : assets::shared_images) {
        if (i.name != name) continue;
        has_jpeg |= i.kind == assets::jpeg;
        has_png |= i.kind == assets::png;
    }
    // A picture that exists only with alpha is read with it; a vignette lives in its folder.
    if (name.starts_with("Enigma_")) return make_GraphicTexture(std::string(name), {.path = "vignettes", .alpha = true});
    // Alpha is read when the caller asks for it or when the name exists as png and not as jpeg.
    // With both kinds present the caller's flag decides, and a name in neither kind also keeps
    // that flag.
    return make_GraphicTexture(std::string(name), {.alpha = alpha || (has_png && !has_jpeg), .nearest_level = nearest_level});
}

// ---- reading the tables -----------------------------------------------------------------------

namespace {

// The kinds a table may use. A new kind also needs an entry in group_settings, where the lookup
// with at throws for a missing one, and a branch in build, which otherwise skips it silently.
const std::set<std::string, std::less<>>& group_kinds() {
    static const std::set<std::string, std::less<>> k{"particles", "smoke", "lightning", "drift",
                                                      "box",       "credits", "skybox"};
    return k;
}

// The settings each group kind accepts.
const std::map<std::string, std::set<std::string, std::less<>>, std::less<>>& group_settings() {
    // Names are checked against these sets while the table is parsed; the type of each value is
    // checked only when a builder reads it through Settings. A setting that a maker starts to read
    // must be added here, or tables that use it are rejected. The set for credits is empty because
    // its body is not made of settings.
    static const std::map<std::string, std::set<std::string, std::less<>>, std::less<>> s{
        {"particles",
         {"layer",       "additive",     "billboard",   "start",        "start-var",    "duration",   "duration-var",
          "size",        "size-var",     "size-curve",  "alpha",        "alpha-var",    "alpha-curve", "init-x",
          "init-y",      "init-x-var",   "init-y-var",  "init-x-curve", "init-y-curve", "orientation",
          "orientation-var", "orientation-curve", "move", "move-var", "move-curve", "radius", "radius-var",
          "radius-curve", "spin", "spin-var", "spin-curve", "roll", "roll-var", "roll-curve", "color", "color-end",
          "color-curve", "x-ratio", "alpha-from", "duration-from"}},
        {"smoke", {"tint-a", "tint-b", "size", "additive", "distance", "elevation", "layer"}},
        {"lightning", {"size", "elevation", "distance", "color", "speed"}},
        {"drift",
         {"additive", "billboard", "size", "alpha", "distance", "elevation", "azimuth", "turn", "spin", "pulse",
          "pulse-depth", "breathe", "tint-a", "tint-b", "x-ratio", "fade-in", "layer", "alpha-texture"}},
        {"box", {"size", "additive", "alpha", "color", "alpha-texture"}},
        {"credits", {}},
        {"skybox", {"size", "additive"}},
    };
    return s;
}

// Throws with the source first and the environment or row next, so that the message leads straight
// to the faulty text.
[[noreturn]] void fail(std::string_view source, std::string_view where, const std::string& why) {
    throw Error(std::string(source) + ": " + std::string(where) + ": " + why);
}

// Reads a group as its kind, then a count and a texture where the kind has them, then pairs of
// name and value. For (smoke 40 size (24 44)) the count is taken at index 1, smoke has no texture,
// and the pair is read at indices 2 and 3.
EnvironmentGroupSpec read_group(const Value& v, std::string_view source, const std::string& env) {
    auto l = v.get_if<ValueList>();
    if (!l || l->empty() || !symbol_name(l->front())) fail(source, env, "expected a group (kind ...), found " + write_form(v));
    EnvironmentGroupSpec g;
    g.kind = *symbol_name(l->front());
    if (!group_kinds().count(g.kind)) fail(source, env, "unknown group kind " + g.kind);
    std::size_t i = 1;
    const bool counted = g.kind == "particles" || g.kind == "smoke" || g.kind == "lightning" || g.kind == "drift";
    if (counted) {
        // The count must be written as an integer: 12.0 is refused.
        if (i >= l->size() || !(*l)[i].get_if<std::int64_t>()) fail(source, env, g.kind + " needs a count");
        const std::int64_t n = *(*l)[i].get_if<std::int64_t>();
        // A count of 0 is accepted and makes an empty group. Smoke and drift divide by the count
        // only inside their loops, so 0 does no harm there.
        if (n < 0 || n > 1000) fail(source, env, g.kind + ": count " + std::to_string(n) + " is not between 0 and 1000");
        g.count = int(n);
        ++i;
    }
    const bool textured = g.kind == "particles" || g.kind == "drift" || g.kind == "box";
    if (textured) {
        if (i >= l->size()) fail(source, env, g.kind + " needs a texture");
        const Value& t = (*l)[i];
        // The order of these tests matters: (variable X) is itself a list of names, so it must be
        // recognised before the general list, which would take both words as textures.
        if (auto n = symbol_name(t)) g.textures.push_back(*n);
        else if (head_is(t, "variable") && g.kind == "particles" && t.get_if<ValueList>()->size() == 2)
            g.texture_variable = (*t.get_if<ValueList>())[1];
        else if (auto tl = t.get_if<ValueList>(); tl && !tl->empty()) {
            // The list is not empty here and each entry adds a name, so after parsing a box or
            // drift group has at least one texture; box relies on this when it takes the first.
            for (const Value& x : *tl) {
                if (!symbol_name(x)) fail(source, env, "a texture list holds names only, not " + write_form(x));
                g.textures.push_back(*symbol_name(x));
            }
        } else {
            fail(source, env, g.kind + ": expected a texture name or a list of them, found " + write_form(t));
        }
        ++i;
    }
    // The body is kept as raw values with only the head of each entry checked. The fields inside
    // are checked by credits when the environment is built.
    if (g.kind == "credits") {
        g.body.assign(l->begin() + 1, l->end());
        for (const Value& b : g.body)
            if (!head_is(b, "logo") && !head_is(b, "section"))
                fail(source, env, "credits hold (logo ...) and (section ...), not " + write_form(b));
        return g;
    }
    const auto& allowed = group_settings().at(g.kind);
    // Steps over name and value together. A repeated name is stored twice, and Settings::find then
    // answers with the first.
    for (; i < l->size(); i += 2) {
        auto key = symbol_name((*l)[i]);
        if (!key) fail(source, env, g.kind + ": expected a setting name, found " + write_form((*l)[i]));
        if (!allowed.count(*key)) fail(source, env, g.kind + ": unknown setting " + *key);
        if (i + 1 >= l->size()) fail(source, env, g.kind + ": setting " + *key + " has no value");
        g.settings.emplace_back(*key, (*l)[i + 1]);
    }
    return g;
}

}  // namespace

// Checks and stores a whole table without building anything, so a mistake in a row's structure
// throws here, while a value of the wrong type shows up only when its environment is built.
EnvironmentTableSpec parse_environment_table(std::string_view text, std::string_view source) {
    EnvironmentTableSpec out;
    std::set<std::string> seen;
    for (const Value& row : read_table(text, source)) {
        auto l = row.get_if<ValueList>();
        // A transition-duration row may stand anywhere among the environments, and a later one
        // replaces an earlier one. It is only recorded here; environments_of puts it into effect.
        if (head_is(row, "transition-duration")) {
            if (l->size() != 2 || !((*l)[1].get_if<double>() || (*l)[1].get_if<std::int64_t>()))
                fail(source, "transition-duration", "expected one number");
            out.transition_duration = (*l)[1].to_number();
            continue;
        }
        // The row number in the message counts environments read so far plus one, so
        // transition-duration rows are not included.
        if (!head_is(row, "environment") || l->size() < 2 || !symbol_name((*l)[1]))
            fail(source, "row " + std::to_string(out.environments.size() + 1), "expected (environment NAME group ...)");
        EnvironmentSpec e;
        e.name = *symbol_name((*l)[1]);
        for (std::size_t i = 2; i < l->size(); ++i) e.groups.push_back(read_group((*l)[i], source, e.name));
        out.environments.push_back(std::move(e));
    }
    return out;
}

// Parsed on the first call and kept for the rest of the program, so the reference stays valid. If
// parsing throws, nothing is kept and the next call parses again.
const EnvironmentTableSpec& menu_environment_table() {
    static const EnvironmentTableSpec t = parse_environment_table(embedded::environments_menu(), "environments/menu.txt");
    return t;
}

// Works like menu_environment_table, with its own source name for error messages.
const EnvironmentTableSpec& world_environment_table() {
    static const EnvironmentTableSpec t =
        parse_environment_table(embedded::environments_worlds(), "environments/worlds.txt");
    return t;
}

// ---- building items from the specs ------------------------------------------------------------

namespace {

// Reads a group's settings by name with kind checks; an error names the environment.
class Settings {
public:
    // Keeps a reference to the group, so the spec must outlive this object; build creates one per
    // group and drops it before the next.
    Settings(const EnvironmentGroupSpec& g, std::string env) : g_(g), env_(std::move(env)) {}
    // A linear search that returns the first match, or null when the row does not set the key. The
    // pointer leads into the spec.
    const Value* find(std::string_view key) const {
        for (const auto& [k, v] : g_.settings)
            if (k == key) return &v;
        return nullptr;
    }
    double number(std::string_view key, double fallback) const {
        const Value* v = find(key);
        if (!v) return fallback;
        // The symbol T is replaced by the transition duration at the moment of the build, so a
        // setting can follow the transition without repeating its number.
        if (symbol_name(*v) && *symbol_name(*v) == "T") return transitionDuration();
        if (!v->get_if<double>() && !v->get_if<std::int64_t>()) bad(key, "a number", *v);
        return v->to_number();
    }
    bool flag(std::string_view key, bool fallback) const {
        const Value* v = find(key);
        if (!v) return fallback;
        if (!v->get_if<bool>()) bad(key, "#t or #f", *v);
        return *v->get_if<bool>();
    }
    // An empty string is refused, so a maker always passes on at least one letter, provided its
    // fallback has one.
    std::string curve(std::string_view key, std::string fallback) const {
        const Value* v = find(key);
        if (!v) return fallback;
        auto s = v->get_if<std::string>();
        if (!s || s->empty()) bad(key, "a curve string", *v);
        return *s;
    }
    // (lo hi), or one number for both.
    std::pair<double, double> range(std::string_view key, std::pair<double, double> fallback) const {
        const Value* v = find(key);
        if (!v) return fallback;
        // A single number becomes equal bounds: 5 gives (5, 5), from which rnd returns exactly 5.
        if (v->get_if<double>() || v->get_if<std::int64_t>()) return {v->to_number(), v->to_number()};
        auto l = v->get_if<ValueList>();
        if (!l || l->size() != 2 || !is_number((*l)[0]) || !is_number((*l)[1])) bad(key, "(low high)", *v);
        return {(*l)[0].to_number(), (*l)[1].to_number()};
    }
    // (r g b) or (r g b a)
    std::optional<Vec4> colour(std::string_view key) const {
        // An absent colour gives no value, so each maker chooses its own default. The components
        // are checked to be numbers but are not limited to 0 to 1.
        const Value* v = find(key);
        if (!v) return std::nullopt;
        auto l = v->get_if<ValueList>();
        if (!l || l->size() < 3 || l->size() > 4) bad(key, "(r g b) or (r g b a)", *v);
        for (const Value& x : *l)
            if (!is_number(x)) bad(key, "(r g b) or (r g b a)", *v);
        // A colour with three parts gets an alpha of 1.
        return Vec4{(*l)[0].to_number(), (*l)[1].to_number(), (*l)[2].to_number(), l->size() == 4 ? (*l)[3].to_number() : 1.0};
    }
    // Absent means no layer is chosen, which the sprite keeps as an empty option. A number must
    // lie from 0 to KorvelNbLayers - 1.
    std::optional<int> layer() const {
        const Value* v = find("layer");
        if (!v) return std::nullopt;
        auto s = symbol_name(*v);
        if (s && *s == "top") return KorvelTopLayer;
        if (s && *s == "background") return KorvelBackgroundLayer;
        if (auto i = v->get_if<std::int64_t>(); i && *i >= 0 && *i < KorvelNbLayers) return int(*i);
        // This call throws, so there is no path that leaves the function without a value.
        bad("layer", "top, background or a layer number", *v);
    }

private:
    static bool is_number(const Value& v) { return v.get_if<double>() || v.get_if<std::int64_t>(); }
    [[noreturn]] void bad(std::string_view key, std::string_view what, const Value& v) const {
        throw Error(env_ + ": " + g_.kind + ": " + std::string(key) + " needs " + std::string(what) + ", not " + write_form(v));
    }
    const EnvironmentGroupSpec& g_;
    std::string env_;
};

Vec3 rgb(const Vec4& c) { return {c.x, c.y, c.z}; }

// Background sprites fade out nearer the camera than twice this (the game's camera sits 18
// from the centre, the sprites 35 and more): passing beside the camera they would cover
// the screen, blurred, and cost many times a screen of drawing.
constexpr double background_fade_near = 25.0;

// Picks one of a group's pictures per item.
GraphicTexturePtr pick(const std::vector<GraphicTexturePtr>& textures) {
    // An empty list gives a null texture. After parsing this cannot happen for drift, and
    // particles returns before it gets here.
    if (textures.empty()) return nullptr;
    // The upper bound of 0.999 keeps the index below the size: with three pictures the product is
    // at most 2.997, which truncates to 2. A draw is made even when there is only one picture.
    const std::size_t i = std::size_t(double(textures.size()) * random_interval(0.0, 0.999));
    return textures[std::min(i, textures.size() - 1)];
}

// Loads one texture per name in the order of the table. The items of a group then share these
// instead of asking for their own.
std::vector<GraphicTexturePtr> textures_of(const EnvironmentGroupSpec& g, bool alpha) {
    std::vector<GraphicTexturePtr> out;
    for (const std::string& n : g.textures) out.push_back(environment_texture(n, alpha));
    return out;
}

// Reads the row once into a single set of options; each of the count particles then draws its own
// values from it in environment_particles. The fallbacks here are what a row gets when it leaves a
// setting out.
EnvironmentItems particles(const EnvironmentGroupSpec& g, const Settings& s) {
    ParticleOptions o;
    o.layer = s.layer();
    o.is_additive = s.flag("additive", true);
    // The table's particles face the camera only where a row says so: the others keep the
    // spin and roll their pivots give them.
    o.is_camera_orientation = s.flag("billboard", false);
    o.start = s.number("start", 0.0);
    o.start_var = s.number("start-var", 0.0);
    o.duration = s.number("duration", 2.0);
    o.duration_var = s.number("duration-var", 0.0);
    o.size = s.number("size", 10.0);
    o.size_var = s.number("size-var", 0.0);
    o.size_curve = s.curve("size-curve", "auzwrka");
    o.alpha = s.number("alpha", 0.1);
    o.alpha_var = s.number("alpha-var", 0.0);
    o.alpha_curve = s.curve("alpha-curve", "auzwrka");
    o.init_x = s.number("init-x", 0.0);
    o.init_y = s.number("init-y", 0.0);
    o.init_x_var = s.number("init-x-var", 0.0);
    o.init_y_var = s.number("init-y-var", 0.0);
    o.init_x_curve = s.curve("init-x-curve", "z");
    o.init_y_curve = s.curve("init-y-curve", "z");
    o.orientation = s.number("orientation", 0.0);
    // The default of 180 either way covers a full turn, so a row that sets no orientation still
    // scatters its particles in all directions.
    o.orientation_var = s.number("orientation-var", 180.0);
    o.orientation_curve = s.curve("orientation-curve", "z");
    o.move = s.number("move", 10.0);
    o.move_var = s.number("move-var", 0.0);
    o.move_curve = s.curve("move-curve", "az");
    o.radius = s.number("radius", -5.0);
    o.radius_var = s.number("radius-var", 0.0);
    o.radius_curve = s.curve("radius-curve", "z");
    o.spin = s.number("spin", 0.0);
    o.spin_var = s.number("spin-var", 0.0);
    o.spin_curve = s.curve("spin-curve", "z");
    o.roll = s.number("roll", 0.0);
    o.roll_var = s.number("roll-var", 0.0);
    o.roll_curve = s.curve("roll-curve", "z");
    if (auto c = s.colour("color")) o.color = rgb(*c);
    if (auto c = s.colour("color-end")) o.color_end = rgb(*c);
    o.color_curve = s.curve("color-curve", "a");
    o.x_ratio = s.number("x-ratio", 1.0);

    // A picture and an alpha, or a life, given by the variables of the use (the mandala's
    // crest, the intro's picture).
    const EnvironmentVariables& vars = KorvelEnvironment_Variables()();
    // Variables are read while building, so the same environment can show another picture the next
    // time it is built.
    std::vector<GraphicTexturePtr> textures = textures_of(g, false);
    if (g.texture_variable) {
        const Value answer = vars(*g.texture_variable);
        textures.clear();
        // The answer may be a string or a symbol; both are taken as a texture name.
        const std::string* n = answer.get_if<std::string>() ? answer.get_if<std::string>() : symbol_name(answer);
        if (n && !n->empty() && *n != "no variables") textures.push_back(environment_texture(*n));
    }
    // An answer that is not a number sets the alpha to 0, in place of the row's own alpha. The
    // row's alpha-var still applies afterwards.
    if (const Value* av = s.find("alpha-from")) {
        const Value answer = vars(*av);
        o.alpha = answer.get_if<double>() || answer.get_if<std::int64_t>() ? answer.to_number() : 0.0;
    }
    // Here an answer that is not a number leaves the row's duration as it is, since a life of 0
    // would give the curves no length.
    if (const Value* dv = s.find("duration-from")) {
        const Value answer = vars(*dv);
        if (answer.get_if<double>() || answer.get_if<std::int64_t>()) o.duration = answer.to_number();
    }
    EnvironmentItems out;
    // Without a picture (a variable that named none) the group shows nothing.
    if (textures.empty()) return out;
    // The picture is picked before the particle draws its variations, so each particle may show a
    // different one.
    for (int i = 0; i < g.count; ++i) out.emplace_back(environment_particles(pick(textures), o));
    return out;
}

// Smoke puffs around the centre: each draws, in this order, a time offset (20 to 400), a
// turning speed (0 to 3.5 degrees a second), its tint between the two of the row, its
// azimuth and its roll (-180 to 180), its elevation (-50 to 50) and its distance (50 to 70).
EnvironmentItems smoke(const EnvironmentGroupSpec& g, const Settings& s) {
    // The fourth component of a tint is the puff's opacity, so the two tints set the range of both
    // colour and density.
    const Vec4 a = s.colour("tint-a").value_or(Vec4{0.5, 0.5, 0.6, 0.12});
    const Vec4 b = s.colour("tint-b").value_or(Vec4{0.3, 0.3, 0.4, 0.03});
    const auto size = s.range("size", {24.0, 44.0});
    const auto elevation = s.range("elevation", {-50.0, 50.0});
    const auto distance = s.range("distance", {50.0, 70.0});
    const bool additive = s.flag("additive", false);
    const std::optional<int> layer = s.layer();
    // The puffs have no detail that blending two mipmap levels would keep: one level reads
    // half the texels for the same picture.
    auto texture = environment_texture("envSmokeA", true, true);
    EnvironmentItems out;
    for (int i = 0; i < g.count; ++i) {
        // The offset serves as a phase: it is added to the time in the opacity, the size and the
        // turn, so puffs built together are at different points of their cycles.
        const double offset = rnd(20.0, 400.0);
        const double speed = rnd(0.0, 3.5);
        // One draw blends all four components, so each tint lies on the line between the two of
        // the row, and a puff with the colour of tint-b also has its opacity.
        const double k = rnd(0.0, 1.0);
        const Vec4 tint{lerp(a.x, b.x, k), lerp(a.y, b.y, k), lerp(a.z, b.z, k), lerp(a.w, b.w, k)};
        // Azimuths are spread by strata, so that a turning background never shows a gap.
        const double azimuth = -180.0 + 360.0 * (i + rnd(0.0, 1.0)) / g.count, roll = rnd(-180.0, 180.0);
        const double el = rnd(elevation.first, elevation.second), d = rnd(distance.first, distance.second);
        const double sz = rnd(size.first, size.second);
        auto sp = std::make_shared<KorvelEnvironmentSprite>();
        sp->texture = texture;
        sp->is_additive = additive;
        sp->layer = layer;
        sp->color = rgb(tint);
        sp->fade_near = background_fade_near;
        sp->is_soft = true;
        // Puffs breathe slowly, each at its own phase, and fade in with the scene.
        // The picture's wisps are thin: a puff shows at three times its tint's opacity.
        sp->alpha = [w = std::min(1.0, 3.0 * tint.w), offset](double t) {
            // After a fade-in of two seconds the opacity swings between half of w and all of it,
            // over about 30 seconds. With a tint opacity of 0.12, w is 0.36, so it moves between
            // 0.18 and 0.36.
            return w * clamp01(t / 2.0) * (0.75 + 0.25 * std::sin((t + offset) * 0.21));
        };
        // The size varies by eight per cent over about 48 seconds, a different period from the
        // opacity, so the two do not repeat together.
        sp->size = [sz, offset](double t) { return sz * (1.0 + 0.08 * std::sin((t + offset) * 0.13)); };
        const Pivot base = around_centre(azimuth, el, d);
        // The place is fixed once in base; only the turn about the sprite's own z axis changes, so
        // a puff rotates where it stands.
        sp->pivot = [base, roll, speed, offset](double t) { return base * turn_z(roll + speed * (t + offset)); };
        out.emplace_back(std::move(sp));
    }
    return out;
}

// Lightning flashes high above: each flares briefly at its own moment, about every twenty
// seconds, and grows while it flares.
EnvironmentItems lightning(const EnvironmentGroupSpec& g, const Settings& s) {
    const auto size = s.range("size", {30.0, 60.0});
    const auto elevation = s.range("elevation", {50.0, 90.0});
    const double distance = s.number("distance", 50.0);
    const double speed = s.number("speed", 10.0);
    const std::optional<Vec4> c = s.colour("color");
    auto texture = environment_texture("envLightningA");
    EnvironmentItems out;
    for (int i = 0; i < g.count; ++i) {
        const double sz = rnd(size.first, size.second);
        const double el = rnd(elevation.first, elevation.second), az = rnd(-180.0, 180.0);
        // The phase, in radians, sets where in its cycle a flash starts, so the flashes of a group
        // are spread over the twenty seconds.
        const double phase = rnd(0.0, 2.0 * PI);
        auto sp = std::make_shared<KorvelEnvironmentSprite>();
        sp->texture = texture;
        sp->is_additive = true;
        sp->is_camera_orientation = false;
        sp->fade_near = background_fade_near;
        if (c) sp->color = rgb(*c);
        auto flash = [phase](double t) {
            // The sine has a period of 20 seconds, and its negative half is cut to 0 because an
            // even power would otherwise make a second flash of it.
            const double x = std::max(0.0, std::sin(t * PI / 10.0 + phase));
            // The high power narrows the half wave to a short flare. It peaks at 0.5; one second
            // from the peak the sine is 0.951 and the result about 0.15, and two seconds from it
            // about 0.003.
            return 0.5 * std::pow(x, 24.0);
        };
        sp->alpha = flash;
        // Uses the same function as the opacity, so both peak together. At the peak of 0.5 the
        // sprite is twice its drawn size.
        sp->size = [sz, flash](double t) { return sz * (1.0 + 2.0 * flash(t)); };
        const Pivot base = around_centre(az, el, distance);
        // The phase also sets the starting angle, so flashes of one picture do not all stand the
        // same way; speed then turns them in degrees a second.
        sp->pivot = [base, speed, phase](double t) { return base * turn_z(phase * 57.0 + speed * t); };
        out.emplace_back(std::move(sp));
    }
    return out;
}

// Sprites drifting around the centre: each draws its azimuth, elevation and distance, its
// turning speed about the vertical, its spin, its size, opacity, tint and the period of its
// pulse, so that a group never moves in lockstep.
EnvironmentItems drift(const EnvironmentGroupSpec& g, const Settings& s) {
    const bool additive = s.flag("additive", true);
    const bool billboard = s.flag("billboard", false);
    const auto size = s.range("size", {10.0, 30.0});
    const auto alpha = s.range("alpha", {0.3, 0.8});
    const auto distance = s.range("distance", {40.0, 70.0});
    const auto elevation = s.range("elevation", {-50.0, 50.0});
    const auto azimuth = s.range("azimuth", {-180.0, 180.0});
    const auto turn = s.range("turn", {-2.0, 2.0});
    const auto spin = s.range("spin", {-6.0, 6.0});
    const auto pulse = s.range("pulse", {6.0, 14.0});
    // Held to 0 to 1 so that the pulse can bring the opacity down to 0 but not below.
    const double pulse_depth = clamp01(s.number("pulse-depth", 0.4));
    const double breathe = s.number("breathe", 0.0);
    const double x_ratio = s.number("x-ratio", 1.0);
    const double fade_in = s.number("fade-in", 2.0);
    const std::optional<Vec4> ta = s.colour("tint-a"), tb = s.colour("tint-b");
    const std::optional<int> layer = s.layer();
    const std::vector<GraphicTexturePtr> textures = textures_of(g, s.flag("alpha-texture", false));
    EnvironmentItems out;
    for (int i = 0; i < g.count; ++i) {
        auto sp = std::make_shared<KorvelEnvironmentSprite>();
        sp->texture = pick(textures);
        sp->is_additive = additive;
        sp->is_camera_orientation = billboard;
        sp->fade_near = background_fade_near;
        sp->layer = layer;
        sp->x_ratio = x_ratio;
        // Each sprite gets its own slice of the azimuth range and a random place within it. With
        // four sprites over -180 to 180 a slice is 90 degrees wide, and the sprite with i = 1
        // falls between -90 and 0.
        const double az = azimuth.first + (azimuth.second - azimuth.first) * (i + rnd(0.0, 1.0)) / g.count;
        const double el = rnd(elevation.first, elevation.second);
        const double d = rnd(distance.first, distance.second);
        const double w = rnd(turn.first, turn.second), sv = rnd(spin.first, spin.second), s0 = rnd(-180.0, 180.0);
        const double sz = rnd(size.first, size.second), al = rnd(alpha.first, alpha.second);
        // The period is at least half a second, because the opacity and size functions divide by
        // it.
        const double period = std::max(0.5, rnd(pulse.first, pulse.second)), phase = rnd(0.0, 2.0 * PI);
        if (ta || tb) {
            // With tint-a alone both ends are the same and the colour is fixed; with tint-b alone
            // the colour lies between white and tint-b. Only the colour part is used, so a fourth
            // component has no effect in drift groups.
            const Vec4 a = ta.value_or(Vec4{1, 1, 1, 1}), b = tb.value_or(a);
            sp->color = lerp(rgb(a), rgb(b), rnd(0.0, 1.0));
        }
        sp->alpha = [al, pulse_depth, period, phase, fade_in](double t) {
            // A fade-in of 0 or less shows the sprite at full strength from the start, which also
            // avoids dividing by 0.
            const double in = fade_in > 0.0 ? clamp01(t / fade_in) : 1.0;
            // The factor runs from 1 down to 1 - pulse_depth: with a depth of 0.4 the opacity
            // stays between 60 and 100 per cent of the drawn value.
            return al * in * (1.0 - pulse_depth * 0.5 * (1.0 + std::sin(2.0 * PI * t / period + phase)));
        };
        sp->size = [sz, breathe, period, phase](double t) {
            // The size swings 1.7 times more slowly than the opacity, so the two keep shifting
            // against each other. A breathe of 0 leaves the size constant.
            return sz * (1.0 + breathe * std::sin(2.0 * PI * t / (1.7 * period) + phase));
        };
        // The place is worked out anew at each call: w carries the sprite around the vertical
        // while it keeps facing the centre, and sv turns it about its own axis on top of its
        // starting angle s0.
        sp->pivot = [az, el, d, w, s0, sv](double t) { return around_centre(az + w * t, el, d) * turn_z(s0 + sv * t); };
        out.emplace_back(std::move(sp));
    }
    return out;
}

// Takes the first texture only and turns the settings into one cube. A fourth component in the
// colour is dropped; opacity comes from the alpha setting.
EnvironmentItems box(const EnvironmentGroupSpec& g, const Settings& s) {
    std::optional<Vec3> c;
    if (auto v = s.colour("color")) c = rgb(*v);
    return environment_sprite_box(environment_texture(g.textures.front(), s.flag("alpha-texture", false)),
                                  s.number("size", 100.0), s.flag("additive", false), c, s.number("alpha", 1.0));
}

// Returns the text the tag has at the time of the call, or the tag itself when there is none. The
// result is a plain string, so a title keeps the wording it had when the credits were built.
std::string tag_text(const std::string& tag) {
    const TextSignal t = text(tag);
    return t ? t->get().text : tag;
}

// Names are people and companies: they read the same in every language.
std::string name_text(const std::string& tag) {
    const std::string name = get_translated_text(tag, "english").text;
    // A tag with no English text is shown as it stands, so a name is never missing from the
    // credits.
    return name.empty() ? tag : name;
}

// The credits: each section's title in the small font, its names one below the other in
// the player font, and a logo after them when the section has one.
EnvironmentItems credits(const EnvironmentGroupSpec& g, const std::string& env) {
    // Lays out the entries by start time alone: the lines share one path, so the gap between two
    // start times is what separates them on screen.
    EnvironmentItems out;
    const Vec3 title_colour{0.7, 0.7, 1.0}, name_colour{1.0, 0.4, 0.2};
    for (const Value& b : g.body) {
        const ValueList& l = *b.get_if<ValueList>();
        // These two readers check the index and the type together, so a short or malformed entry
        // throws with its own text instead of being read past its end.
        auto number_at = [&](std::size_t i) {
            if (i >= l.size() || !(l[i].get_if<double>() || l[i].get_if<std::int64_t>()))
                throw Error(env + ": credits: expected a start time in " + write_form(b));
            return l[i].to_number();
        };
        auto name_at = [&](std::size_t i) {
            if (i >= l.size() || !symbol_name(l[i])) throw Error(env + ": credits: expected a name in " + write_form(b));
            return *symbol_name(l[i]);
        };
        // A free logo is written (logo TEXTURE START [SIZE]) and is twice as wide as high, with a
        // size of 5 when none is given.
        if (head_is(b, "logo")) {
            const std::string tex = name_at(1);
            const double start = number_at(2);
            const double size = l.size() > 3 ? number_at(3) : 5.0;
            out.emplace_back(credits_logo(environment_texture(tex), start, 2.0, false, size));
            continue;
        }
        // (section START TITLE-TAG (NAME-TAG ...) [names-dt DT] [logo TEXTURE|partner])
        const double start = number_at(1);
        const std::string title = name_at(2);
        // The title starts at the section's own time; names and logo are placed relative to it.
        out.emplace_back(environment_text_line(tag_text(title), {.start = start,
                                                                 .duration = 12.0,
                                                                 .font = "small",
                                                                 .line_height = 1.0,
                                                                 .color = title_colour,
                                                                 .color_end = title_colour}));
        auto names = l.size() > 3 ? l[3].get_if<ValueList>() : nullptr;
        if (!names) throw Error(env + ": credits: a section needs a list of names in " + write_form(b));
        // Seconds between one name and the next, unless the section sets names-dt.
        double dt = 1.5;
        std::optional<std::string> logo;
        for (std::size_t i = 4; i + 1 < l.size(); i += 2) {
            const std::string key = name_at(i);
            if (key == "names-dt") dt = number_at(i + 1);
            else if (key == "logo") logo = name_at(i + 1);
            else throw Error(env + ": credits: unknown setting " + key);
        }
        // Counts the names placed so far, and after the loop gives the slot of the logo. For a
        // section at 10 with three names and a dt of 1.5, the names start at 11.5, 13 and 14.5 and
        // the logo at 16.5.
        std::size_t k = 0;
        for (const Value& n : *names) {
            auto tag = symbol_name(n);
            if (!tag) throw Error(env + ": credits: names are text tags, not " + write_form(n));
            out.emplace_back(environment_text_line(name_text(*tag), {.start = start + 1.5 + double(k) * dt,
                                                                   .duration = 12.0,
                                                                   .font = "player",
                                                                   .line_height = 1.3,
                                                                   .color = name_colour,
                                                                   .color_end = name_colour}));
            ++k;
        }
        if (logo) {
            // One slot after the last name plus half a second, as a logo needs more room than a
            // line. With no names k is 0 and it starts 2 seconds after the title.
            const double at = start + 1.5 + double(k) * dt + 0.5;
            // The word partner is not a texture name: it selects the texture and the aspect ratio
            // held in constants.
            if (*logo == "partner")
                out.emplace_back(credits_logo(make_GraphicTexture(std::string(partner_logo_texture), {.alpha = true}), at,
                                              partner_logo_x_ratio, false));
            else
                out.emplace_back(credits_logo(environment_texture(*logo), at));
        }
    }
    return out;
}

// The sky box set the variables name, or GenesisFinal when they name none the pack holds:
// a use without variables answers "no variables", which is no set.
EnvironmentItems skybox(const Settings& s) {
    // The variable is read while building, so the sky is chosen anew for each build.
    const Value answer = KorvelEnvironment_Variables()()(Value(Symbol{"skybox"}));
    const std::string* n = answer.get_if<std::string>() ? answer.get_if<std::string>() : symbol_name(answer);
    const std::string set = n && is_skybox_set(*n) ? *n : std::string("GenesisFinal");
    return {environment_skybox(set, s.number("size", 100.0), s.flag("additive", true))};
}

// Adds the groups in the order of the table. A random draw in one group comes before those of the
// next, so reordering groups changes the result even where they do not overlap.
EnvironmentItems build(const EnvironmentSpec& spec) {
    EnvironmentItems out;
    for (const EnvironmentGroupSpec& g : spec.groups) {
        // Lives for one pass of the loop and refers to g. The makers copy what they need out of
        // it, so no item holds on to it.
        const Settings s(g, spec.name);
        if (g.kind == "particles") out.emplace_back(particles(g, s));
        else if (g.kind == "smoke") out.emplace_back(smoke(g, s));
        else if (g.kind == "lightning") out.emplace_back(lightning(g, s));
        else if (g.kind == "drift") out.emplace_back(drift(g, s));
        else if (g.kind == "box") out.emplace_back(box(g, s));
        else if (g.kind == "credits") out.emplace_back(credits(g, spec.name));
        else if (g.kind == "skybox") out.emplace_back(skybox(s));
    }
    return out;
}

}  // namespace

std::vector<KorvelEnvironment> environments_of(const EnvironmentTableSpec& table) {
    // Takes effect at once and for all tables, including environments whose builders were made
    // earlier but have not run yet.
    if (table.transition_duration) g_transition_duration = *table.transition_duration;
    std::vector<KorvelEnvironment> out;
    for (const EnvironmentSpec& spec : table.environments) {
        // The builder owns a shared copy of the spec, so it does not depend on the table's
        // lifetime, and copies of the builder share one spec.
        auto kept = std::make_shared<const EnvironmentSpec>(spec);
        // Nothing is built here. Each call of the builder makes new items, with new random draws
        // and the variables of that moment.
        out.push_back({spec.name, EnvironmentBuilder([kept] { return build(*kept); })});
    }
    return out;
}

// Lists the textures an environment names, without building it. Names may repeat, and pictures
// that are chosen by variables, such as a sky box set, are not in the list because they are known
// only at build time.
std::vector<std::string> environment_texture_names(const EnvironmentSpec& spec) {
    std::vector<std::string> out;
    for (const EnvironmentGroupSpec& g : spec.groups) {
        out.insert(out.end(), g.textures.begin(), g.textures.end());
        // Smoke and lightning have no texture in the table; these two names must match the ones
        // their makers load.
        if (g.kind == "smoke") out.push_back("envSmokeA");
        if (g.kind == "lightning") out.push_back("envLightningA");
        // The body is empty except for credits, and read_group has checked that its entries are
        // lists headed by logo or section.
        for (const Value& b : g.body) {
            const ValueList& l = *b.get_if<ValueList>();
            if (head_is(b, "logo") && l.size() > 1 && symbol_name(l[1])) out.push_back(*symbol_name(l[1]));
            // Section settings start at index 4 and come in pairs, as in credits. Entries of the
            // wrong shape are passed over here, while credits throws for them.
            for (std::size_t i = 4; i + 1 < l.size(); i += 2)
                if (head_is(b, "section") && symbol_name(l[i]) && *symbol_name(l[i]) == "logo" && symbol_name(l[i + 1]))
                    out.push_back(*symbol_name(l[i + 1]) == "partner" ? std::string(partner_logo_texture)
                                                                       : *symbol_name(l[i + 1]));
        }
    }
    return out;
}

// Collects the tags of section titles and names in the order they appear, repeats included.
// Missing or malformed parts are skipped without an error, since credits reports them when it
// builds.
std::vector<std::string> environment_text_tags(const EnvironmentSpec& spec) {
    std::vector<std::string> out;
    for (const EnvironmentGroupSpec& g : spec.groups) {
        for (const Value& b : g.body) {
            if (!head_is(b, "section")) continue;
            const ValueList& l = *b.get_if<ValueList>();
            if (l.size() > 2 && symbol_name(l[2])) out.push_back(*symbol_name(l[2]));
            if (auto names = l.size() > 3 ? l[3].get_if<ValueList>() : nullptr)
                for (const Value& n : *names)
                    if (symbol_name(n)) out.push_back(*symbol_name(n));
        }
    }
    return out;
}

// Applies the menu table first, so a transition-duration in the world table overrides the one of
// the menu. A structural mistake in either table throws from here, as both are parsed on first
// use.
void install_game_environments() {
    define_KorvelEnvironmentsTable(environments_of(menu_environment_table()));
    extend_KorvelEnvironmentsTable(environments_of(world_environment_table()));
}

}  // namespace korvel
