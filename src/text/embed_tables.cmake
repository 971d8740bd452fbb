# korvel_embed_table(<out-var> <function> <file>)
# Embeds a data table into the program at build time: generates a source whose function
# korvel::embedded::<function>() answers the file's bytes, regenerated when the file
# changes, and appends its path to <out-var>.
set(KORVEL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(korvel_embed_table out_var function file)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${function}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DFUNCTION=${function} -P ${KORVEL_EMBED_SCRIPT}
    DEPENDS ${file} ${KORVEL_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  # Each generated source names its bytes alike, and holds only data: it compiles alone.
  set_source_files_properties(${output} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} ${${out_var}} ${output} PARENT_SCOPE)
endfunction()
