/*
 * Copies the text in a single pass, so the ampersand of an inserted entity is not escaped again.
 * Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
 */
#include "report/html_escape.hpp"

namespace zarovadav2::report {

std::string escape_html(std::string_view text) {
  std::string out;
  // An eighth extra, 90 bytes for 80; denser markup makes the string grow.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace zarovadav2::report
