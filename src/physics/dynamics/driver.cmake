korvel_library(korvel_marble_dynamics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/marble_dynamics.cpp
  PUBLIC_DEPS korvel_collision korvel_foundation)
