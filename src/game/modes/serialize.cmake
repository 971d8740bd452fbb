# The serialized object encoding. It depends on foundation only; the shape caches
# (physics/dynamics) include this file too, so the target may already exist.
if(NOT TARGET korvel_serialize)
  korvel_library(korvel_serialize SOURCES ${CMAKE_SOURCE_DIR}/src/game/modes/serialize.cpp)
endif()

korvel_fuzz(fuzz_serialize SOURCES ${CMAKE_SOURCE_DIR}/tests/game/modes/fuzz_serialize.cpp DEPS korvel_serialize)
