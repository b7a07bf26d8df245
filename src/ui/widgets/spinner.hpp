#pragma once

// The busy spinner of the window.

namespace zarovadav2::ui::widgets {

// A turning arc `size` points wide at the cursor. It moves only while frames are drawn: the
// controller repaints every 50 ms while work runs.
void spinner(float size);

}  // namespace zarovadav2::ui::widgets
