/*
 * Holds the rules of the default selection as compile-time tables, and declares the test that
 * applies them. A path is normalized, then compared with the exclusion tables before the inclusion
 * ones, so vendor/x/package.json is refused for its folder although its name is important. Folder
 * entries must equal a whole piece of the path: build refuses build/a.c but not builder/a.c. A
 * size of exactly 4,000,000 bytes still passes; one more is refused. Each array states its own
 * length, so adding or removing an entry means changing that number too.
 */
#pragma once

// The smart default selection's tables and the test of whether a file belongs to it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarovadav2::scan {

// The smart default selection: source code, configuration and key documents, without
// dependencies, build output, caches, lock files, logs, artefacts, keys, secrets files, bundles,
// tests, snapshots or anything large. All tables but SMART_IMPORTANT_FILES are compared with
// ASCII-lower-cased text.

inline constexpr uint64_t kSmartMaxFileSize = 4'000'000;

// "Lib" is left out of this list: every piece it would meet has been lower-cased, so it could
// never match, and leaving every folder named lib out would drop real source trees.
inline constexpr std::array<std::string_view, 54> SMART_EXCLUDED_DIRS{".git",
                                                                      ".svn",
                                                                      ".hg",
                                                                      "node_modules",
                                                                      "bower_components",
                                                                      "vendor",
                                                                      "deps",
                                                                      "venv",
                                                                      ".venv",
                                                                      "__pycache__",
                                                                      "site-packages",
                                                                      ".tox",
                                                                      ".idea",
                                                                      ".vscode",
                                                                      ".prcl",
                                                                      ".parcelon-gui",
                                                                      ".prclu",
                                                                      "build",
                                                                      "dist",
                                                                      "dist-ssr",
                                                                      "bin",
                                                                      "obj",
                                                                      "out",
                                                                      "target",
                                                                      "_build",
                                                                      ".parcel-cache",
                                                                      ".next",
                                                                      ".nuxt",
                                                                      ".svelte-kit",
                                                                      ".docusaurus",
                                                                      ".angular",
                                                                      ".quasar",
                                                                      ".redwood",
                                                                      ".fusebox",
                                                                      ".expo",
                                                                      ".serverless",
                                                                      ".vercel",
                                                                      ".dart_tool",
                                                                      ".elixir_ls",
                                                                      "coverage",
                                                                      "reports",
                                                                      "test-results",
                                                                      "test-reports",
                                                                      "playwright-report",
                                                                      ".pytest_cache",
                                                                      ".mypy_cache",
                                                                      ".nyc_output",
                                                                      ".jest",
                                                                      "logs",
                                                                      "tmp",
                                                                      "temp",
                                                                      "cache",
                                                                      ".cache",
                                                                      ".terraform"};

// These entries must equal the whole file name, at any depth: crates/a/Cargo.lock is lower-cased
// and refused by cargo.lock, while my-package-lock.json equals nothing here and goes on to be
// accepted for .json. An entry written with an ASCII capital could never match, since the text it
// meets has none. Several of these names end in an extension of SMART_CODE_EXTENSIONS, such as
// package-lock.json, pnpm-lock.yaml and coverage.xml, and would be selected if they were taken
// out. The test falls back to the whole path when no valid file name can be taken from it.
inline constexpr std::array<std::string_view, 28> SMART_EXCLUDED_FILES{"daveroze.txt",
                                                                       ".project",
                                                                       ".classpath",
                                                                       ".ds_store",
                                                                       "thumbs.db",
                                                                       "desktop.ini",
                                                                       "package-lock.json",
                                                                       "yarn.lock",
                                                                       "gemfile.lock",
                                                                       "composer.lock",
                                                                       "pnpm-lock.yaml",
                                                                       "bun.lockb",
                                                                       "cargo.lock",
                                                                       "poetry.lock",
                                                                       "pipfile.lock",
                                                                       ".npmrc",
                                                                       ".env",
                                                                       ".flaskenv",
                                                                       ".dockerenv",
                                                                       "env.json",
                                                                       "credentials.yaml",
                                                                       ".terraform.lock.hcl",
                                                                       "terraform.tfstate",
                                                                       "terraform.tfstate.backup",
                                                                       "junit.xml",
                                                                       "coverage.xml",
                                                                       "npm-debug.log",
                                                                       "yarn-error.log"};

