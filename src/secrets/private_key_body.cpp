/*
 * Finds the byte ranges of a private key's body after its opening marker, each with the mask to
 * put over it. The rest of the marker's own line is tried first; only if that yields nothing are
 * the following lines walked, each trimmed and then sorted by its shape. Spans are gathered during
 * the walk and dropped at its end unless an END marker or a long enough base64 line backs them.
 * Offsets count from the start of the whole text, in increasing order.
 */
#include "secrets/private_key_body.hpp"

#include <algorithm>

#include "condensa/secrets.hpp"

namespace zarovadav2::secrets {
namespace {

// Without an END marker, a run of lines counts as a key only with a base64 line this long: a
// marker in code followed by a short word is no key.
constexpr std::size_t kShortestKeyLine = 16;

// The key type between the two parts is left open, so both "-----END PRIVATE KEY-----" and
// "-----END RSA PRIVATE KEY-----" match.
constexpr std::string_view kEndMarkerStart = "-----END ";
constexpr std::string_view kEndMarkerTail = "PRIVATE KEY-----";

bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// `lead` tells the caller how many bytes were cut in front, to turn positions in the result back
// into offsets; a blank line gives an empty result.
std::string_view trimmed(std::string_view line, std::size_t& lead) {
  lead = 0;
  while (lead < line.size() && is_blank(line[lead]))
    ++lead;
  std::size_t end = line.size();
  while (end > lead && is_blank(line[end - 1]))
    --end;
  return line.substr(lead, end - lead);
}

bool is_base64_line(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), is_base64);
}

// The length test must come before the last one: on a shorter line the subtraction would wrap
// around and `substr` would throw.
bool is_end_marker(std::string_view line) {
  return line.substr(0, kEndMarkerStart.size()) == kEndMarkerStart &&
         line.size() >= kEndMarkerStart.size() + kEndMarkerTail.size() &&
         line.substr(line.size() - kEndMarkerTail.size()) == kEndMarkerTail;
}

// "Proc-Type: 4,ENCRYPTED", "DEK-Info: AES-128-CBC,..." and the like.
bool is_header_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return false;
  const std::string_view name = line.substr(0, colon);
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

RedactionSpan all_hidden(std::size_t start, std::string_view content) {
  return {start, start + content.size(), std::string(content.size(), '*')};
}

// Escaped line ends and base64 after a marker on its own line, through an END marker.
void add_same_line_body(std::string_view text, std::size_t marker_end,
                        std::vector<RedactionSpan>& spans) {
  std::size_t line_end = text.find('\n', marker_end);
  if (line_end == std::string_view::npos)
    line_end = text.size();
  const std::string_view rest = text.substr(marker_end, line_end - marker_end);
  // The letter of an escaped line end is itself in the base64 set, so only the backslash needs
  // adding: for `\nMIIE\n-----END ` the scan stops at the first dash with `i` at 8.
  std::size_t i = 0;
  while (i < rest.size() && (is_base64(rest[i]) || rest[i] == '\\'))
    ++i;
  if (rest.substr(i, kEndMarkerStart.size()) != kEndMarkerStart)
    return;
  const std::size_t tail = rest.find(kEndMarkerTail, i);
  if (tail == std::string_view::npos || i == 0)
    return;
  const std::size_t end = tail + kEndMarkerTail.size();
  spans.push_back({marker_end, marker_end + i, std::string(i, '*')});
  spans.push_back(
      {marker_end + i, marker_end + end, condensa::mask_secret(rest.substr(i, end - i))});
}

}  // namespace

std::vector<RedactionSpan> private_key_body_spans(std::string_view text, std::size_t marker_end) {
  std::vector<RedactionSpan> spans;
  add_same_line_body(text, marker_end, spans);
  if (!spans.empty())
    return spans;
  std::size_t start = text.find('\n', marker_end);
  bool long_line = false;
  bool ended = false;
  while (start != std::string_view::npos && start + 1 < text.size() && !ended) {
    ++start;
    std::size_t feed = text.find('\n', start);
    const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
    std::size_t lead = 0;
    const std::string_view content = trimmed(text.substr(start, stop - start), lead);
    if (is_end_marker(content)) {
      spans.push_back(
          {start + lead, start + lead + content.size(), condensa::mask_secret(content)});
      ended = true;
    } else if (is_base64_line(content)) {
      long_line = long_line || content.size() >= kShortestKeyLine;
      spans.push_back(all_hidden(start + lead, content));
    } else if (is_header_line(content)) {
      // A header is masked but is no evidence of a key, so `long_line` stays as it is.
      spans.push_back(all_hidden(start + lead, content));
    } else if (!content.empty()) {
      break;
    }
    start = feed;
  }
  // A marker followed by `return` and then a line of code gathers one span of 6 bytes, below the
  // 16 needed, and it is dropped here.
  if (!ended && !long_line)
    spans.clear();
  return spans;
}

}  // namespace zarovadav2::secrets
