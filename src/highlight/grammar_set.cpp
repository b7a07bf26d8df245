/*
 * Reads the blob embedded in the program into a grammar set and a theme set and answers lookups in
 * them. read_blob checks the text table in front and turns its offsets into views of the data
 * area; both from_blob functions start from it. The grammar views are not copied, so the blob must
 * outlive the set made from it. Themes are parsed at once, while a grammar waits as text until
 * raw() or compiled() is asked for its index.
 */
#include "highlight/grammar_set.hpp"

#include <charconv>

#include "support/fatal.hpp"
#include "support/log.hpp"

extern "C" const char zarovadav2_highlight_assets[];
extern "C" const char zarovadav2_highlight_assets_end[];

namespace zarovadav2::highlight {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// The parts are views into `text`. Empty parts are kept, so "a,,b" gives three and an empty text
// gives one empty part; the result has at least one element.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos)
      return parts;
    start = at + 1;
  }
}

// The whole text must be a number: "12" passes, while "12x", "" and a value too large for size_t
// are refused.
bool parse_size(std::string_view text, std::size_t& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// The blob's table: its sections and the data area after the NUL byte.
struct BlobTable {
  std::vector<std::vector<std::string_view>> grammars;  // fields, last two resolved below
  std::vector<std::vector<std::string_view>> themes;
  std::string_view data;
};

// The text before the first NUL is the table: a version line, then per section a heading with its
// row count ("themes 2") and that many tab-separated rows. The last two fields of a row are offset
// and size in the data after the NUL. One row that does not fit makes the whole blob fail.
std::optional<BlobTable> read_blob(std::string_view blob) {
  std::size_t nul = blob.find('\0');
  if (nul == std::string_view::npos)
    return std::nullopt;
  std::vector<std::string_view> lines = split(blob.substr(0, nul), '\n');
  BlobTable table;
  table.data = blob.substr(nul + 1);
  if (lines.empty() || lines[0] != "zarovadav2-highlight 1")
    return std::nullopt;
  std::size_t at = 1;
  auto section = [&](std::string_view kind, std::size_t fields,
                     std::vector<std::vector<std::string_view>>& out) {
    if (at >= lines.size() || !lines[at].starts_with(kind))
      return false;
    std::size_t count = 0;
    if (!parse_size(lines[at].substr(kind.size()), count))
      return false;
    ++at;
    for (std::size_t i = 0; i < count; ++i, ++at) {
      if (at >= lines.size())
        return false;
      std::vector<std::string_view> row = split(lines[at], '\t');
      std::size_t offset = 0;
      std::size_t size = 0;
      // The offset is checked first so that the subtraction cannot wrap: with 100 data bytes,
      // offset 90 and size 20 fail because 20 > 10. Adding the two instead could overflow.
      if (row.size() != fields || !parse_size(row[fields - 2], offset) ||
          !parse_size(row[fields - 1], size) || offset > table.data.size() ||
          size > table.data.size() - offset)
        return false;
      // The offset's field now holds the text itself and the size is dropped, so a grammar row
      // ends up with five fields and a theme row with two.
      row[fields - 2] = table.data.substr(offset, size);
      row.pop_back();
      out.push_back(std::move(row));
    }
    return true;
  };
  if (!section("grammars ", 6, table.grammars) || !section("themes ", 3, table.themes))
    return std::nullopt;
  return table;
}

}  // namespace

std::unique_ptr<GrammarSet> GrammarSet::from_grammars(std::vector<GrammarInfo> grammars) {
  auto set = std::make_unique<GrammarSet>();
  // The json views point into these strings. The reserve keeps the vector from reallocating, which
  // would move short strings stored inside the string object and leave earlier views dangling.
  set->owned_texts_.reserve(grammars.size());
  for (GrammarInfo& info : grammars) {
    set->owned_texts_.emplace_back(info.json);
    info.json = set->owned_texts_.back();
  }
  set->grammars_ = std::move(grammars);
  set->lazy_ = std::make_unique<Lazy[]>(set->grammars_.size());
  return set;
}

