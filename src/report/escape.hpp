#pragma once

#include <string>
#include <string_view>

namespace zarovadav2::report {

// Escapes for the context block's XML layout and the prompt element: `&`, `<`, `>`; the
// attribute form also escapes the double quote. Apostrophes stay.
std::string escape_xml_text(std::string_view text);
std::string escape_xml_attribute(std::string_view text);
void append_escaped_xml_text(std::string& out, std::string_view text);

// The HTML escape of reports and the HTML prompt block: `&`, `<`, `>`, `"` and `'`.
std::string escape_html(std::string_view text);

}  // namespace zarovadav2::report
