// The game's two environment tables, written as data (data/environments/menu.txt and
// worlds.txt, embedded into the program) and the item makers they are written in: menu
// particles, credits lines, sky boxes, smoke puffs, lightning flashes, drifting sprites
// and sprite boxes. The menu table is defined first and the world table extends it, so a
// world environment named like a menu one never replaces it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environments/environment.hpp"
#include "foundation/value.hpp"

namespace korvel {

// The life of a transition's particles, and the length of a transition for the session
// controllers.
double transitionDuration();

// ---- item makers ----------------------------------------------------------------------------

// One particle: a sprite that lives from start to start + duration (each drawn once with
// its -var spread), with size, alpha, colour and placement following their curves over
// its life. Angles are degrees; radius is the distance before the camera (negative is in
// front). Placement composes, from the camera: a roll turning at `roll` degrees a second,
// the distance, a turn across the view by init-x and one up it by init-y, a turn about the
// view's axis by the orientation (which carries the particle around the centre), a turn of
// `move` degrees away from there along the oriented direction, and a spin in place at
// `spin` degrees a second.
struct ParticleOptions {
    std::optional<int> layer{};
    bool is_additive = true;
    bool is_camera_orientation = true;
    double start = 0.0, start_var = 0.0;
    double duration = 2.0, duration_var = 0.0;
    double size = 10.0, size_var = 0.0;
    std::string size_curve = "auzwrka";
    double alpha = 0.1, alpha_var = 0.0;
    std::string alpha_curve = "auzwrka";
    double init_x = 0.0, init_y = 0.0, init_x_var = 0.0, init_y_var = 0.0;
    std::string init_x_curve = "z", init_y_curve = "z";
    double orientation = 0.0, orientation_var = 180.0;
    std::string orientation_curve = "z";
    double move = 10.0, move_var = 0.0;
    std::string move_curve = "az";
    double radius = -5.0, radius_var = 0.0;
    std::string radius_curve = "z";
    double spin = 0.0, spin_var = 0.0;
    std::string spin_curve = "z";
    double roll = 0.0, roll_var = 0.0;
    std::string roll_curve = "z";
    std::optional<Vec3> color{}, color_end{};
    std::string color_curve = "a";
    double x_ratio = 1.0;
};
std::shared_ptr<KorvelEnvironmentSprite> environment_particles(GraphicTexturePtr texture, const ParticleOptions& o);

// One credits line: a centred text rising from below the view to above it during its life.
struct TextLineOptions {
    std::optional<int> layer{};
    double start = 0.0, duration = 12.0;
    std::string font = "big";
    double line_height = 1.5;
    std::optional<Vec3> color{}, color_end{};
    std::string color_curve = "az";
};
std::shared_ptr<KorvelEnvironmentText> environment_text_line(EnvironmentTextField<std::string> text,
                                                             const TextLineOptions& o);
// A picture that rises like a credits line.
std::shared_ptr<KorvelEnvironmentSprite> credits_logo(GraphicTexturePtr texture, double start, double x_ratio = 2.0,
                                                      bool additive = false, double size = 4.5, double duration = 12.0);

// A sky box of the named set (its six faces name-up, name-front, ... in the skybox folder).
std::shared_ptr<KorvelEnvironmentSkybox> environment_skybox(std::string_view set, double size = 100.0,
                                                            bool additive = false, double alpha = 1.0);
// Whether the pack holds the six faces of a set.
bool is_skybox_set(std::string_view set);

// Six sprites of the texture forming a box around the centre, each 1 % larger than the box
// so that the seams do not show.
EnvironmentItems environment_sprite_box(GraphicTexturePtr texture, double size = 100.0, bool additive = false,
                                        std::optional<Vec3> color = std::nullopt, double alpha = 1.0);

// The environment texture of an asset name: smoke and the Frac pictures that carry an
// alpha channel are read with it. With nearest_level it samples its nearest mipmap level
// only (a texture of its own).
GraphicTexturePtr environment_texture(std::string_view name, bool alpha = false, bool nearest_level = false);

// ---- the tables as data ---------------------------------------------------------------------

// One group of items of a table row: its kind and its settings in written order.
struct EnvironmentGroupSpec {
    std::string kind;  // particles, smoke, lightning, drift, box, credits, skybox
    int count = 1;
    std::vector<std::string> textures;
    std::optional<Value> texture_variable;  // particles whose picture the variables name
    std::vector<std::pair<std::string, Value>> settings;
    ValueList body;  // the credits' logo and sections
};
struct EnvironmentSpec {
    std::string name;
    std::vector<EnvironmentGroupSpec> groups;
};
struct EnvironmentTableSpec {
    std::optional<double> transition_duration;
    std::vector<EnvironmentSpec> environments;
};

// Reads a table; a malformed row, an unknown group kind or setting, or a value of the
// wrong kind throws korvel::Error naming the source and the environment.
EnvironmentTableSpec parse_environment_table(std::string_view text, std::string_view source);
// The embedded tables.
const EnvironmentTableSpec& menu_environment_table();
const EnvironmentTableSpec& world_environment_table();

// The environments of a table, each with a builder that makes its items from the spec.
std::vector<KorvelEnvironment> environments_of(const EnvironmentTableSpec& table);

// Every texture name a spec's groups use, for the checks against the pack.
std::vector<std::string> environment_texture_names(const EnvironmentSpec& spec);
// Every text tag the credits use.
std::vector<std::string> environment_text_tags(const EnvironmentSpec& spec);

// Defines the menu table and extends it with the world table.
void install_game_environments();

}  // namespace korvel
