/*
 * Opens the libraries for SVG previews and looks up the functions the renderer calls. svg_library
 * runs open_library once and keeps its result, whether a full table or a failure. Callers must
 * check loaded before using any function pointer, because in a failed result the pointers are
 * null.
 */
#include "preview/image/svg_library.hpp"

#include "support/log.hpp"
#include "support/shared_library.hpp"

namespace zarovadav2::preview::image {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

// Each by its run-time name, the ones librsvg itself needs first.
constexpr const char* kGlib = "libglib-2.0.so.0";
constexpr const char* kGobject = "libgobject-2.0.so.0";
constexpr const char* kGio = "libgio-2.0.so.0";
constexpr const char* kCairo = "libcairo.so.2";
constexpr const char* kRsvg = "librsvg-2.so.2";

SvgLibrary open_library() {
  SvgLibrary api;
  void* glib = support::open_shared_library(kGlib, api.failure);
  void* gobject = support::open_shared_library(kGobject, api.failure);
  void* gio = support::open_shared_library(kGio, api.failure);
  void* cairo = support::open_shared_library(kCairo, api.failure);
  void* rsvg = support::open_shared_library(kRsvg, api.failure);
  // The five opens share one failure string, which is tested once here, before any handle is used
  // for a lookup.
  if (!api.failure.empty()) {
    kLog.error("Failed to load {}; SVG files cannot be previewed", api.failure);
    return api;
  }
  // The chain stops at the first lookup that fails, leaving the pointers after it unset. A
  // function added to SvgLibrary needs its own line here, or it stays null while loaded is true.
  bool ok = support::bind_symbol(glib, "g_error_free", api.error_free) &&
            support::bind_symbol(glib, "g_clear_error", api.clear_error) &&
            support::bind_symbol(gobject, "g_object_unref", api.object_unref) &&
            support::bind_symbol(gio, "g_memory_input_stream_new_from_data",
                                 api.memory_input_stream_new_from_data) &&
            support::bind_symbol(rsvg, "rsvg_handle_new_from_stream_sync",
                                 api.handle_new_from_stream_sync) &&
            support::bind_symbol(rsvg, "rsvg_handle_set_dpi", api.handle_set_dpi) &&
            support::bind_symbol(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels",
                                 api.handle_get_intrinsic_size_in_pixels) &&
            support::bind_symbol(rsvg, "rsvg_handle_get_intrinsic_dimensions",
                                 api.handle_get_intrinsic_dimensions) &&
            support::bind_symbol(rsvg, "rsvg_handle_render_document", api.handle_render_document) &&
            support::bind_symbol(cairo, "cairo_image_surface_create_for_data",
                                 api.image_surface_create_for_data) &&
            support::bind_symbol(cairo, "cairo_surface_status", api.surface_status) &&
            support::bind_symbol(cairo, "cairo_surface_flush", api.surface_flush) &&
            support::bind_symbol(cairo, "cairo_surface_destroy", api.surface_destroy) &&
            support::bind_symbol(cairo, "cairo_create", api.create) &&
            support::bind_symbol(cairo, "cairo_destroy", api.destroy);
  if (!ok) {
    // A fresh object is returned so that no caller receives a partly filled table.
    SvgLibrary missing;
    missing.failure = std::string(kRsvg) + ": a function is missing";
    kLog.error("Failed to load {}; SVG files cannot be previewed", missing.failure);
    return missing;
  }
  api.loaded = true;
  return api;
}

}  // namespace

const SvgLibrary& svg_library() {
  // Initialisation of a local static runs once even when several threads arrive together. The
  // object is never deleted, so the table stays valid for deleters that run while the program
  // exits.
  static const SvgLibrary* api = new SvgLibrary(open_library());
  return *api;
}

}  // namespace zarovadav2::preview::image
