/*
 * Guesses a language from a file's name alone, without opening the file. A path is reduced to its
 * last component, which is looked up first as a whole name and, if that fails, by its extension.
 * Both lookups lower-case their key, so table names must be written in lower case. A name that
 * neither step knows gives no language.
 */
#include "text/language.hpp"

#include <array>
#include <string_view>

#include "text/path_text.hpp"

namespace condensa {
namespace {

// Both views point at string literals, which last for the whole run.
struct NameRule {
  std::string_view name;
  std::string_view language;
};

// The array size must follow the rows: too many rows do not compile, and too few leave empty
// entries at the end.
constexpr std::array<NameRule, 32> kSpecialFileNames{{
    {"caddyfile", "caddyfile"},
    {"dockerfile", "dockerfile"},
    {"dockerfile.dev", "dockerfile"},
    {"dockerfile.prod", "dockerfile"},
    {"dockerfile.test", "dockerfile"},
    {".editorconfig", "editorconfig"},
    {".gitignore", "gitignore"},
    {".gitmodules", "gitignore"},
    {".gitattributes", "gitignore"},
    {"justfile", "just"},
    {"makefile", "make"},
    {"gnumakefile", "make"},
    {"bsdmakefile", "make"},
    {"procfile", "procfile"},
    {"gemfile", "ruby"},
    {"podfile", "ruby"},
    {"appfile", "ruby"},
    {"rakefile", "ruby"},
    {"fastfile", "ruby"},
    {"snapfile", "ruby"},
    {"brewfile", "ruby"},
    {"guardfile", "ruby"},
    {"berksfile", "ruby"},
    {"matchfile", "ruby"},
    {"vagrantfile", "ruby"},
    {"deliverfile", "ruby"},
    {".zshrc", "shell"},
    {".bashrc", "shell"},
    {".profile", "shell"},
    {".zprofile", "shell"},
    {".bash_profile", "shell"},
    {".bash_aliases", "shell"},
}};

// Keys have no leading dot. The first row with a given key wins, so a second row for the same
// extension would have no effect.
constexpr std::array<NameRule, 90> kExtensions{{
    {"sh", "bash"},
    {"bash", "bash"},
    {"c", "c"},
    {"h", "c"},
    {"clj", "clojure"},
    {"cljc", "clojure"},
    {"cljs", "clojure"},
    {"cmake", "cmake"},
    {"cc", "cpp"},
    {"cpp", "cpp"},
    {"cxx", "cpp"},
    {"hpp", "cpp"},
    {"hxx", "cpp"},
    {"cr", "crystal"},
    {"cs", "csharp"},
    {"css", "css"},
    {"dart", "dart"},
    {"dockerfile", "dockerfile"},
    {"ex", "elixir"},
    {"exs", "elixir"},
    {"erl", "erlang"},
    {"hrl", "erlang"},
    {"fish", "fish"},
    {"fs", "fsharp"},
    {"fsi", "fsharp"},
    {"fsx", "fsharp"},
    {"go", "go"},
    {"groovy", "groovy"},
    {"hs", "haskell"},
    {"lhs", "haskell"},
    {"tf", "hcl"},
    {"hcl", "hcl"},
    {"tfvars", "hcl"},
    {"htm", "html"},
    {"html", "html"},
    {"cfg", "ini"},
    {"ini", "ini"},
    {"java", "java"},
    {"js", "javascript"},
    {"cjs", "javascript"},
    {"mjs", "javascript"},
    {"json", "json"},
    {"jsx", "jsx"},
    {"jl", "julia"},
    {"kt", "kotlin"},
    {"kts", "kotlin"},
    {"less", "less"},
    {"lua", "lua"},
    {"mk", "make"},
    {"makefile", "make"},
    {"md", "markdown"},
    {"markdown", "markdown"},
    {"mdx", "mdx"},
    {"nim", "nim"},
    {"nix", "nix"},
    {"ml", "ocaml"},
    {"mli", "ocaml"},
    {"php", "php"},
    {"ps1", "powershell"},
    {"psm1", "powershell"},
    {"pp", "puppet"},
    {"py", "python"},
    {"pyi", "python"},
    {"pyx", "python"},
    {"r", "r"},
    {"rmd", "r"},
    {"rst", "rst"},
    {"rb", "ruby"},
    {"rake", "ruby"},
    {"gemspec", "ruby"},
    {"rs", "rust"},
    {"sass", "sass"},
    {"scala", "scala"},
    {"scss", "scss"},
    {"sql", "sql"},
    {"svelte", "svelte"},
    {"swift", "swift"},
    {"txt", "text"},
    {"toml", "toml"},
    {"tsx", "tsx"},
    {"ts", "typescript"},
    {"cts", "typescript"},
    {"mts", "typescript"},
    {"v", "vlang"},
    {"vue", "vue"},
    {"xml", "xml"},
    {"yml", "yaml"},
    {"yaml", "yaml"},
    {"zig", "zig"},
    {"zsh", "zsh"},
}};

// Taking the table as auto lets one function serve arrays of different sizes. It scans in order
// and copies the language into a new string.
std::optional<std::string> find_in(const auto& rules, std::string_view key) {
  for (const NameRule& rule : rules) {
    if (rule.name == key)
      return std::string(rule.language);
  }
  return std::nullopt;
}

std::optional<std::string> language_from_name(std::string_view name) {
  if (!is_valid_utf8(name))
    return std::nullopt;
  std::string lower = unicode_lower(name);
  if (auto language = find_in(kSpecialFileNames, lower))
    return language;
  // Prefix tests follow the exact table and catch variants it does not list, such as
  // "Dockerfile.ci" or "Makefile.am".
  if (lower.starts_with("dockerfile"))
    return std::string("dockerfile");
  if (lower.starts_with("makefile"))
    return std::string("make");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> detect_language(const std::filesystem::path& path) {
  std::optional<std::string_view> name = path_file_name(path.native());
  if (!name)
    return std::nullopt;
  return detect_language_of_name(*name);
}

std::optional<std::string> detect_language_of_name(std::string_view name) {
  if (name.empty())
    return std::nullopt;
  // The whole name goes before the extension, so "Makefile.py" is reported as make, not python.
  if (auto language = language_from_name(name))
    return language;
  std::optional<std::string_view> extension = file_name_extension(name);
  // The extension is checked on its own because a name with invalid bytes also gets here:
  // language_from_name turns it down, yet a valid extension after a malformed stem can still
  // decide the language.
  if (!extension || extension->empty() || !is_valid_utf8(*extension))
    return std::nullopt;
  return find_in(kExtensions, unicode_lower(*extension));
}

}  // namespace condensa
