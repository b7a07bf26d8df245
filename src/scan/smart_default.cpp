/*
 * Decides from a path and a size whether a file belongs to the default selection. The path is
 * normalized and lower-cased, then refused on the first exclusion it meets: folder piece, file
 * name, secret or environment file, suffix or pattern. Only a survivor is tested for an important
 * name or a listed extension, so exclusion beats inclusion, and a path that meets no table is left
 * out.
 */
#include "scan/smart_default.hpp"

#include <algorithm>

#include "condensa/text.hpp"
#include "support/ascii.hpp"

namespace zarovadav2::scan {
namespace {

using support::ascii_lower;
using support::equals_ignoring_ascii_case;

template <size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& table) {
  return std::find(table.begin(), table.end(), text) != table.end();
}

template <size_t N>
bool ends_with_one_of(std::string_view text, const std::array<std::string_view, N>& table) {
  return std::any_of(table.begin(), table.end(),
                     [&](std::string_view ending) { return text.ends_with(ending); });
}

bool any_piece_excluded(std::string_view lower) {
  size_t start = 0;
  while (true) {
    size_t slash = lower.find('/', start);
    // On the last piece slash is npos, so the length runs past the end and substr stops there.
    // That piece is the file name, so a file called build is refused like a folder.
    std::string_view piece = lower.substr(start, slash - start);
    if (is_one_of(piece, SMART_EXCLUDED_DIRS))
      return true;
    if (slash == std::string_view::npos)
      return false;
    start = slash + 1;
  }
}

// The file name as the platform reads it, or the whole text when there is none or it is not
// valid UTF-8.
std::string_view file_name_or_whole(std::string_view path) {
  std::optional<std::string_view> name = condensa::path_file_name(path);
  if (!name || !condensa::is_valid_utf8(*name))
    return path;
  return *name;
}

}  // namespace

std::string normalize_rel_path(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  size_t start = 0;
  while (out.compare(start, 2, "./") == 0)
    start += 2;
  while (start < out.size() && out[start] == '/')
    ++start;
  return out.substr(start);
}

bool is_smart_default_file(std::string_view rel_path, uint64_t size) {
  std::string n = normalize_rel_path(rel_path);
  if (size > kSmartMaxFileSize || n.empty())
    return false;
  // The first pass turns /./a into ./a, because it strips ./ before /; this second one makes it a,
  // so the tests below that look at the start of the path still work.
  std::string lower = ascii_lower(normalize_rel_path(n));
  if (any_piece_excluded(lower))
    return false;
  std::string_view lname = file_name_or_whole(lower);
  if (is_one_of(lname, SMART_EXCLUDED_FILES))
    return false;
  if (lname.starts_with("secret") && lname.ends_with(".json"))
    return false;
  // Without this, .env.json would be let in by its extension; the two templates go on to the
  // important names.
  if (lower.size() >= 5 && lower.starts_with(".env.") && lower != ".env.sample" &&
      lower != ".env.example")
    return false;
  if (ends_with_one_of(lower, SMART_EXCLUDED_SUFFIXES))
    return false;
  for (std::string_view pattern : SMART_EXCLUDED_PATTERNS) {
    std::string bare;
    std::copy_if(pattern.begin(), pattern.end(), std::back_inserter(bare),
                 [](char c) { return c != '*'; });
    if (lower.find(bare) != std::string::npos)
      return false;
  }
  std::string_view name = file_name_or_whole(n);
  for (std::string_view important : SMART_IMPORTANT_FILES) {
    if (equals_ignoring_ascii_case(n, important) || equals_ignoring_ascii_case(name, important))
      return true;
  }
  for (std::string_view special : {"makefile", "dockerfile", "jenkinsfile"}) {
    if (equals_ignoring_ascii_case(name, special))
      return true;
  }
  return ends_with_one_of(ascii_lower(n), SMART_CODE_EXTENSIONS);
}

}  // namespace zarovadav2::scan
