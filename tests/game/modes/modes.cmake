korvel_test(game_modes_test LABEL game
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/game_mode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configuration_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saved_file_test.cpp
  DEPS korvel_game_modes korvel_serialize)
