#pragma once

// The preview's loggers, shared by its files.

#include "support/log.hpp"

namespace zarovadav2::preview {

// `zarovadav2::preview`: file reading, decoding and rendering.
inline constexpr support::log::Logger kPreviewLog("zarovadav2::preview");

// `zarovadav2::app::helpers`: the load start and the sending of results, which belong to the
// window's helpers by their log target.
inline constexpr support::log::Logger kHelpersLog("zarovadav2::app::helpers");

}  // namespace zarovadav2::preview
