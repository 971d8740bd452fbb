# Game modes, the saved player data and options, and the puzzle configurations.
korvel_library(korvel_game_modes
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/data_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/game_mode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configuration.cpp
  PUBLIC_DEPS korvel_foundation korvel_ui_signals)
