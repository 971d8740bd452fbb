// The great-circle pictures around the planet: nine drawings, each with six award sockets.
// A world names its picture by number (1 to 9); CircleMaker answers the builder of that
// picture, or an empty builder for any other number.
#pragma once

#include <functional>
#include <vector>

#include "foundation/maths.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

// Makes the picture under a parent and answers it.
using CircleBuilder = std::function<WidgetPtr(Widget& parent, double size)>;

// The sockets of picture n in pixels of its 1024 x 1024 texture; empty for another n.
const std::vector<Vec2>& circle_sockets(int n);
// A socket in the picture's own frame: 2 v / 1024 - 1 on both axes (the centre is 0, 0).
Vec2 socket_position(Vec2 pixels);

// The builder of picture n (1 to 9): an additive image of texture hudGreatCircleA ... I on
// the shape layer, alpha 0.4, square pixels along y, named after its texture, with the
// sockets as its reference positions ("award-0" ...) and in its field `minor-awards` (a
// list of Vec2). Any other n: an empty builder.
CircleBuilder CircleMaker(int n);

// The shape layer, on which the great circle turns around the planet (the resources' own
// numbering, kept here so that the HUD needs nothing of the physics layer).
inline constexpr int hud_shape_layer = 2;  // KorvelShapeLayer

}  // namespace korvel
