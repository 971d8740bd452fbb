// Marble kinds and the physics constants shared by the physics driver, the planet shapes,
// the reactions, drawing and sound.
#pragma once

namespace korvel {

// ---- marble kinds ---------------------------------------------------------------------
// Kinds 0 to 5 are the six basic colours, 6 a seventh colour.
inline constexpr int Korvel_CyanMarble = 0;
inline constexpr int Korvel_MagentaMarble = 1;
inline constexpr int Korvel_YellowMarble = 2;
inline constexpr int Korvel_GreenMarble = 3;
inline constexpr int Korvel_RedMarble = 4;
inline constexpr int Korvel_BlueMarble = 5;
inline constexpr int Korvel_OrangeMarble = 6;
inline constexpr int Korvel_WhiteMarble = 7;
inline constexpr int Korvel_BlackMarble = 8;
inline constexpr int Korvel_RockMarble = 9;
inline constexpr int Korvel_NbBasicMarblesTypes = 6;
// Kinds 0 to 8; the rock kind lies outside this count.
inline constexpr int Korvel_NbMarblesTypes = 9;

// ---- physics constants ----------------------------------------------------------------
// A marble's diameter as the game draws it, and as the ball world resolves it (a little
// smaller, so that resting marbles do not touch by their drawn edges).
inline constexpr double Korvel_MarbleDiameter = 1.0;
inline constexpr float physics_marble_diameter = 0.95f;
// Balls nearer than this are paired, and stay paired until this far apart.
inline constexpr float physics_contact_distance = 1.3775f;
// Shape sweeps are cut into moves no longer than this per axis, so a fast marble cannot
// tunnel through a thin wall.
inline constexpr float physics_shape_step = 0.4f;
// Marble tables of the driver are indexed by ball id.
inline constexpr int Marble_Dynamics_NB_MAX_MARBLES = 256;

// ---- level parameters -----------------------------------------------------------------
struct GravityParameters {
    float airborn = 15.0f;          // attraction of a marble in the air
    float airborn_magnet = 120.0f;  // the air attraction it blends towards when sent
    float grounded = 600.0f;        // grounded, without marble contacts
    float grounded_solo = 200.0f;   // grounded, with at least one marble contact
    float magnetic = 18.75f;        // extra pull near the centre ...
    float magnetic_radius = 6.0f;   // ... within this radius
};

struct FrictionParameters {
    float airborn = 4.5f;             // drag in the air
    float grounded = 4.5f;            // grounded drag with at least one marble contact
    float grounded_solo = 0.5f;       // grounded drag without marble contacts
    float terminal_velocity = 80.0f;  // speed limit after each collision step
};

inline constexpr GravityParameters default_gravity_param{};
inline constexpr FrictionParameters default_friction_param{};

}  // namespace korvel
