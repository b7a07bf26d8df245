# The splitter's differential test asks ICU for each character's Unicode age.
target_link_libraries(${target} PRIVATE ICU::uc ICU::data)
