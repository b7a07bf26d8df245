/*
 * Sorts relative paths into generated or binary, test and doc paths by their text alone, without
 * touching the disk. Each public test first brings its input to one form with working_form, and
 * the small matching helpers rely on that form. Table entries are compared as written, so they
 * must be lower-case and use '/'. Splitting and joining only unify the separators and keep the
 * letters' case.
 */
#include "scan/path_filters.hpp"

#include <algorithm>

#include "support/ascii.hpp"

namespace zarovadav2::scan {
namespace {

std::string slashes_forward(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// '\' turned into '/', then ASCII letters lower-cased.
std::string working_form(std::string_view path) {
  return support::ascii_lower(slashes_forward(path));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

template <size_t N>
bool ends_with_any(std::string_view text, const std::array<std::string_view, N>& endings) {
  return std::any_of(endings.begin(), endings.end(),
                     [&](std::string_view ending) { return text.ends_with(ending); });
}

template <size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return contains(text, part); });
}

// `p` contains "/<name>/". Found without making that text: a walk judges every path it meets
// against two dozen folder names.
bool contains_between_slashes(std::string_view p, std::string_view name) {
  // The search starts at 1 because a slash must stand before the name, which also keeps p[at - 1]
  // in range. In "src/dist/a.js", "dist" is found at 4, with slashes at 3 and 8. Resuming at `at +
  // 1` lets "abuild/build/x" fail on its first hit and match on the second.
  for (size_t at = p.find(name, 1); at != std::string_view::npos; at = p.find(name, at + 1)) {
    if (p[at - 1] == '/' && at + name.size() < p.size() && p[at + name.size()] == '/')
      return true;
  }
  return false;
}

// `p` starts with "<name>/".
bool starts_with_folder(std::string_view p, std::string_view name) {
  // The size test protects the read of the character after the name. That character tells "dist/x"
  // from "distro/x".
  return p.size() > name.size() && p.starts_with(name) && p[name.size()] == '/';
}

// `p` is the folder `name`, or lies inside a folder of that name at any depth.
bool inside_folder(std::string_view p, std::string_view name) {
  return p == name || starts_with_folder(p, name) || contains_between_slashes(p, name);
}

// `p` starts with "<folder>/" or contains "/<folder>/".
bool in_folder_anywhere(std::string_view p, std::string_view folder) {
  return starts_with_folder(p, folder) || contains_between_slashes(p, folder);
}

}  // namespace

std::vector<std::string> default_scan_excludes() {
  return {kDefaultScanExcludes.begin(), kDefaultScanExcludes.end()};
}

bool is_generated_or_binary(std::string_view rel_path) {
  std::string p = working_form(rel_path);
  std::string name = last_path_component(p);
  for (std::string_view excluded : kDefaultScanExcludes) {
    if (inside_folder(p, excluded))
      return true;
  }
  // Lock files must match the whole last component, so "my-yarn.lock" is not one of them.
  if (std::find(LOCK_FILE_NAMES.begin(), LOCK_FILE_NAMES.end(), name) != LOCK_FILE_NAMES.end())
    return true;
  // Markers may stand anywhere in the path, as in "api.generated.ts", while the other two tables
  // are matched at its end.
  return ends_with_any(p, MINIFIED_SUFFIXES) || contains_any(p, GENERATED_MARKERS) ||
         ends_with_any(p, MEDIA_EXTENSIONS);
}

bool is_test_path(std::string_view rel_path) {
  std::string p = working_form(rel_path);
  return contains_any(p, TEST_DIR_MARKERS) || ends_with_any(p, TEST_FILE_SUFFIXES) ||
         p.ends_with("conftest.py");
}

bool is_doc_path(std::string_view rel_path) {
  std::string p = working_form(rel_path);
  // Something must follow the folder's slash: "docs/a.txt" matches here, but a path that is just
  // "docs" does not, unlike in inside_folder.
  if (in_folder_anywhere(p, "docs") || in_folder_anywhere(p, "doc") ||
      in_folder_anywhere(p, "documentation"))
    return true;
  if (p.ends_with(".md") || p.ends_with(".mdx") || p.ends_with(".rst"))
    return true;
  // Prefixes are tried on the last component, so "src/authors.txt" matches although the path
  // starts with "src".
  std::string name = last_path_component(p);
  return std::any_of(DOC_NAME_PREFIXES.begin(), DOC_NAME_PREFIXES.end(),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::string last_path_component(std::string_view path) {
  std::string p = slashes_forward(path);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::vector<std::string> split_rel_path(std::string_view rel_path) {
  std::string p = slashes_forward(rel_path);
  std::vector<std::string> pieces;
  size_t start = 0;
  // For "a//b/c" the starts are 0, 2, 3 and 5: the empty piece at 2 is dropped, leaving a, b and
  // c. The last piece sets start to size + 1, which ends the loop; an empty path takes one round
  // and gives no pieces.
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos)
      slash = p.size();
    if (slash > start)
      pieces.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  return pieces;
}

std::filesystem::path join_rel_path(const std::filesystem::path& root, std::string_view rel_path) {
  std::filesystem::path joined = root;
  // Appending an absolute path with /= would replace the root. The pieces hold no separators, so
  // "/a/b" lands below the root like "a/b".
  for (const std::string& piece : split_rel_path(rel_path))
    joined /= piece;
  return joined;
}

}  // namespace zarovadav2::scan
