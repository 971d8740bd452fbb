/*
 * Turns a picture number into its six award sockets and a builder that makes the picture,
 * converting the sockets from texture pixels when it runs and storing them on the widget both as
 * named positions and as the list the HUD reads back.
 */
#include "menus/hud/great_circle.hpp"

#include <array>
#include <string>

#include "menus/kit/scene.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

namespace {
const std::array<std::vector<Vec2>, 9> sockets = {{
    {{329, 275}, {697, 277}, {696, 748}, {329, 749}, {193, 512}, {828, 512}},
    {{311, 266}, {711, 266}, {711, 764}, {311, 764}, {159, 512}, {861, 512}},
    {{292, 274}, {433, 200}, {592, 200}, {731, 274}, {341, 804}, {684, 804}},
    {{333, 217}, {692, 217}, {512, 839}, {512, 157}, {155, 512}, {869, 512}},
    {{194, 413}, {193, 609}, {830, 413}, {829, 609}, {513, 169}, {513, 855}},
    {{282, 793}, {512, 876}, {739, 793}, {304, 248}, {510, 176}, {716, 246}},
    {{318, 251}, {706, 251}, {510, 851}, {512, 183}, {179, 512}, {844, 512}},
    {{512, 176}, {848, 512}, {512, 845}, {178, 512}, {760, 260}, {762, 762}},
    {{512, 184}, {696, 788}, {511, 844}, {327, 788}, {163, 512}, {860, 512}},
}};
const std::vector<Vec2> none;
}  // namespace

// Picture 1 is row 0 of the table. Any other number answers the one static empty vector, so the
// reference never dangles.
const std::vector<Vec2>& circle_sockets(int n) { return n >= 1 && n <= 9 ? sockets[std::size_t(n - 1)] : none; }

// Pixel 512 maps to 0; the first socket of picture 1, {329, 275}, becomes about {-0.36, -0.46}.
Vec2 socket_position(Vec2 p) { return {2.0 * p.x / 1024.0 - 1.0, 2.0 * p.y / 1024.0 - 1.0}; }

CircleBuilder CircleMaker(int n) {
    if (n < 1 || n > 9) return {};
    return [n](Widget& parent, double size) {
        // 3 gives hudGreatCircleC; the range test above keeps the letter between A and I.
        const std::string name = std::string("hudGreatCircle") + char('A' + n - 1);
        WidgetOptions wo;
        wo.name = name;
        wo.parent = &parent;
        wo.layer = hud_shape_layer;
        wo.size = {size, size};
        wo.square_pixels = SquarePixels::y_axis;
        wo.alpha = 0.4;
        ValueList list;
        int i = 0;
        for (Vec2 s : circle_sockets(n)) {
            const Vec2 p = socket_position(s);
            wo.reference_positions["award-" + std::to_string(i++)] = p;
            list.push_back(Value(p));
        }
        WidgetPtr w = WidgetImage({.widget = wo, .texture = kit_opaque_texture(name), .additive = true});
        w->dictionary_set_value("minor-awards", Value(list));
        return w;
    };
}

}  // namespace korvel
