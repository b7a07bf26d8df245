target_sources(${target} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/loopback_collector.cpp")
