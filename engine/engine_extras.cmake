# The estimate must round after every single-precision operation: no fused multiply-add.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/text_stats.cpp"
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

# The tokenizer rank tables are built from the rank files at build time (which also checks them)
# and linked in with .incbin, so a run maps them instead of parsing 200,000 lines of base64; so are
# their cut filters, which would take a run milliseconds to build.
add_executable(condensa_rank_blob
  "${CMAKE_CURRENT_SOURCE_DIR}/tools/rank_blob.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/mapped_memory.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/rank_table.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/token_cut_filter.cpp")
parcelon_strict_warnings(condensa_rank_blob)
target_include_directories(condensa_rank_blob PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
set(CONDENSA_RANK_BLOBS "")
foreach(encoding_and_count IN ITEMS "o200k_base:199998" "cl100k_base:100256")
  string(REPLACE ":" ";" pair "${encoding_and_count}")
  list(GET pair 0 encoding)
  list(GET pair 1 rank_count)
  set(rank_file "${CMAKE_SOURCE_DIR}/data/tokenizers/${encoding}.tiktoken")
  set(blob "${CMAKE_CURRENT_BINARY_DIR}/tokenizers/${encoding}.ranks")
  set(cuts "${CMAKE_CURRENT_BINARY_DIR}/tokenizers/${encoding}.cuts")
  add_custom_command(OUTPUT "${blob}" "${cuts}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/tokenizers"
    COMMAND condensa_rank_blob "${rank_file}" ${rank_count} "${blob}" "${cuts}"
    DEPENDS condensa_rank_blob "${rank_file}"
    COMMENT "Building the ${encoding} rank table"
    VERBATIM)
  list(APPEND CONDENSA_RANK_BLOBS "${blob}" "${cuts}")
endforeach()
add_custom_target(condensa_rank_blobs DEPENDS ${CONDENSA_RANK_BLOBS})
add_dependencies(condensa_engine condensa_rank_blobs)
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/embedded_ranks.S"
  PROPERTIES
    COMPILE_OPTIONS "-Wa,-I${CMAKE_CURRENT_BINARY_DIR}"
    OBJECT_DEPENDS "${CONDENSA_RANK_BLOBS}")

# A small counting tool for the corpus check and the speed comparison scripts.
add_executable(condensa_token_count "${CMAKE_CURRENT_SOURCE_DIR}/tools/token_count.cpp")
target_link_libraries(condensa_token_count PRIVATE condensa_engine)
parcelon_strict_warnings(condensa_token_count)

# Semantic compression: its single-precision shares and limits must round exactly as written, so
# the compiler may not fuse multiplies and adds there.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/compress/semantic.cpp"
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
