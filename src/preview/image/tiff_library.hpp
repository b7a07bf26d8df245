#pragma once

// libtiff, opened at run time for the TIFF decoder.

#include <tiffio.h>

#include <string>

namespace zarovadav2::preview::image {

// The libtiff functions the TIFF decoder calls, opened at run time on the first TIFF preview:
// libtiff brings seven compression libraries with it, which every run of the program would
// otherwise load, `pack` and `--help` included.
struct TiffLibrary {
  bool loaded = false;
  // Why loading failed, when it did: "{library}: {system message}".
  std::string failure;

  TIFFOpenOptions* (*open_options_alloc)() = nullptr;
  void (*open_options_free)(TIFFOpenOptions*) = nullptr;
  void (*open_options_set_max_single_mem_alloc)(TIFFOpenOptions*, tmsize_t) = nullptr;
  void (*open_options_set_error_handler)(TIFFOpenOptions*, TIFFErrorHandlerExtR, void*) = nullptr;
  void (*open_options_set_warning_handler)(TIFFOpenOptions*, TIFFErrorHandlerExtR, void*) = nullptr;
  TIFF* (*client_open)(const char*, const char*, thandle_t, TIFFReadWriteProc, TIFFReadWriteProc,
                       TIFFSeekProc, TIFFCloseProc, TIFFSizeProc, TIFFMapFileProc,
                       TIFFUnmapFileProc, TIFFOpenOptions*) = nullptr;
  void (*close)(TIFF*) = nullptr;
  int (*get_field)(TIFF*, uint32_t, ...) = nullptr;
  int (*rgba_image_ok)(TIFF*, char*) = nullptr;
  int (*read_rgba_image_oriented)(TIFF*, uint32_t, uint32_t, uint32_t*, int, int) = nullptr;
};

// Opened once, on the first call, from any thread; a failure is logged once and kept.
const TiffLibrary& tiff_library();

}  // namespace zarovadav2::preview::image
