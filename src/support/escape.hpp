#pragma once

// Escapes for the block's layouts and the reports: XML text and attributes, a file name on a
// Markdown marker line, and HTML.

#include <string>
#include <string_view>

namespace zarovadav2::support {

// Escapes for the context block's XML layout and the prompt element: `&`, `<`, `>`; the
// attribute form also escapes the double quote. Apostrophes stay.
std::string escape_xml_text(std::string_view text);
std::string escape_xml_attribute(std::string_view text);
// The escaped text's length, and the escaped text written at `out` (returns its end), for a
// caller that lays out many texts side by side.
size_t escaped_xml_text_size(std::string_view text);
char* write_escaped_xml_text(char* out, std::string_view text);

// A file name as the Markdown layout writes it on one line: CR and LF shown as `\r` and `\n`, so
// a name cannot end a marker line early or forge another file's markers.
std::string markdown_line_name(std::string_view name);

// The HTML escape of reports and the HTML prompt block: `&`, `<`, `>`, `"` and `'`.
std::string escape_html(std::string_view text);
size_t escaped_html_size(std::string_view text);

// The escapes of `escape_xml_text` and `escape_html` appended to `out`, for a caller that writes
// a long text once into room it has taken for the whole result.
void append_escaped_xml_text(std::string& out, std::string_view text);
void append_escaped_html(std::string& out, std::string_view text);

}  // namespace zarovadav2::support
