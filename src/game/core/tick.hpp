// The phases of one game tick, as free functions over the world. Korvel_update (tick.cpp)
// lists them once, in their order, with what each does; each walks the live objects of one
// class.
#pragma once

#include "game/core/world.hpp"

namespace korvel {

void advance_clock_and_input(Korvel& w);
void age_effects(Korvel& w);
void turn_planet(Korvel& w);
void rank_waiting_marbles(Korvel& w);
void age_real_time_effects(Korvel& w);
void carry_marble_values_forward(Korvel& w);
void place_camera(Korvel& w);
void push_marbles_to_physics(Korvel& w);
void step_physics(Korvel& w);
// What the physics step hands the marble driver this tick.
UpdateParams physics_update_params(const Korvel& w);
void install_planet_shape(Korvel& w);
void read_contacts_and_heat(Korvel& w);
void run_reactions_and_camera(Korvel& w);
void draw_effects(Korvel& w);
void draw_planet(Korvel& w);
void place_waiting_marbles(Korvel& w);
void draw_real_time_effects(Korvel& w);
void run_marble_lives(Korvel& w);  // life.cpp
void apply_sending_rules(Korvel& w);
void launch_waiting_marbles(Korvel& w);
void advance_sending_timer(Korvel& w);

// One marble's life in a tick, and the length of a burn at a fire level.
void marble_life(Korvel& w, Marble& m);
double burn_time(int fire_level, MarbleMode mode);

// The default layout of waiting marbles: a ring around the planet, moving in by 2.1 units.
Vec3 ring_sender_position(double rank, double fraction);

}  // namespace korvel
