# The icon loader's tests make their images with the preview's fixtures, written with libtiff and
# libwebp.
target_link_libraries(${target} PRIVATE PkgConfig::TIFF PkgConfig::WEBP)
