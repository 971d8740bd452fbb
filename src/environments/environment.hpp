// Environments: named, animated background scenes (the nebulae and smoke behind the
// planet, the menu backdrops, the transition flashes, the intro, the finale, the credits).
//
// An environment in the table holds a builder; instantiating it calls the builder and
// answers a new environment holding the items themselves, so every instance draws its own
// random values. An item's animated fields are procedures of the environment time,
// evaluated at every draw: the scene at time t is a pure function of t, and any clock can
// drive it (a widget's own clock, the game's environment time, a wrapped or slowed time).
//
// Drawing is deferred: a draw evaluates every item once and queues the visible ones in the
// graphic context's render layers. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/maths.hpp"
#include "foundation/value.hpp"
#include "graphics/font.hpp"
#include "graphics/texture.hpp"
#include "physics/dynamics/resources.hpp"
#include "signals/signal.hpp"
#include "ui/input/devices.hpp"

namespace korvel {

class GraphicContext;

// A field that is either a constant or a procedure of the environment time; an empty one
// is "none".
template <class T>
class Animated {
public:
    using Procedure = std::function<T(double)>;
    Animated() = default;
    Animated(T value) : value_(std::move(value)), set_(true) {}
    Animated(Procedure f) : f_(std::move(f)), set_(bool(f_)) {}
    template <class F>
        requires(std::is_invocable_r_v<T, F, double> && !std::is_convertible_v<F, T> &&
                 !std::is_same_v<std::decay_t<F>, Procedure>)
    Animated(F f) : f_(std::move(f)), set_(true) {}

