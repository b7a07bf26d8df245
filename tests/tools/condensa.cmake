# The stand-in for the external engine tool, built for the tests only, alone in its own folder so
# that putting that folder first on PATH exposes nothing else. A test folder's extras.cmake uses it:
#   include("${CMAKE_CURRENT_LIST_DIR}/../tools/condensa.cmake")
#   parcelon_use_condensa_standin(${target})
# which defines CONDENSA_STANDIN_DIR (the folder holding `condensa`) in that test program.
include_guard(GLOBAL)

add_executable(condensa "${CMAKE_CURRENT_LIST_DIR}/condensa/condensa.cpp")
set_target_properties(condensa PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/tools/condensa-bin")
parcelon_strict_warnings(condensa)

function(parcelon_use_condensa_standin target)
  add_dependencies(${target} condensa)
  target_compile_definitions(${target} PRIVATE CONDENSA_STANDIN_DIR="$<TARGET_FILE_DIR:condensa>")
endfunction()
