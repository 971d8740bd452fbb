# The stand-in assets, made at build time by korvel-assets (tools/assets/):
#   korvel_pack_embedded  a library holding the pack and its directory; link it into a program
#                         and call korvel::register_embedded_pack() at start-up (the game
#                         links korvel_pack_builtin, the same with the pack inside the program);
#   korvel_font_metrics   the generated header assets/font_metrics.hpp with the glyph widths;
#   korvel_pack_beside(<target>)
#                         copies korveldata.pak next to the target's executable after a build.
# The generator only runs again when it changed (its sources are its dependencies).

set(KORVEL_FONT_DIRS /usr/share/fonts/truetype/dejavu /usr/share/fonts/opentype/noto /usr/share/fonts)
# The fonts are read on the building machine, also when the program is built for another.
find_file(KORVEL_FONT_SANS DejaVuSans.ttf PATHS ${KORVEL_FONT_DIRS} PATH_SUFFIXES truetype/dejavu NO_CMAKE_FIND_ROOT_PATH)
find_file(KORVEL_FONT_SANS_BOLD DejaVuSans-Bold.ttf PATHS ${KORVEL_FONT_DIRS} PATH_SUFFIXES truetype/dejavu NO_CMAKE_FIND_ROOT_PATH)
find_file(KORVEL_FONT_SERIF_BOLD DejaVuSerif-Bold.ttf PATHS ${KORVEL_FONT_DIRS} PATH_SUFFIXES truetype/dejavu NO_CMAKE_FIND_ROOT_PATH)
find_file(KORVEL_FONT_CJK NotoSansCJK-Regular.ttc PATHS ${KORVEL_FONT_DIRS} PATH_SUFFIXES opentype/noto NO_CMAKE_FIND_ROOT_PATH)
find_file(KORVEL_FONT_CJK_BOLD NotoSansCJK-Bold.ttc PATHS ${KORVEL_FONT_DIRS} PATH_SUFFIXES opentype/noto NO_CMAKE_FIND_ROOT_PATH)
foreach(font KORVEL_FONT_SANS KORVEL_FONT_SANS_BOLD KORVEL_FONT_SERIF_BOLD KORVEL_FONT_CJK KORVEL_FONT_CJK_BOLD)
  if(NOT ${font})
    message(FATAL_ERROR "The glyph sheets are drawn from DejaVu (DejaVuSans.ttf, DejaVuSans-Bold.ttf, "
      "DejaVuSerif-Bold.ttf) and Noto CJK (NotoSansCJK-Regular.ttc, NotoSansCJK-Bold.ttc), and ${font} was not found: "
      "install the Debian packages fonts-dejavu-core and fonts-noto-cjk (tools/deps.sh does).")
  endif()