    bool is_set() const { return set_; }
    bool is_procedure() const { return bool(f_); }
    T at(double t) const { return f_ ? f_(t) : value_; }

private:
    T value_{};
    Procedure f_;
    bool set_ = false;
};

// A variables procedure: a name (a symbol, or a number such as 1 and 2) to a value. It
// carries per-use settings into the builders (which sky box set, which texture).
using EnvironmentVariables = std::function<Value(const Value& name)>;
// The variables used when a caller gives none: every name answers "no variables".
const EnvironmentVariables& no_environment_variables();

struct KorvelEnvironmentSprite {
    GraphicTexturePtr texture{};  // none: whatever texture is bound
    bool is_additive = false;
    bool is_camera_orientation = false;  // a billboard facing the camera
    Animated<Pivot> pivot{};
    Animated<Vec3> color{};  // none: white
    Animated<double> alpha{};
    Animated<double> size{};  // height of the quad in world units
    std::optional<int> layer{};
    double x_ratio = 1.0;  // width over height
    // Above 0: the sprite fades out as it comes nearer the camera than twice this distance
    // and is gone at it, so a background sprite sweeping past the camera never covers the
    // screen (0: it never fades).
    double fade_near = 0.0;
    // A soft picture (smoke, a glow) that looks the same drawn at reduced resolution, which
    // shades a quarter of its pixels (GraphicContext::draw_reduced).
    bool is_soft = false;
};

// A text's content: a plain value, a signal (its value when the item is made) or a
// procedure of the time (followed at every draw).
template <class T>
using EnvironmentTextField = std::variant<T, SignalPtr<T>, std::function<T(double)>>;

struct KorvelEnvironmentTextOptions {
    GraphicFontPtr font{};  // none: the big font of the font provider
    EnvironmentTextField<std::string> text = std::string();
    EnvironmentTextField<double> line_height = 3.0;
    EnvironmentTextField<Vec2> anchor = Vec2{0, 0};
    bool is_camera_orientation = true;
    Animated<Pivot> pivot{};
    Animated<Vec3> color{};
    Animated<double> alpha{};
    Animated<double> size{};  // kept, not used by drawing
    std::optional<int> layer{};
};

struct KorvelEnvironmentText {
    explicit KorvelEnvironmentText(KorvelEnvironmentTextOptions options);
    std::unique_ptr<GraphicText> gtext;
    EnvironmentTextField<std::string> text;
    std::string last_text;  // the string last given to gtext
    EnvironmentTextField<Vec2> anchor;
    EnvironmentTextField<double> line_height;
    bool is_camera_orientation = true;
    Animated<Pivot> pivot;
    Animated<Vec3> color;
    Animated<double> alpha;
    Animated<double> size;
    std::optional<int> layer;
    int layouts = 0;  // how often the text was laid out again (tests)
};

struct KorvelEnvironmentSkybox {
    GraphicTexturePtr texture_up{}, texture_front{}, texture_down{}, texture_back{}, texture_left{}, texture_right{};
    bool is_additive = false;
    Animated<Vec3> color{};
    Animated<double> alpha{};
    Animated<double> size{};  // edge of the cube
    std::optional<int> layer{};
};

// Items nest lists to any depth; drawing walks them flattened. Anything that is neither a
// list nor an item (a stray Value) is skipped.
struct EnvironmentItem;
using EnvironmentItems = std::vector<EnvironmentItem>;
struct EnvironmentItem {
    std::variant<Value, std::shared_ptr<KorvelEnvironmentSprite>, std::shared_ptr<KorvelEnvironmentText>,
                 std::shared_ptr<KorvelEnvironmentSkybox>, EnvironmentItems>
        item;
    EnvironmentItem() = default;
    EnvironmentItem(Value v) : item(std::move(v)) {}
    EnvironmentItem(std::shared_ptr<KorvelEnvironmentSprite> s) : item(std::move(s)) {}
    EnvironmentItem(std::shared_ptr<KorvelEnvironmentText> s) : item(std::move(s)) {}
    EnvironmentItem(std::shared_ptr<KorvelEnvironmentSkybox> s) : item(std::move(s)) {}
    EnvironmentItem(EnvironmentItems l) : item(std::move(l)) {}
};
using EnvironmentBuilder = std::function<EnvironmentItems()>;

struct KorvelEnvironment {
    std::string name;
    // A table entry holds its builder; an instance holds the items.
    std::variant<EnvironmentBuilder, EnvironmentItems> sprites;
};
using KorvelEnvironmentPtr = std::shared_ptr<const KorvelEnvironment>;

// ---- scoped settings -----------------------------------------------------------------------

Setting<bool>& KorvelEnvironment_may_use_camera_orientation();
// During a draw: the camera's up direction in world space, and the camera pivot.
Setting<Vec3>& KorvelEnvironment_CameraUp();
Setting<Pivot>& KorvelEnvironment_Camera();
// During instantiation and drawing: the variables. Outside them it answers 0.
Setting<EnvironmentVariables>& KorvelEnvironment_Variables();

// The fonts text items use by name ("big", "small", "player"). The program installs the
// game's font set; until then a text item draws with no font, which draws nothing.
using EnvironmentFontProvider = std::function<GraphicFontPtr(std::string_view name)>;
void set_environment_font_provider(EnvironmentFontProvider provider);
GraphicFontPtr environment_font(std::string_view name);

// ---- instantiation and drawing ---------------------------------------------------------------

// A new environment with env's name and freshly built items, or nullptr when env is none.
// Throws korvel::Error when env holds items rather than a builder. With the debug switch
// KorvelEnvionment-off the items are empty.
KorvelEnvironmentPtr KorvelEnvironment_instanciate(const KorvelEnvironment* env, EnvironmentVariables variables = {});
inline KorvelEnvironmentPtr KorvelEnvironment_instanciate(const KorvelEnvironmentPtr& env,
                                                          EnvironmentVariables variables = {}) {
    return KorvelEnvironment_instanciate(env.get(), std::move(variables));
}

struct EnvironmentDrawOptions {
    // none: items without a layer of their own go to the background layer.
    std::optional<int> layer = KorvelEnvironmentLayer;
    double global_alpha = 1.0;
    EnvironmentVariables variables{};
    std::optional<Pivot> pivot{};
};

// Queues the items of an instance for this frame; nothing for none or a table entry.
void KorvelEnvironment_Draw(const KorvelEnvironment* env, GraphicContext& ctx, double time,
                            const EnvironmentDrawOptions& options = {});
// The item walker the draw hands the items to.
void KorvelEnvironmentSprite_Draw(const EnvironmentItems& items, GraphicContext& ctx, std::optional<int> layer,
                                  double time, double global_alpha, const EnvironmentVariables& variables,
                                  const std::optional<Pivot>& pivot);
// Selects the texture of every sprite item once, so that loading is done before the first
// draw; texts and sky boxes are skipped.
void KorvelEnvironment_Preload(const KorvelEnvironment* env);

// The corners of one face of the sky box cube as drawn: x, y, z, u, v per corner in fan
// order, faces up, front, down, back, left, right.
struct SkyboxCorner {
    float x, y, z, u, v;
};
struct SkyboxFace {
    std::string_view name;
    SkyboxCorner corners[4];
};
const std::array<SkyboxFace, 6>& skybox_cube_faces();

// ---- the table ----------------------------------------------------------------------------

// A table of the environments keyed by name; of several with one name the first is kept.
void define_KorvelEnvironmentsTable(std::vector<KorvelEnvironment> environments);
// Builds such a table and merges it in, keeping the entries already there.
void extend_KorvelEnvironmentsTable(std::vector<KorvelEnvironment> environments);
// The environment of that name, or nullptr. The game's own tables are installed on the
// first look-up when no table was defined yet.
KorvelEnvironmentPtr KorvelEnvironmentsTable_ref(std::string_view name);
// Whether a table was defined; forgetting it lets the next look-up install the game's.
bool KorvelEnvironmentsTable_is_defined();
void KorvelEnvironmentsTable_forget();
// The names of the table, in definition order.
std::vector<std::string> KorvelEnvironmentsTable_names();

}  // namespace korvel