// Each entry is compared with the end of the lower-cased path, so it may hold more than one dot:
// app.min.js is refused here although .js is a code extension, while app.js passes. Only the very
// end counts, so server.log.txt is not stopped by .log and is accepted for .txt. Keep the stated
// length equal to the number of entries: too small does not compile, but too large fills the array
// with empty views, and since every text ends with an empty one, each file would then be refused.
inline constexpr std::array<std::string_view, 24> SMART_EXCLUDED_SUFFIXES{
    ".o",   ".pyc", ".class", ".exe", ".dll",    ".so",      ".dylib",   ".jar",
    ".war", ".ear", ".lcov",  ".log", ".swp",    ".swo",     ".un~",     ".temp",
    ".key", ".pem", ".crt",   ".pub", ".min.js", ".min.css", ".min.map", ".snap"};

// These are not globs: the test drops each asterisk and looks for the rest anywhere in the
// lower-cased path, folders included. So *generated* and generated mean the same, and both refuse
// src/generated/api.ts as well as docs/regenerated.md. bundle.js also matches inside longer names
// such as bundle.js.map and bundle.json. The dots around test, spec and bench tie them to one part
// of a name: button.test.tsx is refused, latest.ts is not. An entry of asterisks alone would
// become empty, be found in every path and refuse every file.
inline constexpr std::array<std::string_view, 7> SMART_EXCLUDED_PATTERNS{
    "*snapshots*", "*generated*", "bundle.js", "chunk.js", ".test.", ".spec.", ".bench."};

// Letter case is ignored by the comparison itself, so these may keep their usual spelling and
// readme.md still matches README.md. Either the whole path or just the file name may match, which
// accepts docs/LICENSE too. The table is read after the exclusions and cannot bring a refused file
// back: node_modules/a/LICENSE stays out. Most entries would also pass by their extension, as
// README.md does by .md; LICENSE, Gemfile and go.mod get in only through this table. Dockerfile is
// also named in the test's own short list of special names, which is compared with the file name.
inline constexpr std::array<std::string_view, 19> SMART_IMPORTANT_FILES{"README.md",
                                                                        "CONTRIBUTING.md",
                                                                        "CHANGELOG.md",
                                                                        "LICENSE",
                                                                        "CODE_OF_CONDUCT.md",
                                                                        "pyproject.toml",
                                                                        "package.json",
                                                                        "requirements.txt",
                                                                        "pom.xml",
                                                                        "build.gradle",
                                                                        "Gemfile",
                                                                        "go.mod",
                                                                        "Cargo.toml",
                                                                        "composer.json",
                                                                        "Dockerfile",
                                                                        "docker-compose.yml",
                                                                        ".env.example",
                                                                        ".env.sample",
                                                                        "important.txt"};

// The last test: a path that no exclusion stopped and no name accepted is selected only when its
// lower-cased form ends with one of these. The leading dot is part of the match, so .r accepts
// stats.R but not tar, and .js does not accept a.mjs. Entries need not be real extensions:
// .editorconfig and .env.example are whole file names, and the latter accepts prod.env.example as
// well. The order has no effect. As in the suffix table, a stated length above the number of
// entries would add empty views, which here would accept every file that got this far.
inline constexpr std::array<std::string_view, 63> SMART_CODE_EXTENSIONS{
    ".html",       ".css",   ".scss",       ".sass",         ".less",
    ".js",         ".jsx",   ".ts",         ".tsx",          ".vue",
    ".svelte",     ".astro", ".py",         ".java",         ".c",
    ".cpp",        ".h",     ".cs",         ".php",          ".rb",
    ".go",         ".rs",    ".swift",      ".kt",           ".scala",
    ".r",          ".m",     ".pl",         ".lua",          ".dart",
    ".erl",        ".ex",    ".exs",        ".clj",          ".sh",
    ".bash",       ".zsh",   ".ps1",        ".psm1",         ".groovy",
    ".json",       ".xml",   ".yaml",       ".yml",          ".toml",
    ".ini",        ".md",    ".sql",        ".csv",          ".tsv",
    ".conf",       ".cfg",   ".properties", ".gradle",       ".f90",
    ".f95",        ".f03",   ".f08",        ".editorconfig", ".env.example",
    ".env.sample", ".ipynb", ".txt"};

// '\' becomes '/', then leading "./" pieces and then leading '/' are removed.
std::string normalize_rel_path(std::string_view path);

// Whether a file of `size` bytes at `rel_path` belongs to the smart default selection.
bool is_smart_default_file(std::string_view rel_path, uint64_t size);

}  // namespace zarovadav2::scan
