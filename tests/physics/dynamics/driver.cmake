korvel_test(physics_driver_test LABEL physics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/marble_dynamics_test.cpp ${CMAKE_CURRENT_LIST_DIR}/rain_scene_test.cpp
  DEPS korvel_marble_dynamics korvel_foundation)
# The scenes turn the planet with the foundation's quaternions (see src/physics/dynamics/driver.cmake).
target_compile_options(physics_driver_test PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-tree-slp-vectorize>)
