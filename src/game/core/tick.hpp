// The phases of one game tick, as free functions over the world. Korvel_update calls them
// in this order; each walks the live objects of one class.
#pragma once

#include "game/core/world.hpp"

namespace korvel {

void phase73_global(Korvel& w);             // clock, control record, input, control chain, requests
void phase74_particles(Korvel& w);          // effect age += game step
void phase75_planet(Korvel& w);             // rotation impulses, planet pivot, shape
void phase76_premarbles(Korvel& w);         // waiting-marble ranks and timers
void phase77_particles_actual(Korvel& w);   // effect age += real frame time
void phase78_marbles(Korvel& w);            // past values, graphics time, comet flag
void phase79_camera(Korvel& w);             // camera pivot
void phase82_marbles(Korvel& w);            // marble facts to the physics balls
void phase83_physics(Korvel& w);            // one physics step
void phase84_planet_shape(Korvel& w);       // shape installation
void phase86_marbles(Korvel& w);            // contacts read back, heat, events
void phase87_global(Korvel& w);             // camera, blur, reactions, environment
void phase88_draw_particles(Korvel& w);
void phase89_draw_planet(Korvel& w);
void phase90_premarbles(Korvel& w);         // waiting-marble placement
void phase91_draw_particles_actual(Korvel& w);
void phase92_marbles(Korvel& w);            // life states (life.cpp)
void phase93_global(Korvel& w);             // kind lists, sending rules, report, senders
void phase94_premarbles(Korvel& w);         // launching of waiting marbles
void phase95_global(Korvel& w);             // sending timer

// One marble's life in a tick, and the length of a burn at a fire level.
void marble_life(Korvel& w, Marble& m);
double burn_time(int fire_level, MarbleMode mode);

// The default layout of waiting marbles: a ring around the planet, moving in by 2.1 units.
Vec3 ring_sender_position(double rank, double fraction);

}  // namespace korvel
