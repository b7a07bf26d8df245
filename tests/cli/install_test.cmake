# Installs the build into a fresh prefix and runs the installed program, which must read the
# assets installed beside it. Run by CTest:
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DPREFIX=<fresh folder> -P install_test.cmake
foreach(variable IN ITEMS BUILD_DIR SOURCE_DIR PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_test.cmake: ${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(program "${PREFIX}/bin/parcelon-fast")
set(name_file "${PREFIX}/share/parcelon-fast/assets/app_name.txt")
foreach(file IN ITEMS "${program}" "${name_file}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${name_file}" installed_name)
file(READ "${SOURCE_DIR}/assets/app_name.txt" source_name)
if(NOT installed_name STREQUAL source_name)
  message(FATAL_ERROR "installed app_name.txt differs from the source's: '${installed_name}'")
endif()

# A name of its own in the installed copy shows which assets folder the program read.
file(WRITE "${name_file}" "Installed Parcelon\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env SPDLOG_LEVEL=info NO_COLOR=1 "${program}" --help
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed parcelon-fast --help failed (${status}):\n${out}${err}")
endif()
string(FIND "${out}" "zarovadav2: Starting Installed Parcelon v" started)
string(FIND "${out}" "Parcelon Zidi\n\nUSAGE:\n" usage)
if(started EQUAL -1 OR usage EQUAL -1)
  message(FATAL_ERROR "the installed program did not read its installed assets:\n${out}${err}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
