#include "physics/dynamics/resources.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace korvel {

Vec3 RGB(double r, double g, double b) { return {r / 255.0, g / 255.0, b / 255.0}; }

const std::array<MarbleKindInfo, 10>& Korvel_MarblesInfo() {
    static const std::array<MarbleKindInfo, 10> info = {{
        {"cyan", RGB(0, 158, 243), RGB(0, 175, 255), "Blue"},
        {"magenta", RGB(206, 0, 254), RGB(255, 30, 255), "Pink"},
        {"yellow", RGB(255, 182, 37), RGB(255, 255, 30), "Yellow"},
        {"green", RGB(3, 236, 100), RGB(0, 255, 100), "Green"},
        {"red", RGB(255, 0, 0), RGB(255, 0, 0), "Red"},
        {"blue", RGB(0, 0, 255), RGB(40, 40, 255), "DarkBlue"},
        {"orange", RGB(255, 128, 0), RGB(255, 128, 0), "Orange"},
        {"white", RGB(255, 255, 255), RGB(255, 255, 255), "White"},
        // The black kind is drawn from white sprites.
        {"black", RGB(255, 255, 255), RGB(255, 255, 255), "Black"},
        {"rock", RGB(128, 128, 128), RGB(128, 128, 128), "Rock"},
    }};
    return info;
}

const MarbleKindInfo& Korvel_MarblesInfo_to_Info(int kind) { return Korvel_MarblesInfo()[std::size_t(std::clamp(kind, 0, 9))]; }
Vec3 Korvel_MarbleType_to_Color(int kind) { return Korvel_MarblesInfo_to_Info(kind).colour; }
Vec3 Korvel_MarbleType_to_BrightColor(int kind) { return Korvel_MarblesInfo_to_Info(kind).bright_colour; }
const std::string& Korvel_MarbleType_to_ColorStr(int kind) { return Korvel_MarblesInfo_to_Info(kind).text_tag; }

double KorvelClampMouseSpeed(int lock_counter, double, double, double speed, double, double frame_time) {
    if (lock_counter <= 2) return 0.0;
    double limit = 7200.0 * frame_time;
    return std::clamp(speed, -limit, limit);
}

double Korvel_joystick_precision_rotation_factor(double ratio) { return 40.0 * (2.0 + (25.0 - 2.0) * ratio); }

double Korvel_mouse_sensitivity(double s) {
    static constexpr double steps[6] = {1.2, 1.4, 1.6, 1.8, 2.0, 2.2};
    auto step = [](double i) { return steps[std::size_t(std::clamp(std::floor(i), 0.0, 5.0))]; };
    // The factor 1.8 kept by the procedure, times 10.
    constexpr double factor = 1.8 * 10;
    if (!std::isfinite(s)) s = 0;
    return s >= 0 ? factor * step(s) : factor / step(-s);
}

namespace {

GraphicTexturePtr texture(const std::string& name, int div_x = 1, int div_y = 1, bool alpha = false, bool colour_blind = false,
                          bool nearest_level = false) {
    GraphicTextureOptions o;
    o.div_x = div_x, o.div_y = div_y, o.alpha = alpha, o.nearest_level = nearest_level;
    // With a value the property names the file itself (1: the colour-blind file), whatever
    // the option says when the texture loads.
    if (colour_blind) o.properties = {TextureProperty{"color-blind", 1.0}};
    return make_GraphicTexture(name, o);
}

}  // namespace

GraphicTexturePtr guiWhiteTexture() {
    static const GraphicTexturePtr t = [] {
        GraphicTextureOptions o;
        o.alpha = true;
        o.preload_blocking = true;
        return make_GraphicTexture("guiWhite", o);
    }();
    return t;
}

KorvelR make_theKorvelResources(ShapeList& shapes, std::function<double()> mouse_speed_option,
                                std::function<bool()> colour_blind_option) {
    KorvelR r;
    r.MarbleTexture = texture("gameMarblesGG", 4, 4, true);
    r.MarbleFrozenTexture = texture("gameMarblesGF", 4, 4, true);
    r.MarbleTextureCB = texture("gameMarblesGG", 4, 4, true, true);
    r.MarbleFrozenTextureCB = texture("gameMarblesGF", 4, 4, true, true);
    r.f_ColorBlind = std::move(colour_blind_option);
    r.MarbleGlareTexture = texture("gameMarblesGX", 4, 4, true);
    // Only the level editor draws the icon sheet: it is read when it is drawn, not
    // preloaded and held by every game from its start.
    r.MarbleIndexTexture = make_GraphicTexture("KorveleditorIcons", {.div_x = 16, .div_y = 32, .alpha = true, .no_preload = true});
    r.MarbleColor = [](int kind) { return Korvel_MarbleType_to_Color(kind); };
    r.MarbleMire = r.MarbleTexture;
    r.MarbleMireIndex = 15;  // the sheet's last cell
    // The sparks: hundreds of small glows a frame, most of the pixels drawn in a burning wave.
    r.Flare = texture("particlesBasic", 2, 2, true, false, true);
    r.FlareIndex = 0;
    r.Trail = texture("particleTrail");
    r.Falloff = texture("falloff-xray");
    r.Falloff_black = texture("falloff-xray-black");
    r.Shape = [&shapes](std::string_view name) { return shapes.find(name); };
    r.f_MouseSensitivity = [option = std::move(mouse_speed_option)] { return Korvel_mouse_sensitivity(option ? option() : 0.0); };
    // The icon sheet as the hints and rules draw it (with its alpha): one texture, not a
    // second copy of the same picture read without it.
    r.Others = {texture("particleSpark"), texture("guiHintIcons", 4, 4, true), texture("guiHintFrameJourney")};
    return r;
}

KorvelR make_theKorvelResources(std::function<double()> mouse_speed_option, std::function<bool()> colour_blind_option) {
    return make_theKorvelResources(korvel_shapes(), std::move(mouse_speed_option), std::move(colour_blind_option));
}

std::string resolve_shape_name(std::optional<std::string_view> configuration_shape, std::optional<std::string_view> game_mode_shape) {
    if (configuration_shape && !configuration_shape->empty()) return std::string(*configuration_shape);
    if (game_mode_shape && !game_mode_shape->empty()) return std::string(*game_mode_shape);
    return std::string(Korvel_DefaultShapeName);
}

PlanetShape resolve_planet_shape(const KorvelR& resources, std::optional<std::string_view> configuration_shape,
                                 std::optional<std::string_view> game_mode_shape) {
    PlanetShape p{resolve_shape_name(configuration_shape, game_mode_shape)};
    if (!resources.Shape) return p;
    p.shape = resources.Shape(p.name);
    if (!p.shape && p.name != Korvel_DefaultShapeName) {
        p.name = std::string(Korvel_DefaultShapeName);
        p.shape = resources.Shape(p.name);
    }
    return p;
}

}  // namespace korvel
