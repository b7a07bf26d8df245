# The window smoke test talks to the X server itself (screenshot, close request).
target_link_libraries(${target} PRIVATE X11::X11)
