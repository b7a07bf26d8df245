#pragma once

// The scan's path filters and their tables: the folders left out by default, generated or binary
// files, tests and docs, with the splitting and joining of relative paths.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarovadav2::scan {

// Pure tests on a path relative to the opened folder, '/' or '\' separated, compared after
// turning '\' into '/' and lower-casing ASCII letters.

inline constexpr std::array<std::string_view, 24> kDefaultScanExcludes{
    "node_modules",  "vendor",   ".venv",     "venv",         "__pycache__",
    ".cache",        ".npm",     ".yarn",     ".pnpm",        "bower_components",
    "jspm_packages", "dist",     "build",     "out",          "target",
    "_build",        ".next",    ".nuxt",     ".output",      ".svelte-kit",
    ".vercel",       ".netlify", "generated", "__generated__"};

inline constexpr std::array<std::string_view, 10> LOCK_FILE_NAMES{
    "yarn.lock",    "bun.lockb",    "cargo.lock",    "flake.lock",     "poetry.lock",
    "gemfile.lock", "pipfile.lock", "composer.lock", "pnpm-lock.yaml", "package-lock.json"};

inline constexpr std::array<std::string_view, 5> MINIFIED_SUFFIXES{
    ".min.js", ".min.css", ".bundle.js", ".chunk.js", ".min.map"};

inline constexpr std::array<std::string_view, 6> GENERATED_MARKERS{
    ".generated.", ".pb.go", "_generated.go", ".g.dart", ".gen.ts", ".gen.js"};

inline constexpr std::array<std::string_view, 36> MEDIA_EXTENSIONS{
    ".svg",  ".png",  ".jpg", ".jpeg",   ".gif", ".ico",  ".webp",  ".avif",   ".bmp",
    ".tiff", ".psd",  ".ai",  ".sketch", ".fig", ".woff", ".woff2", ".ttf",    ".eot",
    ".otf",  ".mp3",  ".mp4", ".wav",    ".avi", ".mov",  ".webm",  ".mkv",    ".pdf",
    ".doc",  ".docx", ".xls", ".xlsx",   ".ppt", ".pptx", ".db",    ".sqlite", ".sqlite3"};

inline constexpr std::array<std::string_view, 9> TEST_DIR_MARKERS{
    "/test/",     "/tests/", "/__tests__/", "/spec/",       "/specs/",
    "/fixtures/", "/mocks/", "/e2e/",       "/integration/"};

inline constexpr std::array<std::string_view, 6> TEST_FILE_SUFFIXES{
    "_test.rs", "_test.py", ".test.ts", ".test.js", ".spec.ts", ".spec.js"};

inline constexpr std::array<std::string_view, 6> DOC_NAME_PREFIXES{
    "changelog", "history", "authors", "contributors", "contributing", "code_of_conduct"};

// The folder names a scan leaves out by default, in their fixed order.
std::vector<std::string> default_scan_excludes();

bool is_generated_or_binary(std::string_view rel_path);
bool is_test_path(std::string_view rel_path);
bool is_doc_path(std::string_view rel_path);

// The text after the last separator ('\' counts as '/'); empty when the text ends with one.
std::string last_path_component(std::string_view path);

// The pieces between separators ('\' counts as '/'), empty pieces dropped; "." and ".." stay.
std::vector<std::string> split_rel_path(std::string_view rel_path);

// `root` with each piece of `rel_path` appended as one component.
std::filesystem::path join_rel_path(const std::filesystem::path& root, std::string_view rel_path);

}  // namespace zarovadav2::scan
