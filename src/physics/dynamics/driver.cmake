korvel_library(korvel_marble_dynamics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/marble_dynamics.cpp
  PUBLIC_DEPS korvel_collision korvel_foundation)

# GCC 12's basic-block (SLP) vectorizer drops the float rounding of the inlined quaternion
# products that turn the planet, so the physics would differ between optimisation levels
# and compilers. Code that feeds the ball world with planet turns is built without it.
set(KORVEL_PHYSICS_DETERMINISM_FLAGS $<$<CXX_COMPILER_ID:GNU>:-fno-tree-slp-vectorize>)
target_compile_options(korvel_marble_dynamics PRIVATE ${KORVEL_PHYSICS_DETERMINISM_FLAGS})
