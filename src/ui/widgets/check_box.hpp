#pragma once

// A check box whose caption wraps at the right edge of the space it is drawn in (a table cell's,
// a window's), so a long caption in a narrow window is read whole. Clicking the box or the caption
// flips the value; the hover text of the next call covers both. Recorded as one check box.

#include <string_view>

namespace zarovadav2::ui::widgets {

// True on the frame the value changes.
bool check_box(std::string_view caption, bool& value);

}  // namespace zarovadav2::ui::widgets
