korvel_test(physics_dynamics_shapes_test LABEL physics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shapes_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shape_collision_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shape_rain_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp
  DEPS korvel_shapes korvel_marble_dynamics korvel_collision korvel_graphics)
