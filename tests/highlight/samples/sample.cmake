cmake_minimum_required(VERSION 3.25)
project(demo VERSION 1.0 LANGUAGES CXX)

# comment
set(SOURCES main.cpp util.cpp)
option(DEMO_TESTS "Build the tests" ON)

add_executable(demo ${SOURCES})
target_link_libraries(demo PRIVATE fmt::fmt)

if(DEMO_TESTS AND NOT CMAKE_CROSSCOMPILING)
  enable_testing()
  add_test(NAME smoke COMMAND demo --version)
endif()

foreach(item IN LISTS SOURCES)
  message(STATUS "Source: ${item}")
endforeach()
