# The fonts are built into the test program as into the window, and compared with their sources.
parcelon_add_embedded_fonts(${target})
target_compile_definitions(${target} PRIVATE PARCELON_DEJAVU_DIR="${PARCELON_DEJAVU_DIR}")
