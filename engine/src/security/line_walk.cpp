#include "condensa/secrets.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CONDENSA_HAVE_X86 1
#endif

namespace condensa {
namespace {

#if CONDENSA_HAVE_X86
__attribute__((target("avx2,popcnt"))) std::size_t count_line_feeds_wide(const char* begin,
                                                                         const char* end) {
  const __m256i line_feed = _mm256_set1_epi8('\n');
  std::size_t count = 0;
  for (; end - begin >= 32; begin += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
    const auto mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, line_feed)));
    count += static_cast<std::size_t>(_mm_popcnt_u32(mask));
  }
  return count + static_cast<std::size_t>(std::count(begin, end, '\n'));
}
#endif

// Line numbers of hits far apart need the line feeds between them counted, which is most of the
// walk's work on a text with few hits.
std::size_t count_line_feeds(std::string_view text, std::size_t from, std::size_t to) {
  const char* begin = text.data() + from;
  const char* end = text.data() + to;
#if CONDENSA_HAVE_X86
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2)
    return count_line_feeds_wide(begin, end);
#endif
  return static_cast<std::size_t>(std::count(begin, end, '\n'));
}

// The offset of the last line feed in [from, to), or `to` when there is none.
std::size_t find_last_line_feed(std::string_view text, std::size_t from, std::size_t to) {
  const void* found = memrchr(text.data() + from, '\n', to - from);
  return found == nullptr ? to : static_cast<const char*>(found) - text.data();
}

std::size_t find_line_feed(std::string_view text, std::size_t from) {
  if (from >= text.size())
    return text.size();
  const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
  return found == nullptr ? text.size() : static_cast<const char*>(found) - text.data();
}

TextLine make_line(std::string_view text, std::size_t start, std::size_t line_feed,
                   std::uint32_t number, std::uint32_t bits) {
  std::size_t end = line_feed;
  if (line_feed < text.size() && end > start && text[end - 1] == '\r')
    --end;
  return TextLine{text.substr(start, end - start), start, number, bits};
}

void for_each_hit_line(std::string_view text, const std::vector<AnchorHit>& hits,
                       const std::function<void(const TextLine&)>& visit) {
  std::size_t counted_to = 0;  // line feeds before this offset are counted
  std::uint32_t line_feeds = 0;
  std::size_t line_start = 0;  // of the line holding `counted_to`
  std::size_t next_hit = 0;
  while (next_hit < hits.size()) {
    const std::size_t offset = hits[next_hit].offset;
    const std::size_t last_feed = find_last_line_feed(text, counted_to, offset);
    if (last_feed < offset) {
      line_feeds += static_cast<std::uint32_t>(count_line_feeds(text, counted_to, last_feed + 1));
      line_start = last_feed + 1;
    }
    const std::size_t line_feed = find_line_feed(text, offset);
    std::uint32_t bits = 0;
    // A hit may sit on the line feed itself: the start of an empty line.
    while (next_hit < hits.size() && hits[next_hit].offset <= line_feed)
      bits |= hits[next_hit++].pattern_bits;
    visit(make_line(text, line_start, line_feed, line_feeds + 1, bits));
    counted_to = line_feed;
  }
}

}  // namespace

void for_each_line(std::string_view text, const std::vector<AnchorHit>& hits, bool every_line,
                   const std::function<void(const TextLine&)>& visit) {
  if (!every_line) {
    for_each_hit_line(text, hits, visit);
    return;
  }
  std::size_t next_hit = 0;
  std::uint32_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t line_feed = find_line_feed(text, start);
    std::uint32_t bits = 0;
    while (next_hit < hits.size() && hits[next_hit].offset < line_feed)
      bits |= hits[next_hit++].pattern_bits;
    visit(make_line(text, start, line_feed, ++number, bits));
    start = line_feed + 1;
  }
}

}  // namespace condensa
