# The estimate must round after every single-precision operation: no fused multiply-add.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/text_stats.cpp"
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")

# The tokenizer rank files are linked in with .incbin; the assembler finds them under data/.
set(CONDENSA_RANK_FILES
  "${CMAKE_SOURCE_DIR}/data/tokenizers/o200k_base.tiktoken"
  "${CMAKE_SOURCE_DIR}/data/tokenizers/cl100k_base.tiktoken")
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/tokenizer/embedded_ranks.S"
  PROPERTIES
    COMPILE_OPTIONS "-Wa,-I${CMAKE_SOURCE_DIR}/data"
    OBJECT_DEPENDS "${CONDENSA_RANK_FILES}")

# A small counting tool for the corpus check and the speed comparison scripts.
add_executable(condensa_token_count "${CMAKE_CURRENT_SOURCE_DIR}/tools/token_count.cpp")
target_link_libraries(condensa_token_count PRIVATE condensa_engine)

# Semantic compression: its single-precision shares and limits must round exactly as written, so
# the compiler may not fuse multiplies and adds there.
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/src/semantic.cpp"
  PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
