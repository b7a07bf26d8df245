/*
 * Escapes text for XML content, XML attributes and HTML. The three entity functions build on each
 * other, each adding one quote character to the set before it. Strings are built through
 * `append_escaped`, while the size and write pair serves callers that fill a buffer they allocated
 * themselves.
 */
#include "report/escape.hpp"

#include <algorithm>

namespace zarovadav2::report {
namespace {

// One pass with a table gives the same bytes as the ordered replacements ("&" first), since no
// entity written here is seen again.
template <typename EntityFn>
void append_escaped(std::string& out, std::string_view text, EntityFn entity_for) {
  // Start of the bytes not yet copied; unescaped stretches are appended whole, not one character
  // at a time.
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = entity_for(text[i]);
    if (entity == nullptr)
      continue;
    out.append(text.data() + run_start, i - run_start);
    out += entity;
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

const char* xml_text_entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

const char* xml_attribute_entity(char c) {
  if (c == '"')
    return "&quot;";
  return xml_text_entity(c);
}

const char* html_entity(char c) {
  if (c == '\'')
    return "&#39;";
  return xml_attribute_entity(c);
}

}  // namespace

size_t escaped_xml_text_size(std::string_view text) {
  size_t size = text.size();
  for (char c : text) {
    // The entity replaces one byte, hence the minus one: "a<b" has 3 bytes and becomes "a&lt;b"
    // with 3 + 4 - 1 = 6.
    if (const char* entity = xml_text_entity(c))
      size += std::char_traits<char>::length(entity) - 1;
  }
  return size;
}

// `out` must have room for `escaped_xml_text_size(text)` bytes. Both functions take their entities
// from `xml_text_entity`, which keeps size and output in step. Returns the position after the last
// byte written.
char* write_escaped_xml_text(char* out, std::string_view text) {
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = xml_text_entity(text[i]);
    if (entity == nullptr)
      continue;
    out = std::copy(text.data() + run_start, text.data() + i, out);
    out = std::copy(entity, entity + std::char_traits<char>::length(entity), out);
    run_start = i + 1;
  }
  return std::copy(text.data() + run_start, text.data() + text.size(), out);
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  // Enough when nothing needs escaping; entities make the string grow.
  out.reserve(text.size());
  append_escaped(out, text, xml_text_entity);
  return out;
}

std::string escape_xml_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, xml_attribute_entity);
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, html_entity);
  return out;
}

}  // namespace zarovadav2::report
