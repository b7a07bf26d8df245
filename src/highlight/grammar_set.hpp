#pragma once

// The grammar set and the theme set of the highlighter. The built-in sets are process-wide values
// made on first use from the data embedded in the program; they are never destroyed. Making the
// grammar set reads only its table: a grammar's JSON is parsed, and its rules compiled, the first
// time a file needs it.
//
// Thread rules: both sets are read-only to their users; the lazy parts build under call_once and
// may be asked for from any thread.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "highlight/grammar.hpp"
#include "highlight/search/regex.hpp"
#include "highlight/theme.hpp"
#include "support/error.hpp"

namespace zarovadav2::highlight {

struct GrammarInfo {
  std::string key;                      // the file's name in the set ("cpp")
  std::string name;                     // the display name the choice rules use ("C++", "Markdown")
  std::string scope_name;               // "source.cpp"
  std::vector<std::string> extensions;  // lower case, without the dot
  std::string_view json;                // the grammar's text, embedded or owned by the set
};

class GrammarSet {
 public:
  // A set of the given grammars, in order (tests and tools); their texts are copied.
  static std::unique_ptr<GrammarSet> from_grammars(std::vector<GrammarInfo> grammars);

  // The table of an embedded blob; nullopt on a defective blob.
  static std::unique_ptr<GrammarSet> from_blob(std::string_view blob);

  std::size_t size() const { return grammars_.size(); }
  const GrammarInfo& info(std::size_t index) const { return grammars_[index]; }

  // The last grammar whose extension list holds `extension`, compared ignoring ASCII case.
  std::optional<std::size_t> find_by_extension(std::string_view extension) const;
  // The last grammar with exactly this display name.
  std::optional<std::size_t> find_by_name(std::string_view name) const;
  // The first grammar with this scope name.
  std::optional<std::size_t> find_by_scope(std::string_view scope_name) const;

  // The parsed JSON of a grammar, or null when its text is not a JSON object (logged once).
  const nlohmann::ordered_json* raw(std::size_t index) const;
  // The compiled rule table of a grammar as the root of a file.
  const CompiledGrammar& compiled(std::size_t index) const;

  search::RegexCache& regexes() const { return regexes_; }

 private:
  struct Lazy {
    std::once_flag parsed;
    std::unique_ptr<nlohmann::ordered_json> json;
    std::once_flag compiled;
    std::unique_ptr<CompiledGrammar> grammar;
  };

  std::vector<GrammarInfo> grammars_;
  std::vector<std::string> owned_texts_;
  std::unique_ptr<Lazy[]> lazy_;
  mutable search::RegexCache regexes_;
};

class ThemeSet {
 public:
  static support::Result<std::unique_ptr<ThemeSet>> from_blob(std::string_view blob);
  void add(Theme theme) { themes_.push_back(std::move(theme)); }
  const Theme* find(std::string_view name) const;
  std::size_t size() const { return themes_.size(); }

 private:
  std::vector<Theme> themes_;
};

// The embedded blob (grammar table, grammars and themes).
std::string_view embedded_assets();

// The built-in sets, made on first use. The embedded data is checked at build time; should it be
// defective all the same, the program stops with a message naming the fault.
const GrammarSet& builtin_grammar_set();
const ThemeSet& builtin_theme_set();

}  // namespace zarovadav2::highlight
