# Game modes, the saved player data and options, and the puzzle configurations.
korvel_library(korvel_game_modes
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/data_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_mode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_mode_fields.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configuration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saved_file.cpp
  PUBLIC_DEPS korvel_foundation korvel_ui_signals
  DEPS korvel_serialize korvel_platform_window)

korvel_fuzz(fuzz_saved_data SOURCES ${CMAKE_SOURCE_DIR}/tests/game/modes/fuzz_saved_data.cpp
  DEPS korvel_game_modes korvel_serialize)
