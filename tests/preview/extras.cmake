# The image fixtures are written with libtiff and libwebp.
target_link_libraries(${target} PRIVATE PkgConfig::TIFF PkgConfig::WEBP)
