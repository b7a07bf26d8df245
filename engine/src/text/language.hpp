#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "condensa/text.hpp"

namespace condensa {

// The language of a file name already taken from its path, as `detect_language` judges it.
std::optional<std::string> detect_language_of_name(std::string_view file_name);

}  // namespace condensa
