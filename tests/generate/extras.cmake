include("${CMAKE_CURRENT_LIST_DIR}/../tools/condensa.cmake")
parcelon_use_condensa_standin(${target})
