// How much the back end's texturing scales the colour it modulates while sphere mapping is
// on: 2 for the Direct3D back ends where they generate the coordinates (their stage then
// modulates twice over), 1 elsewhere. An entry of our own beyond the table, asked for by
// name ("glxGetSphereMapColorScale") when the table is filled; a back end without it
// answers 1. A pass drawn through the sphere map divides its colour by this to look alike
// on every back end.
#pragma once

namespace korvel {

float glx_sphere_map_color_scale();

}  // namespace korvel
