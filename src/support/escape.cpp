#include "support/escape.hpp"

#include <algorithm>

namespace zarovadav2::support {
namespace {

// One pass with a table gives the same bytes as the ordered replacements ("&" first), since no
// entity written here is seen again. `emit` takes each unchanged run and each entity in order.
template <typename EntityFn, typename Emit>
void for_each_escaped_piece(std::string_view text, EntityFn entity_for, Emit emit) {
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = entity_for(text[i]);
    if (entity == nullptr)
      continue;
    emit(text.substr(run_start, i - run_start));
    emit(std::string_view(entity));
    run_start = i + 1;
  }
  emit(text.substr(run_start));
}

template <typename EntityFn>
void append_escaped(std::string& out, std::string_view text, EntityFn entity_for) {
  for_each_escaped_piece(text, entity_for, [&out](std::string_view piece) { out += piece; });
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

template <typename EntityFn>
size_t escaped_size(std::string_view text, EntityFn entity_for) {
  size_t size = text.size();
  for (char c : text) {
    if (const char* entity = entity_for(c))
      size += std::char_traits<char>::length(entity) - 1;
  }
  return size;
}

}  // namespace

size_t escaped_xml_text_size(std::string_view text) {
  return escaped_size(text, xml_text_entity);
}

size_t escaped_html_size(std::string_view text) {
  return escaped_size(text, html_entity);
}

void append_escaped_xml_text(std::string& out, std::string_view text) {
  append_escaped(out, text, xml_text_entity);
}

void append_escaped_html(std::string& out, std::string_view text) {
  append_escaped(out, text, html_entity);
}

char* write_escaped_xml_text(char* out, std::string_view text) {
  for_each_escaped_piece(text, xml_text_entity, [&out](std::string_view piece) {
    out = std::copy(piece.begin(), piece.end(), out);
  });
  return out;
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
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

std::string markdown_line_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else
      shown += c;
  }
  return shown;
}

}  // namespace zarovadav2::support
