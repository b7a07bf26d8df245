target_sources(${target} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/run_binary.cpp")
# The program runs under peak_exec, so its peak memory is its own.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/peak_exec.cmake")
parcelon_use_peak_exec(${target})

# cmake --install into a fresh prefix: the installed program finds the assets installed with it.
add_test(NAME Install.InstalledProgramReadsItsOwnAssets
  COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DPREFIX=${CMAKE_BINARY_DIR}/install-test-prefix
          -P "${CMAKE_CURRENT_LIST_DIR}/install_test.cmake")
set_tests_properties(Install.InstalledProgramReadsItsOwnAssets PROPERTIES
  TIMEOUT 300 ENVIRONMENT "${PARCELON_TEST_ENVIRONMENT}")
