# The stand-in assets, made at build time by korvel-assets (tools/assets/):
#   korvel_pack_embedded  a library holding the pack and its directory; link it into a program
#                         and call korvel::register_embedded_pack() at start-up;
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
foreach(font KORVEL_FONT_SANS KORVEL_FONT_SANS_BOLD KORVEL_FONT_SERIF_BOLD KORVEL_FONT_CJK)
  if(NOT ${font})
    message(FATAL_ERROR "The glyph sheets are drawn from DejaVu (DejaVuSans.ttf, DejaVuSans-Bold.ttf, "
      "DejaVuSerif-Bold.ttf) and Noto CJK (NotoSansCJK-Regular.ttc), and ${font} was not found: "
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
  --texts ${CMAKE_SOURCE_DIR}/data/texts
  CACHE INTERNAL "")

set(pack_dir ${CMAKE_BINARY_DIR}/assets)
set(KORVEL_PACK_FILE ${pack_dir}/korveldata.pak CACHE INTERNAL "The generated asset pack")
set(KORVEL_PACK_TREE ${pack_dir}/tree CACHE INTERNAL "The generated asset files, below data/")
set(pack_directory_source ${pack_dir}/pack_directory.cpp)

# Three steps, each redone only when what it reads changed: the generated art and sounds;
# the puzzle thumbnails, drawn by korvel-vignettes (tools/vignettes/) from the set-ups with
# the game's drawing on the marble and planet textures of the first step (so a change of
# the set-ups or of the drawing, which relinks it, draws them again); then the pack.
set(generated_stamp ${pack_dir}/generated.stamp)
set(vignettes_stamp ${pack_dir}/vignettes.stamp)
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

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/pack_blob.S.in ${pack_dir}/pack_blob.S @ONLY)
set_source_files_properties(${pack_dir}/pack_blob.S PROPERTIES OBJECT_DEPENDS ${KORVEL_PACK_FILE})

add_library(korvel_pack_embedded STATIC EXCLUDE_FROM_ALL
  embedded_pack.cpp ${pack_directory_source} ${pack_dir}/pack_blob.S)
target_include_directories(korvel_pack_embedded PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvel_pack_embedded PUBLIC korvel_assets)

set(font_metrics_header ${CMAKE_BINARY_DIR}/generated/assets/font_metrics.hpp)
add_custom_command(
  OUTPUT ${font_metrics_header}
  COMMAND korvel-assets font-metrics ${font_metrics_header} ${KORVEL_FONT_ARGS}
  DEPENDS korvel-assets ${KORVEL_TEXT_TABLES}
  COMMENT "Measuring the glyph sheets' widths"
  VERBATIM)
add_custom_target(korvel_font_metrics_header DEPENDS ${font_metrics_header})
add_library(korvel_font_metrics INTERFACE)
target_include_directories(korvel_font_metrics INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(korvel_font_metrics korvel_font_metrics_header)

function(korvel_pack_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVEL_PACK_FILE} $<TARGET_FILE_DIR:${target}>/korveldata.pak
    VERBATIM)
endfunction()
