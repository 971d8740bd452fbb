// Game-wide constants shared by gameplay, drawing and menus (render layers, marble sizes
// and colours, joystick and mouse tuning) and the resource bundle a game world receives:
// marble sprite sheets, effect textures, the shape lookup and the mouse sensitivity.
// Textures are shared: every bundle refers to the same texture objects.
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/maths.hpp"
#include "graphics/texture.hpp"
#include "physics/dynamics/marble_kinds.hpp"
#include "physics/dynamics/shapes.hpp"

namespace korvel {

// ---- scalar constants ---------------------------------------------------------------------

// Drawing size of a marble sprite relative to the marble's diameter.
inline constexpr double Korvel_MarbleDiameter_borderless_ratio = 1.24;
inline constexpr double Korvel_joystick_rotation_damping = 0.2;
inline constexpr double Korvel_joystick_precision_rotation_damping = 0.008;
inline constexpr double Korvel_joystick_precision_rotation_damping_fast = 0.016;

// ---- render layers (drawn in increasing order) -----------------------------------------------

inline constexpr int KorvelEnvironmentLayer = 0;
inline constexpr int KorvelBluringLayer = 1;
inline constexpr int KorvelShapeLayer = 2;
inline constexpr int KorvelBetweenShapeMarbleLayer = 3;
inline constexpr int KorvelMarbleLayer = 4;
inline constexpr int KorvelMarbleEffectLayer = 5;
inline constexpr int KorvelAboveMarbleLayer = 6;
inline constexpr int KorvelMarbleTrajectoryLayer = 7;
inline constexpr int KorvelBackgroundLayer = 7;  // shares the trajectories' layer
inline constexpr int KorvelMainMenuLayer = 8;
inline constexpr int KorvelTitleLayer = 9;
inline constexpr int KorvelTopLayer = 10;
inline constexpr int KorvelCursorLayer = 11;
inline constexpr int KorvelNbLayers = 12;

// ---- marble kinds ---------------------------------------------------------------------------

// r, g, b from 0 to 255 as a colour of components 0 to 1.
Vec3 RGB(double r, double g, double b);

struct MarbleKindInfo {
    std::string colour_name;  // cyan, magenta, ...
    Vec3 colour;
    Vec3 bright_colour;
    std::string text_tag;     // the tag of its display name (Blue, Pink, ...)
};

// The ten kinds, indexed by marble kind.
const std::array<MarbleKindInfo, 10>& Korvel_MarblesInfo();
// The entry of a kind clamped into 0-9.
const MarbleKindInfo& Korvel_MarblesInfo_to_Info(int kind);
Vec3 Korvel_MarbleType_to_Color(int kind);
Vec3 Korvel_MarbleType_to_BrightColor(int kind);
const std::string& Korvel_MarbleType_to_ColorStr(int kind);

// ---- mouse and joystick ---------------------------------------------------------------------

// The planet's mouse speed: nothing while the lock counter is 2 or less, otherwise the
// speed clamped into +-7200 x frame time. (The unused arguments keep the caller's order.)
double KorvelClampMouseSpeed(int lock_counter, double a, double b, double speed, double c, double frame_time);
double Korvel_joystick_precision_rotation_factor(double ratio);
// The sensitivity for the MouseSpeed option s: 18 x step(s) for s >= 0, 18 / step(-s) for
// s < 0, step(i) being 1.2, 1.4, ... 2.2 for i from 0 to 5 (clamped; a fractional option
// counts by its integer part).
double Korvel_mouse_sensitivity(double mouse_speed_option);

// ---- the resource bundle ----------------------------------------------------------------------

// guiWhite: blocking preload, with alpha; made with the constants.
GraphicTexturePtr guiWhiteTexture();

// The bundle of shared drawing resources and look-ups a game world is created with.
// Every field is empty (the "false" of the design) unless set.
struct KorvelR {
    GraphicTexturePtr MarbleTexture;
    GraphicTexturePtr MarbleFrozenTexture;
    // The same two sheets with the colour-blind aid's marks. Both pairs stay loaded and the
    // option is read each time a marble is drawn, so that a change shows on the next frame
    // without a texture read in the middle of a game.
    GraphicTexturePtr MarbleTextureCB;
    GraphicTexturePtr MarbleFrozenTextureCB;
    std::function<bool()> f_ColorBlind;
    GraphicTexturePtr MarbleGlareTexture;
    GraphicTexturePtr MarbleIndexTexture;
    std::function<Vec3(int)> MarbleColor;
    GraphicTexturePtr MarbleMire;
    std::optional<int> MarbleMireIndex;
    GraphicTexturePtr Flare;
    std::optional<int> FlareIndex;
    GraphicTexturePtr Trail;
    GraphicTexturePtr Lightning;  // never set by the game
    GraphicTexturePtr Smoke;      // never set by the game
    GraphicTexturePtr Falloff;
    GraphicTexturePtr Falloff_black;
    std::function<ConcreteShape*(std::string_view)> Shape;  // null for an unknown name
    std::function<double()> f_MouseSensitivity;
    std::vector<GraphicTexturePtr> Others;

    // The current mouse sensitivity; 0 when the bundle has no sensitivity procedure.
    double MouseSensitivity() const { return f_MouseSensitivity ? f_MouseSensitivity() : 0.0; }
    // Whether the colour-blind aid is on now; off when the bundle has no reader.
    bool ColorBlind() const { return f_ColorBlind && f_ColorBlind(); }
    // The sheet a marble is drawn from: the frozen or the plain one, with the aid's marks
    // when colour_blind holds (and the bundle has them).
    const GraphicTexturePtr& MarbleSheet(bool frozen, bool colour_blind) const {
        const GraphicTexturePtr& marked = frozen ? MarbleFrozenTextureCB : MarbleTextureCB;
        if (marked && colour_blind) return marked;
        return frozen ? MarbleFrozenTexture : MarbleTexture;
    }
};

// A new bundle over the shape list, reading the MouseSpeed option through the given
// procedure on each sensitivity call (the option's default is 0) and the colour-blind aid
// through the other on each marble drawn (off when none is given).
KorvelR make_theKorvelResources(ShapeList& shapes, std::function<double()> mouse_speed_option,
                                std::function<bool()> colour_blind_option = nullptr);
// The same over the game's shape list.
KorvelR make_theKorvelResources(std::function<double()> mouse_speed_option, std::function<bool()> colour_blind_option = nullptr);

// The name of a game's shape: its set-up's, else its game mode's, else the default shape.
std::string resolve_shape_name(std::optional<std::string_view> configuration_shape, std::optional<std::string_view> game_mode_shape);

// The planet a game world plays on, with the name it goes by.
struct PlanetShape {
    std::string name;
    ConcreteShape* shape = nullptr;
};
// The shape named as resolve_shape_name says, looked up through the bundle; a name that is
// not among the bundle's shapes (a misspelt table entry, or the old default "CubicShape")
// falls back to the default shape, so the world never plays on no planet. The shape is null
// only when the bundle has no shape lookup or no default shape.
PlanetShape resolve_planet_shape(const KorvelR& resources, std::optional<std::string_view> configuration_shape,
                                 std::optional<std::string_view> game_mode_shape);

// Declared next to the bundle; nothing in the game builds one.
struct GameEngine {
    std::any Time, Input, GraphicContext, Resources, Update;
};

}  // namespace korvel
