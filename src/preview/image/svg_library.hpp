#pragma once

// librsvg, cairo and GLib, opened at run time for the SVG renderer.

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>

namespace zarovadav2::preview::image {

// The librsvg, cairo and GLib functions the SVG renderer calls, opened at run time on the first
// SVG preview. Linking them would load some forty libraries into every run of the program,
// `pack` and `--help` included, for a preview most runs never show.
struct SvgLibrary {
  bool loaded = false;
  // Why loading failed, when it did: "{library}: {system message}".
  std::string failure;

  GInputStream* (*memory_input_stream_new_from_data)(const void*, gssize, GDestroyNotify) = nullptr;
  void (*object_unref)(gpointer) = nullptr;
  void (*error_free)(GError*) = nullptr;
  void (*clear_error)(GError**) = nullptr;

  RsvgHandle* (*handle_new_from_stream_sync)(GInputStream*, GFile*, RsvgHandleFlags, GCancellable*,
                                             GError**) = nullptr;
  void (*handle_set_dpi)(RsvgHandle*, double) = nullptr;
  gboolean (*handle_get_intrinsic_size_in_pixels)(RsvgHandle*, gdouble*, gdouble*) = nullptr;
  void (*handle_get_intrinsic_dimensions)(RsvgHandle*, gboolean*, RsvgLength*, gboolean*,
                                          RsvgLength*, gboolean*, RsvgRectangle*) = nullptr;
  gboolean (*handle_render_document)(RsvgHandle*, cairo_t*, const RsvgRectangle*,
                                     GError**) = nullptr;

  cairo_surface_t* (*image_surface_create_for_data)(unsigned char*, cairo_format_t, int, int,
                                                    int) = nullptr;
  cairo_status_t (*surface_status)(cairo_surface_t*) = nullptr;
  void (*surface_flush)(cairo_surface_t*) = nullptr;
  void (*surface_destroy)(cairo_surface_t*) = nullptr;
  cairo_t* (*create)(cairo_surface_t*) = nullptr;
  void (*destroy)(cairo_t*) = nullptr;
};

// Opened once, on the first call, from any thread; a failure is logged once and kept, so every
// later call gives the same answer without trying again.
const SvgLibrary& svg_library();

}  // namespace zarovadav2::preview::image
