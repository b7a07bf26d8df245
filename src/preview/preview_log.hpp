#pragma once

#include "support/log.hpp"

namespace zarovadav2::preview {

// `zarovadav2::preview`: file reading, decoding and rendering.
const support::log::Logger& preview_logger();

// `zarovadav2::app::helpers`: the load start and the sending of results, which belong to the
// window's helpers by their log target.
const support::log::Logger& helpers_logger();

}  // namespace zarovadav2::preview
