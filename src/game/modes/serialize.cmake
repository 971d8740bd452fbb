# The serialized object encoding. It depends on foundation only; the shape caches
# (physics/dynamics, built earlier) include this file too, so it may have run already.
if(TARGET korvel_serialize)
  return()
endif()
korvel_library(korvel_serialize SOURCES ${CMAKE_SOURCE_DIR}/src/game/modes/serialize.cpp)

korvel_fuzz(fuzz_serialize SOURCES ${CMAKE_SOURCE_DIR}/tests/game/modes/fuzz_serialize.cpp DEPS korvel_serialize)