endforeach()
# The glyph sheets hold the characters of the language tables, so a changed table draws them
# anew (a new table is picked up when the build is configured again, as the text library's
# list of tables is).
file(GLOB KORVEL_TEXT_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/texts/*.txt)
set(KORVEL_FONT_ARGS
  --font-sans ${KORVEL_FONT_SANS} --font-sans-bold ${KORVEL_FONT_SANS_BOLD}
  --font-serif-bold ${KORVEL_FONT_SERIF_BOLD} --font-cjk ${KORVEL_FONT_CJK}
  --font-cjk-bold ${KORVEL_FONT_CJK_BOLD}
  --texts ${CMAKE_SOURCE_DIR}/data/texts
  CACHE INTERNAL "")

set(pack_dir ${CMAKE_BINARY_DIR}/assets)
set(KORVEL_PACK_FILE ${pack_dir}/korveldata.pak CACHE INTERNAL "The generated asset pack")
set(KORVEL_PACK_TREE ${pack_dir}/tree CACHE INTERNAL "The generated asset files, below data/")
set(pack_directory_source ${pack_dir}/pack_directory.cpp)

# A build can take the generated files from another build of the same tree (its folder in
# KORVEL_PACK_FROM) instead of making them again: generation is deterministic, and the
# normal build's tests check it, so a second configuration (the sanitizers') would only
# spend minutes making the same bytes.
set(KORVEL_PACK_FROM "" CACHE PATH "A build folder of this tree whose generated assets this build takes as they are")

set(generated_stamp ${pack_dir}/generated.stamp)
set(vignettes_stamp ${pack_dir}/vignettes.stamp)
set(font_metrics_header ${CMAKE_BINARY_DIR}/generated/assets/font_metrics.hpp)
if(KORVEL_PACK_FROM)
  set(from ${KORVEL_PACK_FROM})
  foreach(file assets/korveldata.pak assets/pack_directory.cpp generated/assets/font_metrics.hpp)
    if(NOT EXISTS ${from}/${file})
      message(FATAL_ERROR "KORVEL_PACK_FROM is ${from}, which has no ${file}: build that folder first")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${generated_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVEL_PACK_TREE}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${from}/assets/tree ${KORVEL_PACK_TREE}
    COMMAND ${CMAKE_COMMAND} -E touch ${generated_stamp}
    DEPENDS ${from}/assets/korveldata.pak
    COMMENT "Taking the generated assets from ${from}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${KORVEL_PACK_FILE} ${pack_directory_source}
    COMMAND ${CMAKE_COMMAND} -E copy ${from}/assets/korveldata.pak ${KORVEL_PACK_FILE}
    COMMAND ${CMAKE_COMMAND} -E copy ${from}/assets/pack_directory.cpp ${pack_directory_source}
    DEPENDS ${generated_stamp}
    VERBATIM)
  add_custom_command(
    OUTPUT ${font_metrics_header}
    COMMAND ${CMAKE_COMMAND} -E copy ${from}/generated/assets/font_metrics.hpp ${font_metrics_header}
    DEPENDS ${from}/generated/assets/font_metrics.hpp
    VERBATIM)
else()
  # Three steps, each redone only when what it reads changed: the generated art and sounds;
  # the puzzle thumbnails, drawn by korvel-vignettes (tools/vignettes/) from the set-ups with
  # the game's drawing on the marble and planet textures of the first step (so a change of
  # the set-ups or of the drawing, which relinks it, draws them again); then the pack.
  add_custom_command(
    OUTPUT ${generated_stamp}
    COMMAND korvel-assets generate ${KORVEL_PACK_TREE} ${KORVEL_FONT_ARGS}
    COMMAND ${CMAKE_COMMAND} -E touch ${generated_stamp}
    DEPENDS korvel-assets ${KORVEL_TEXT_TABLES}
    COMMENT "Generating the stand-in assets"
    VERBATIM)
  # Drawn offscreen (SDL's offscreen driver on Mesa's EGL): no display is needed. A build of a
  # subset of the directories without the game's drawing has no drawer, and packs no thumbnails.
  if(KORVEL_DIRS AND NOT "game/drawing" IN_LIST KORVEL_DIRS)
    set(vignettes_stamp "")
  else()
    add_custom_command(
      OUTPUT ${vignettes_stamp}
      COMMAND korvel-vignettes ${KORVEL_PACK_TREE}
      COMMAND ${CMAKE_COMMAND} -E touch ${vignettes_stamp}
      DEPENDS korvel-vignettes ${generated_stamp}
      COMMENT "Drawing the puzzle thumbnails"
      VERBATIM)
  endif()
  add_custom_command(
    OUTPUT ${KORVEL_PACK_FILE} ${pack_directory_source}
    COMMAND korvel-assets assemble ${KORVEL_PACK_TREE} ${KORVEL_PACK_FILE}
    COMMAND korvel-assets dump ${KORVEL_PACK_TREE} ${pack_directory_source} korvel_pack_directory
    DEPENDS korvel-assets ${generated_stamp} ${vignettes_stamp}
    COMMENT "Packing the assets"
    VERBATIM)
  add_custom_command(
    OUTPUT ${font_metrics_header}
    COMMAND korvel-assets font-metrics ${font_metrics_header} ${KORVEL_FONT_ARGS}
    DEPENDS korvel-assets ${KORVEL_TEXT_TABLES}
    COMMENT "Measuring the glyph sheets' widths"
    VERBATIM)
endif()

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/pack_blob.S.in ${pack_dir}/pack_blob.S @ONLY)
set_source_files_properties(${pack_dir}/pack_blob.S PROPERTIES OBJECT_DEPENDS ${KORVEL_PACK_FILE})

# The registration, apart from the pack's bytes and directory, which come in two forms: a
# static library for the game, which carries its pack wherever it is copied, and a shared
# one for the test programs, so that a build writes the pack's megabytes once rather than
# once more into each program that links it. A cross build keeps to the static form.
add_library(korvel_pack_code STATIC EXCLUDE_FROM_ALL embedded_pack.cpp)
target_include_directories(korvel_pack_code PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvel_pack_code PUBLIC korvel_assets)
set(pack_data_sources ${pack_directory_source} ${pack_dir}/pack_blob.S ${CMAKE_CURRENT_SOURCE_DIR}/pack_blob_bytes.cpp)
add_library(korvel_pack_data_static STATIC EXCLUDE_FROM_ALL ${pack_data_sources})
target_include_directories(korvel_pack_data_static PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_library(korvel_pack_builtin INTERFACE)
target_link_libraries(korvel_pack_builtin INTERFACE korvel_pack_code korvel_pack_data_static)
add_library(korvel_pack_embedded INTERFACE)
if(CMAKE_CROSSCOMPILING OR WIN32)
  target_link_libraries(korvel_pack_embedded INTERFACE korvel_pack_builtin)
else()
  add_library(korvel_pack_data_shared SHARED EXCLUDE_FROM_ALL ${pack_data_sources})
  target_include_directories(korvel_pack_data_shared PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(korvel_pack_embedded INTERFACE korvel_pack_code korvel_pack_data_shared)
endif()

add_custom_target(korvel_font_metrics_header DEPENDS ${font_metrics_header})
add_library(korvel_font_metrics INTERFACE)
target_include_directories(korvel_font_metrics INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(korvel_font_metrics korvel_font_metrics_header)

function(korvel_pack_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVEL_PACK_FILE} $<TARGET_FILE_DIR:${target}>/korveldata.pak
    VERBATIM)
endfunction()
