# Packs the build's generated tree (TREE) again and checks that the pack is byte for byte
# the one the build made (EXPECTED).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} assemble ${TREE} ${WORK}/korveldata.pak RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "korvel-assets assemble failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${WORK}/korveldata.pak RESULT_VARIABLE different)
file(REMOVE_RECURSE ${WORK})
if(different)
  message(FATAL_ERROR "packing the same files again made a different pack")
endif()