std::unique_ptr<GrammarSet> GrammarSet::from_blob(std::string_view blob) {
  std::optional<BlobTable> table = read_blob(blob);
  if (!table)
    return nullptr;
  auto set = std::make_unique<GrammarSet>();
  for (const std::vector<std::string_view>& row : table->grammars) {
    GrammarInfo info;
    info.key = row[0];
    info.name = row[1];
    info.scope_name = row[2];
    // split() of an empty field would give one empty extension, which would match a file that has
    // none.
    if (!row[3].empty()) {
      for (std::string_view extension : split(row[3], ','))
        info.extensions.emplace_back(extension);
    }
    info.json = row[4];
    set->grammars_.push_back(std::move(info));
  }
  set->lazy_ = std::make_unique<Lazy[]>(set->grammars_.size());
  return set;
}

std::optional<std::size_t> GrammarSet::find_by_extension(std::string_view extension) const {
  for (std::size_t i = grammars_.size(); i-- > 0;) {
    for (const std::string& candidate : grammars_[i].extensions) {
      if (equal_ignoring_ascii_case(candidate, extension))
        return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> GrammarSet::find_by_name(std::string_view name) const {
  for (std::size_t i = grammars_.size(); i-- > 0;) {
    if (grammars_[i].name == name)
      return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> GrammarSet::find_by_scope(std::string_view scope_name) const {
  for (std::size_t i = 0; i < grammars_.size(); ++i) {
    if (grammars_[i].scope_name == scope_name)
      return i;
  }
  return std::nullopt;
}

const nlohmann::ordered_json* GrammarSet::raw(std::size_t index) const {
  Lazy& lazy = lazy_[index];
  // A failed parse still completes the call_once, so the JSON stays null and the message is not
  // repeated. The parser is told not to throw and reports bad text as a discarded value.
  std::call_once(lazy.parsed, [&] {
    auto json = std::make_unique<nlohmann::ordered_json>(
        nlohmann::ordered_json::parse(grammars_[index].json, nullptr, false));
    if (json->is_discarded() || !json->is_object()) {
      kLog.error("Grammar {} is not valid JSON; files of it are shown unhighlighted",
                 grammars_[index].name);
      return;
    }
    lazy.json = std::move(json);
  });
  return lazy.json.get();
}

const CompiledGrammar& GrammarSet::compiled(std::size_t index) const {
  Lazy& lazy = lazy_[index];
  // This flag is separate from the one in raw(), so compile() can ask the set for the same
  // grammar's JSON while this call is still running.
  std::call_once(lazy.compiled, [&] { lazy.grammar = CompiledGrammar::compile(*this, index); });
  return *lazy.grammar;
}

support::Result<std::unique_ptr<ThemeSet>> ThemeSet::from_blob(std::string_view blob) {
  std::optional<BlobTable> table = read_blob(blob);
  if (!table)
    return support::Error("The highlighting data is defective");
  auto set = std::make_unique<ThemeSet>();
  for (const std::vector<std::string_view>& row : table->themes) {
    support::Result<Theme> theme = Theme::parse(row[1]);
    if (!theme)
      return std::move(theme).error().context(fmt::format("Failed to parse theme {}", row[0]));
    set->add(std::move(theme).value());
  }
  return set;
}

const Theme* ThemeSet::find(std::string_view name) const {
  for (const Theme& theme : themes_) {
    if (theme.name() == name)
      return &theme;
  }
  return nullptr;
}

std::string_view embedded_assets() {
  return std::string_view(zarovadav2_highlight_assets,
                          zarovadav2_highlight_assets_end - zarovadav2_highlight_assets);
}

const GrammarSet& builtin_grammar_set() {
  // A local static is initialised once even when threads race here; release() gives up ownership,
  // so no destructor runs at exit.
  static const GrammarSet* set = [] {
    std::unique_ptr<GrammarSet> made = GrammarSet::from_blob(embedded_assets());
    if (!made || !made->find_by_name("Plain Text"))
      support::stop_program("The built-in grammar set is defective");
    return made.release();
  }();
  return *set;
}

const ThemeSet& builtin_theme_set() {
  static const ThemeSet* set = [] {
    support::Result<std::unique_ptr<ThemeSet>> made = ThemeSet::from_blob(embedded_assets());
    if (!made)
      support::stop_program(made.error().render());
    return made.value().release();
  }();
  return *set;
}

}  // namespace zarovadav2::highlight
