#pragma once

// The output window's token change line: the generated count against the selection's estimate.

#include <cstdint>
#include <optional>
#include <string>

namespace zarovadav2::ui::dialogs {

// The change from the selection's estimate to the generated count: "Increase: {}%" or
// "Reduction: {}%", rounded half to even; absent when the estimate is 0.
std::optional<std::string> token_change_text(std::uint64_t estimate, std::uint64_t generated);

}  // namespace zarovadav2::ui::dialogs
