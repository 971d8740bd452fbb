# The ball world's scenes on the game's own planet shapes.
target_sources(bench_physics PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shape_benchmarks.cpp)
target_link_libraries(bench_physics PRIVATE korvel_shapes)
