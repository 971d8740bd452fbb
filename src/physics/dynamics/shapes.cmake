# The planet shapes. korvel_shape_defs holds the shape table's rows, the records of the
# caches and their hand-over to the ball world (the shape compiler, tools/shapes, and the
# physics driver link it); korvel_shapes is the game's shape list with the table and the
# two caches compiled at build time embedded, and the game resources.
korvel_library(korvel_shape_defs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shape_records.cpp
  PUBLIC_DEPS korvel_encoding korvel_collision korvel_foundation)

set(KORVEL_SHAPE_TABLE ${CMAKE_SOURCE_DIR}/data/shapes/shapes.txt)
set(_shape_meshes ${CMAKE_CURRENT_BINARY_DIR}/shape_meshes.bin)
set(_shape_compiled ${CMAKE_CURRENT_BINARY_DIR}/shape_compiled.bin)
add_custom_command(OUTPUT ${_shape_meshes} ${_shape_compiled}
  COMMAND korvel-shapes build ${KORVEL_SHAPE_TABLE} ${_shape_meshes} ${_shape_compiled}
  DEPENDS korvel-shapes ${KORVEL_SHAPE_TABLE}
  COMMENT "Compiling the planet shapes"
  VERBATIM)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/shape_embed.S CONTENT [[
#if defined(__ELF__)
    .section .rodata
#else
    .section .rdata, "dr"
#endif
    .balign 16
    .global korvel_shape_table_data
    .global korvel_shape_table_end
korvel_shape_table_data:
    .incbin "@KORVEL_SHAPE_TABLE@"
korvel_shape_table_end:
    .byte 0
    .balign 16
    .global korvel_shape_meshes_data
    .global korvel_shape_meshes_end
korvel_shape_meshes_data:
    .incbin "@_shape_meshes@"
korvel_shape_meshes_end:
    .balign 16
    .global korvel_shape_compiled_data
    .global korvel_shape_compiled_end
korvel_shape_compiled_data:
    .incbin "@_shape_compiled@"
korvel_shape_compiled_end:
#if defined(__ELF__)
    .section .note.GNU-stack,"",@progbits
#endif
]] @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/shape_embed.S PROPERTIES
  OBJECT_DEPENDS "${KORVEL_SHAPE_TABLE};${_shape_meshes};${_shape_compiled}")

korvel_library(korvel_shapes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shapes.cpp ${CMAKE_CURRENT_LIST_DIR}/resources.cpp ${CMAKE_CURRENT_BINARY_DIR}/shape_embed.S
          ${_shape_meshes} ${_shape_compiled}
  PUBLIC_DEPS korvel_shape_defs korvel_graphics korvel_encoding korvel_foundation)
