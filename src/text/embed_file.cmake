# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_file.cmake
# Writes a C++ source whose function korvel::embedded::<name>() answers the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines of 32 bytes so that compilers and diffs stay comfortable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n#include <string_view>\n\n"
  "namespace korvel::embedded {\n"
  "namespace {\nconst unsigned char bytes[] = {\n${bytes}0x00};\n}\n"
  "std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(bytes), std::size_t(${size})}; }\n"
  "}  // namespace korvel::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
