# The runner that measures a started program's own peak memory (see peak_exec/peak_exec.cpp),
# built for the tests only. A test folder's extras.cmake uses it:
#   include("${CMAKE_CURRENT_LIST_DIR}/../tools/peak_exec.cmake")
#   parcelon_use_peak_exec(${target})
# which defines PEAK_EXEC (the runner's path) in that test program. It is built without the
# sanitizers: their run-time's pages would be the floor of every peak it reports.
include_guard(GLOBAL)

add_executable(peak_exec "${CMAKE_CURRENT_LIST_DIR}/peak_exec/peak_exec.cpp")
parcelon_strict_warnings(peak_exec)
if(PARCELON_SANITIZE)
  target_compile_options(peak_exec PRIVATE -fno-sanitize=all)
  target_link_options(peak_exec PRIVATE -fno-sanitize=all)
endif()

function(parcelon_use_peak_exec target)
  add_dependencies(${target} peak_exec)
  target_compile_definitions(${target} PRIVATE PEAK_EXEC="$<TARGET_FILE:peak_exec>")
endfunction()
