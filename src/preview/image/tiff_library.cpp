/*
 * Opens libtiff with `dlopen` and fills a table of function pointers. The table is usable as a
 * whole or not at all: callers test `loaded` first and otherwise find the reason in `failure`.
 * `tiff_library` keeps the first outcome for the life of the process, so a failed load is not
 * retried.
 */
#include "preview/image/tiff_library.hpp"

#include "support/log.hpp"
#include "support/shared_library.hpp"

namespace zarovadav2::preview::image {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

constexpr const char* kLibrary = "libtiff.so.6";

TiffLibrary open_library() {
  TiffLibrary api;
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // `dlerror` clears its message when read and may return null, so it is called once and its
    // result tested.
    const char* message = dlerror();
    api.failure =
        std::string(kLibrary) + ": " + (message != nullptr ? message : "cannot be opened");
    kLog.error("Failed to load {}; TIFF files cannot be previewed", api.failure);
    return api;
  }
  bool ok =
      support::bind_symbol(library, "TIFFOpenOptionsAlloc", api.open_options_alloc) &&
      support::bind_symbol(library, "TIFFOpenOptionsFree", api.open_options_free) &&
      support::bind_symbol(library, "TIFFOpenOptionsSetMaxSingleMemAlloc",
                           api.open_options_set_max_single_mem_alloc) &&
      support::bind_symbol(library, "TIFFOpenOptionsSetErrorHandlerExtR",
                           api.open_options_set_error_handler) &&
      support::bind_symbol(library, "TIFFOpenOptionsSetWarningHandlerExtR",
                           api.open_options_set_warning_handler) &&
      support::bind_symbol(library, "TIFFClientOpenExt", api.client_open) &&
      support::bind_symbol(library, "TIFFClose", api.close) &&
      support::bind_symbol(library, "TIFFGetField", api.get_field) &&
      support::bind_symbol(library, "TIFFRGBAImageOK", api.rgba_image_ok) &&
      support::bind_symbol(library, "TIFFReadRGBAImageOriented", api.read_rgba_image_oriented);
  // A fresh table is returned so that pointers bound before the missing symbol do not reach
  // callers.
  if (!ok) {
    TiffLibrary missing;
    missing.failure = std::string(kLibrary) + ": a function is missing";
    kLog.error("Failed to load {}; TIFF files cannot be previewed", missing.failure);
    return missing;
  }
  api.loaded = true;
  return api;
}

}  // namespace

const TiffLibrary& tiff_library() {
  // Initialisation of a local static runs once even when threads race here. The table is never
  // deleted, so references to it stay valid during shutdown.
  static const TiffLibrary* api = new TiffLibrary(open_library());
  return *api;
}

}  // namespace zarovadav2::preview::image
