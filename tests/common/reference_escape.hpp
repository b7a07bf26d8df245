#pragma once

// The XML text escapes as plain ordered replacements ("&" first): what every fast escaper of the
// program must give, for tests to compare against.

#include <string>
#include <string_view>

namespace testing_support {

inline std::string reference_xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace testing_support
