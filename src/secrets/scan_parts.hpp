#pragma once

// Scanning a long text for secrets on several threads: the offsets where it may be cut, the scan
// of the text between two cuts, and the merge of those scans' rows in the order of one scan of the
// whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/detection.hpp"
#include "secrets/redaction.hpp"

namespace zarovadav2::secrets {

// A text longer than this is scanned and redacted in parts of about this size, on several threads;
// each thread redacts its part through two working buffers as long as the part, so parts stay
// small.
inline constexpr std::size_t kSecretScanPartBytes = std::size_t{256} << 10;

// The offsets, ascending and strictly inside the text, where a text may be cut so that scanning
// (and redacting) each part on its own gives what one call over the whole text gives. Parts are
// about `part_bytes` long; a part grows past that while no safe cut follows.
//
// Every rule and pattern matches within one line but two: the Bearer pattern's white space may
// hold line feeds, and a private key's body runs over the lines after its marker. So a cut lies
// just after a line feed, and the line it ends must be one that no such match or key body can run
// through: a line with something on it that is neither base64 nor white space, with no colon and
// no "-----" (no PEM header, no key marker), whose last character before the line feed is not a
// letter, digit, underscore, colon, equals sign or anything outside ASCII (so no Bearer word ends
// there, and no Unicode white space hides in the run; key names and separators are kept from the
// end too, as cheap margin). Masks end in an asterisk, "]" or the value's own last
// characters, so a redaction pass never makes a safe cut unsafe for the next pass.
std::vector<std::size_t> secret_scan_cuts(std::string_view text, std::size_t part_bytes);

// One part's scan: its rows with lines counted from the part's first line, its redacted text
// when redaction was asked and changed something (in the buffers the part was redacted with,
// valid until they are used again), and its line feeds.
struct ScannedPart {
  std::optional<std::string_view> redacted;
  std::vector<SecretFindingRow> rows;
  std::uint32_t line_feeds = 0;
};

// `scan_text_for_secrets` of one part (rows only when `redact` is not set), redacting into
// `buffers`. Thread rules: as `scan_text_for_secrets`, any number at once, each with its own
// buffers.
ScannedPart scan_text_part(const SecretDetector& detector, std::string_view part,
                           std::string_view path, bool redact, secrets::RedactionBuffers& buffers);

// The rows of the whole text from its parts' rows, in the order one call over the whole text
// gives: every engine row, then every supplemental row, each by line. Moves the rows out.
std::vector<SecretFindingRow> merge_part_rows(std::vector<ScannedPart>& parts);

}  // namespace zarovadav2::secrets
