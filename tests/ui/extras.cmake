# The window smoke test talks to the X server itself (screenshot, close request).
target_link_libraries(${target} PRIVATE X11::X11)
# The preview's window test opens the window on a prepared tree.
add_dependencies(${target} preview_window)
target_compile_definitions(${target} PRIVATE PARCELON_PREVIEW_WINDOW="$<TARGET_FILE:preview_window>")
