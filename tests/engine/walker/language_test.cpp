/*
 * Checks condensa::detect_language by feeding it path strings and comparing the result with an
 * expected language name, or with no language at all. One test runs a list of hand-picked paths
 * that covers whole-name rules, extensions, letter case, separators and odd bytes. The other goes
 * through a table from language to extensions, builds a path for each extension and counts the
 * entries it has tried. The paths are plain strings and the tests create no files.
 */
#include "text/language.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One path and the answer wanted for it; the test loop prints the path when the two differ.
struct Case {
  const char* path;
  // An empty optional means that no language may be reported. That is a different answer from
  // "text", which CMakeLists.txt gets through its txt extension.
  std::optional<std::string> language;
};

// Several rows pin which rule wins. "Makefile.py" must give make and not python, and
// "dockerfile.json" must give dockerfile and not json, so the name rules come before the
// extension. A name rule does not always reach past a dot, though: "Gemfile" is ruby while
// "Gemfile.lock" has no language. A leading dot starts no extension, so ".py" gives nothing while
// ".eslintrc.json" gives json.
TEST(DetectLanguage, NamesAndExtensionsFromTheTable) {
  const std::vector<Case> cases = {
      {"Dockerfile", "dockerfile"},
      {"DOCKERFILE", "dockerfile"},
      {"Dockerfile-alpine", "dockerfile"},
      {"dockerfile.ci", "dockerfile"},
      {"dockerfile.json", "dockerfile"},
      {"app.dockerfile", "dockerfile"},
      {"Makefile.am", "make"},
      {"makefile.in", "make"},
      {"makefiles", "make"},
      {"Makefile.py", "make"},
      {"GNUmakefile", "make"},
      {"BSDmakefile", "make"},
      {"rules.mk", "make"},
      {"Gemfile", "ruby"},
      {"Vagrantfile", "ruby"},
      {"x.gemspec", "ruby"},
      {"Gemfile.lock", std::nullopt},
      {"Podfile.lock", std::nullopt},
      {"CMakeLists.txt", "text"},
      {"Caddyfile", "caddyfile"},
      {"justfile", "just"},
      {"Procfile", "procfile"},
      {".editorconfig", "editorconfig"},
      {".gitignore", "gitignore"},
      {".gitattributes", "gitignore"},
      {".gitmodules", "gitignore"},
      {".bashrc", "shell"},
      {".bash_aliases", "shell"},
      {".zshrc", "shell"},
      {"run.sh", "bash"},
      {"run.zsh", "zsh"},
      {"run.fish", "fish"},
      {"run.ps1", "powershell"},
      {".env", std::nullopt},
      {".npmrc", std::nullopt},
      {".py", std::nullopt},
      {".eslintrc.json", "json"},
      {"X.PY", "python"},
      {"Main.KT", "kotlin"},
      {"h.c", "c"},
      {"c.h", "c"},
      {"x.hpp", "cpp"},
      {"x.jsx", "jsx"},
      {"x.tsx", "tsx"},
      {"x.mts", "typescript"},
      {"x.tfvars", "hcl"},
      {"x.v", "vlang"},
      {"x.Rmd", "r"},
      {"src/app/Main.kt", "kotlin"},
      {"src\\app\\Main.kt", "kotlin"},
      {"/abs/path/lib.rs", "rust"},
      {"a.b.rs", "rust"},
      {"archive.tar.gz", std::nullopt},
      {"x.jsonc", std::nullopt},
      {"x.yamlx", std::nullopt},
      {"README", std::nullopt},
      {"name.", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"src/..", std::nullopt},
      {"src/main.go/", "go"},
      // Unicode lower-casing: the Kelvin sign lower-cases to 'k'.
      {"Main.\xE2\x84\xAAT", "kotlin"},
      // A name that is not UTF-8 skips the name rules but still has an extension.
      {"\xFFmakefile", std::nullopt},
      {"\xFF.rs", "rust"},
      {"x.\xFF", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(condensa::detect_language(c.path), c.language) << c.path;
}

// Each extension is tried behind the neutral name "file", so the name rules cannot supply the
// answer. For "makefile" the path is "dir/file.makefile", which must reach make through its
// extension alone. An empty result fails the comparison too.
TEST(DetectLanguage, EveryExtensionOfTheTable) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"bash", {"sh", "bash"}},
      {"c", {"c", "h"}},
      {"clojure", {"clj", "cljc", "cljs"}},
      {"cmake", {"cmake"}},
      {"cpp", {"cc", "cpp", "cxx", "hpp", "hxx"}},
      {"crystal", {"cr"}},
      {"csharp", {"cs"}},
      {"css", {"css"}},
      {"dart", {"dart"}},
      {"dockerfile", {"dockerfile"}},
      {"elixir", {"ex", "exs"}},
      {"erlang", {"erl", "hrl"}},
      {"fish", {"fish"}},
      {"fsharp", {"fs", "fsi", "fsx"}},
      {"go", {"go"}},
      {"groovy", {"groovy"}},
      {"haskell", {"hs", "lhs"}},
      {"hcl", {"tf", "hcl", "tfvars"}},
      {"html", {"htm", "html"}},
      {"ini", {"cfg", "ini"}},
      {"java", {"java"}},
      {"javascript", {"js", "cjs", "mjs"}},
      {"json", {"json"}},
      {"jsx", {"jsx"}},
      {"julia", {"jl"}},
      {"kotlin", {"kt", "kts"}},
      {"less", {"less"}},
      {"lua", {"lua"}},
      {"make", {"mk", "makefile"}},
      {"markdown", {"md", "markdown"}},
      {"mdx", {"mdx"}},
      {"nim", {"nim"}},
      {"nix", {"nix"}},
      {"ocaml", {"ml", "mli"}},
      {"php", {"php"}},
      {"powershell", {"ps1", "psm1"}},
      {"puppet", {"pp"}},
      {"python", {"py", "pyi", "pyx"}},
      {"r", {"r", "rmd"}},
      {"rst", {"rst"}},
      {"ruby", {"rb", "rake", "gemspec"}},
      {"rust", {"rs"}},
      {"sass", {"sass"}},
      {"scala", {"scala"}},
      {"scss", {"scss"}},
      {"sql", {"sql"}},
      {"svelte", {"svelte"}},
      {"swift", {"swift"}},
      {"text", {"txt"}},
      {"toml", {"toml"}},
      {"tsx", {"tsx"}},
      {"typescript", {"ts", "cts", "mts"}},
      {"vlang", {"v"}},
      {"vue", {"vue"}},
      {"xml", {"xml"}},
      {"yaml", {"yml", "yaml"}},
      {"zig", {"zig"}},
      {"zsh", {"zsh"}},
  };
  size_t count = 0;
  for (const auto& [language, extensions] : table) {
    for (const std::string& extension : extensions) {
      EXPECT_EQ(condensa::detect_language("dir/file." + extension), language) << extension;
      ++count;
    }
  }
  // Ties the table to a fixed total, so a row lost by accident fails the test. Change the number
  // together with the table.
  EXPECT_EQ(count, 90u);
}

}  // namespace
