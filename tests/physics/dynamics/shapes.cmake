korvel_test(physics_dynamics_shapes_test LABEL physics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shapes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shape_collision_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shape_rain_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp
  DEPS korvel_shapes korvel_marble_dynamics korvel_collision korvel_graphics)
# The rain scene turns the planet with the foundation's quaternions, as the driver's tests do.
target_compile_options(physics_dynamics_shapes_test PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-tree-slp-vectorize>)
