#pragma once

// A framed group: a rounded border around the items between begin and end.

#include <string_view>

namespace zarovadav2::ui::widgets {

void begin_group_box();
void end_group_box(std::string_view name = {});

}  // namespace zarovadav2::ui::widgets
