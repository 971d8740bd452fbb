korvel_test(physics_driver_test LABEL physics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/marble_dynamics_test.cpp ${CMAKE_CURRENT_LIST_DIR}/rain_scene_test.cpp
  DEPS korvel_marble_dynamics korvel_foundation)
