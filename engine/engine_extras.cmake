# Semantic compression: its single-precision shares and limits must round exactly as written, so
# the compiler may not fuse multiplies and adds there.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/semantic.cpp"
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
