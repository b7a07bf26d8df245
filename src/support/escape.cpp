#include "support/escape.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  size_t size = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step: every contents byte of a block passes here, and '&', '<' and '>' are
  // rare in most text.
  // Each byte gets the length its entity adds (4 for '&', 3 for '<' and '>', else 0), and a sum of
  // absolute differences adds a step's sixteen up.
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i four = _mm_set1_epi8(4);
  const __m128i three = _mm_set1_epi8(3);
  __m128i added = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i angles = _mm_or_si128(_mm_cmpeq_epi8(bytes, lt), _mm_cmpeq_epi8(bytes, gt));
    const __m128i lengths =
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(bytes, amp), four), _mm_and_si128(angles, three));
    added = _mm_add_epi64(added, _mm_sad_epu8(lengths, _mm_setzero_si128()));
  }
  size += static_cast<size_t>(_mm_cvtsi128_si64(added)) +
          static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(added, added)));
#endif
  return size - (text.size() - i) + escaped_size(text.substr(i), xml_text_entity);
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
  size_t i = 0;
#if defined(__SSE2__)
  // Each step stores sixteen bytes as they are and moves on by as many as were unchanged. The
  // store never reaches past the escaped text's end: at least sixteen bytes of it are still to
  // come, so a caller's neighbouring text (another thread's, say) is never written over.
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  while (i + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, amp),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, lt), _mm_cmpeq_epi8(bytes, gt)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    if (special == 0) {
      out += 16;
      i += 16;
      continue;
    }
    const unsigned unchanged = static_cast<unsigned>(__builtin_ctz(special));
    out += unchanged;
    i += unchanged;
    const char* entity = xml_text_entity(text[i]);
    const size_t length = std::strlen(entity);
    std::memcpy(out, entity, length);
    out += length;
    ++i;
  }
#endif
  for_each_escaped_piece(text.substr(i), xml_text_entity, [&out](std::string_view piece) {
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
