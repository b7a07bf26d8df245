/*
 * Compiles a raw TextMate grammar into a table of numbered rules and builds the scanners that
 * search their patterns. CompiledGrammar::compile drives a RuleCompiler that starts at the
 * grammar's top level, follows includes depth first, fills rules_ and then adds the injections.
 * After that the rules stay fixed, while scanner and while_scanner build their results on demand
 * under mutex_ and publish them through atomics in the rule. Pattern text passes through
 * RegexSource, which prepares the anchor variants; an end pattern that refers back to its begin
 * match is filled in later and goes through scanner_with_end.
 */
#include "highlight/grammar.hpp"

#include <cctype>
#include <deque>
#include <unordered_map>

#include "highlight/grammar_set.hpp"
#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

using Json = nlohmann::ordered_json;

constexpr support::log::Logger kLog("zarovadav2::preview");

// U+FFFF in UTF-8: what \A or \G turn into where they may not match.
constexpr std::string_view kNeverMatches = "\xEF\xBF\xBF";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Gives null both for a value that is not an object and for a missing key, so malformed grammars
// need no separate checks. The pointer leads into `object` and lasts no longer than it does.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object())
    return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// JavaScript truthiness of an object member that should hold a non-empty string or an object.
bool truthy(const Json* value) {
  if (value == nullptr || value->is_null())
    return false;
  if (value->is_string())
    return !value->get_ref<const std::string&>().empty();
  if (value->is_boolean())
    return value->get<bool>();
  if (value->is_number())
    return value->get<double>() != 0;
  // Arrays and objects count as true even when empty, so `beginCaptures: {}` keeps the fallback to
  // `captures` from applying.
  return true;
}

// Makes captured text match literally inside a pattern: `a.b` becomes `a\.b`. Whitespace and `#`
// are escaped too, because extended mode would skip them or start a comment there.
std::string escape_for_regex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    // strchr also finds the terminator of its string, so without the second test a NUL in the text
    // would gain a backslash.
    if (std::strchr("-\\{}*+?|^$.,[]()# \t\n\r\f\v", c) != nullptr && c != '\0')
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Walks the text in escape pairs, so in `\\z` (an escaped backslash, then z) the z is left alone.
// A real `\z` becomes an end-of-line test that refuses a newline on either side. The anchor
// variants are made last because they must come from the rewritten text.
RegexSource RegexSource::make(std::string text) {
  RegexSource result;
  std::string output;
  bool rewrote = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\\' || pos + 1 >= text.size()) {
      output.push_back(text[pos]);
      continue;
    }
    char next = text[pos + 1];
    if (next == 'z') {
      output += "$(?!\\n)(?<!\\n)";
      rewrote = true;
    } else {
      if (next == 'A' || next == 'G')
        result.has_anchor = true;
      output.push_back('\\');
      output.push_back(next);
    }
    ++pos;
  }
  result.source = rewrote ? std::move(output) : std::move(text);
  // Tests for a backslash directly before a digit, as with_back_references does, so the flag and
  // the substitution agree.
  for (std::size_t i = 0; i + 1 < result.source.size(); ++i) {
    if (result.source[i] == '\\' && is_digit(result.source[i + 1])) {
      result.has_back_references = true;
      break;
    }
  }
  if (result.has_anchor) {
    // The slot must match the index used in resolve(): allow_a true with allow_g false gives 1 * 2
    // + 0 = 2.
    for (int a = 0; a < 2; ++a) {
      for (int g = 0; g < 2; ++g)
        result.variants[a * 2 + g] = resolve_anchors(result.source, a != 0, g != 0);
    }
  }
  return result;
}

// The backslash is copied before the letter is examined, so a forbidden `\A` comes out as a
// backslash and U+FFFF, an escaped literal, and the rest of the pattern is unchanged. Escapes are
// consumed as pairs, so `\\A` passes through as it is.
std::string resolve_anchors(const std::string& source, bool allow_a, bool allow_g) {
  std::string out;
  out.reserve(source.size());
  for (std::size_t pos = 0; pos < source.size(); ++pos) {
    out.push_back(source[pos]);
    if (source[pos] == '\\' && pos + 1 < source.size()) {
      char next = source[pos + 1];
      if ((next == 'A' && !allow_a) || (next == 'G' && !allow_g))
        out += kNeverMatches;
      else
        out.push_back(next);
      ++pos;
    }
  }
  return out;
}

// With group 1 holding `a.b`, `</\1>` becomes `</a\.b>`. A group that is out of range or took no
// part in the match is replaced by nothing.
std::string RegexSource::with_back_references(std::string_view line,
                                              const std::vector<search::Capture>& captures) const {
  std::string out;
  for (std::size_t pos = 0; pos < source.size(); ++pos) {
    if (source[pos] == '\\' && pos + 1 < source.size() && is_digit(source[pos + 1])) {
      std::size_t end = pos + 1;
      std::size_t index = 0;
      // Takes the whole run of digits, so `\12` means group 12 and not group 1 followed by a 2.
      // The cap keeps a long run from overflowing the index.
      while (end < source.size() && is_digit(source[end])) {
        index = index * 10 + (source[end] - '0');
        if (index > 1000000)
          index = 1000000;
        ++end;
      }
      if (index < captures.size() && captures[index].start >= 0)
        out += escape_for_regex(line.substr(captures[index].start, captures[index].length()));
      // Stops on the last digit because the loop's own increment moves past it.
      pos = end - 1;
      continue;
    }
    out.push_back(source[pos]);
  }
  return out;
}

// Null and empty text both leave `text` unset, so an empty name counts as no name. The flag lets
// resolve return plain names without scanning them.
ScopeName ScopeName::make(const std::string* text) {
  ScopeName result;
  if (text == nullptr || text->empty())
    return result;
  result.text = *text;
  for (std::size_t i = 0; i + 1 < text->size(); ++i) {
    if ((*text)[i] == '$' && (is_digit((*text)[i + 1]) || (*text)[i + 1] == '{')) {
      result.has_captures = true;
      break;
    }
  }
  return result;
}

// With group 1 holding `DIV`, `tag.${1:/downcase}.html` resolves to `tag.div.html`. Without
// captures to draw on, the name comes back with its references still in it.
std::optional<std::string> ScopeName::resolve(std::string_view line,
                                              const std::vector<search::Capture>* captures) const {
  if (!text || !has_captures || captures == nullptr)
    return text;
  const std::string& name = *text;
  std::string out;
  out.reserve(name.size() + 16);
  std::size_t pos = 0;
  while (pos < name.size()) {
    if (name[pos] != '$') {
      std::size_t dollar = std::min(name.find('$', pos), name.size());
      out.append(name, pos, dollar - pos);
      pos = dollar;
      continue;
    }
    // $N or ${N:/downcase} or ${N:/upcase}
    std::size_t index = 0;
    std::size_t end = pos + 1;
    int command = 0;  // 1 downcase, 2 upcase
    bool ok = false;
    if (end < name.size() && is_digit(name[end])) {
      while (end < name.size() && is_digit(name[end]))
        index = std::min<std::size_t>(index * 10 + (name[end++] - '0'), 1000000);
      ok = true;
    } else if (end < name.size() && name[end] == '{') {
      std::size_t digits = end + 1;
      std::size_t scan = digits;
      while (scan < name.size() && is_digit(name[scan]))
        index = std::min<std::size_t>(index * 10 + (name[scan++] - '0'), 1000000);
      std::string_view rest = std::string_view(name).substr(scan);
      // The 11 here and the 9 below are the lengths of the matched suffixes, closing brace
      // included, so `end` lands just after the reference.
      if (scan > digits && rest.starts_with(":/downcase}")) {
        command = 1;
        end = scan + 11;
        ok = true;
      } else if (scan > digits && rest.starts_with(":/upcase}")) {
        command = 2;
        end = scan + 9;
        ok = true;
      }
    }
    // A well-formed reference to a group beyond the captures is copied whole. For a malformed one
    // just the `$` is copied, and scanning resumes at the next character.
    if (!ok || index >= captures->size()) {
      out.append(name, pos, ok ? end - pos : 1);
      pos = ok ? end : pos + 1;
      continue;
    }
    const search::Capture& capture = (*captures)[index];
    std::string value;
    if (capture.start >= 0 && capture.end > capture.start)
      value = std::string(line.substr(capture.start, capture.length()));
    // Leading dots would produce empty scope parts: `.foo` put into `entity.name.$1` gives
    // `entity.name.foo`, not `entity.name..foo`.
    std::size_t dots = 0;
    while (dots < value.size() && value[dots] == '.')
      ++dots;
    value.erase(0, dots);
    // The casts to unsigned char matter because tolower and toupper are undefined for negative
    // values, which bytes of non-ASCII text can be.
    for (char& c : value) {
      if (command == 1)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      else if (command == 2)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    out += value;
    pos = end;
  }
  return out;
}

// Turns raw grammar rules into numbered rules, following includes. A raw rule is compiled once per
// root grammar, with the repository in force where it was first reached.
class RuleCompiler {
 public:
  RuleCompiler(const GrammarSet& set, CompiledGrammar& out) : set_(set), out_(out) {}

  // One grammar taking part in this compilation. Its address also serves as the key of the
  // grammar's top-level rule in ids_.
  struct Context {
    const Json* grammar = nullptr;
    const Context* base = nullptr;  // whose top level $base names
  };
  // A link in a chain of nested repositories, searched from the innermost outwards. `context`
  // tells which grammar `$self` means for rules reached through it.
  struct Repository {
    const Json* object = nullptr;
    const Repository* parent = nullptr;
    const Context* context = nullptr;
  };
  // A raw rule, or the top level of a grammar ({patterns, name: scopeName}).
  struct Desc {
    const Json* object = nullptr;
    const Context* top_of = nullptr;
  };

  // The root is its own base, and external() copies the base onwards, so `$base` leads back to
  // this grammar however deep the includes go.
  const Context* root_context(const Json& grammar) {
    Context& context = contexts_.emplace_back();
    context.grammar = &grammar;
    context.base = &context;
    return &context;
  }
  const Repository* top_repository(const Context* context) {
    Repository& repository = repositories_.emplace_back();
    repository.object = member(*context->grammar, "repository");
    repository.context = context;
    return &repository;
  }

  int compile(Desc desc, const Repository* repository);
  void collect_injections(const Context* root);

 private:
  // An inner repository shadows an outer one with the same key. Entries that are not objects are
  // passed over, so the search goes on in the parent.
  std::optional<Desc> lookup(const Repository* repository, const std::string& key) {
    if (key == "$self")
      return Desc{nullptr, repository->context};
    if (key == "$base")
      return Desc{nullptr, repository->context->base};
    for (const Repository* r = repository; r != nullptr; r = r->parent) {
      if (r->object == nullptr)
        continue;
      const Json* found = member(*r->object, key.c_str());
      if (found != nullptr && found->is_object())
        return Desc{found, nullptr};
    }
    return std::nullopt;
  }

  const Context* external(const std::string& scope_name, const Repository* repository) {
    auto found = included_.find(scope_name);
    if (found != included_.end())
      return found->second;
    const Context* context = nullptr;
    std::optional<std::size_t> index = set_.find_by_scope(scope_name);
    if (index) {
      if (const Json* grammar = set_.raw(*index)) {
        Context& made = contexts_.emplace_back();
        made.grammar = grammar;
        made.base = repository->context->base;
        context = &made;
      }
    }
    included_.emplace(scope_name, context);
    return context;
  }

  std::vector<CaptureRule> captures(const Json* raw, const Repository* repository);
  void patterns(const Json* list, const std::string* single_include, const Repository* repository,
                Rule& rule);
  int pattern_rule(const Json& pattern, const Repository* repository);

  const GrammarSet& set_;
  CompiledGrammar& out_;
  // Keyed by the address of the raw JSON rule, or of the Context for a top level, which is how
  // repeated and circular includes find the id already given.
  std::unordered_map<const void*, int> ids_;
  // Contexts and repositories point at one another, and a deque keeps its elements in place as it
  // grows at the end; a vector would leave those pointers dangling.
  std::deque<Context> contexts_;
  std::deque<Repository> repositories_;
  // Failed lookups are stored as null as well, so an unknown scope name is looked up once.
  std::unordered_map<std::string, const Context*> included_;
};

int RuleCompiler::compile(Desc desc, const Repository* repository) {
  const void* key = desc.top_of != nullptr ? static_cast<const void*>(desc.top_of)
                                           : static_cast<const void*>(desc.object);
  auto known = ids_.find(key);
  if (known != ids_.end())
    return known->second;
  // The id is registered and its slot filled with null before any child is compiled. A rule that
  // includes itself then finds its own id instead of recursing forever, and ids stay equal to
  // positions in rules_.
  int id = static_cast<int>(out_.rules_.size());
  ids_.emplace(key, id);
  out_.rules_.push_back(nullptr);
  auto rule = std::make_unique<Rule>();
  rule->id = id;
  if (desc.top_of != nullptr) {
    const Json& grammar = *desc.top_of->grammar;
    rule->kind = RuleKind::IncludeOnly;
    rule->name = ScopeName::make(string_member(grammar, "scopeName"));
    patterns(member(grammar, "patterns"), nullptr, repository, *rule);
    out_.rules_[id] = std::move(rule);
    return id;
  }
  const Json& raw = *desc.object;
  rule->name = ScopeName::make(string_member(raw, "name"));
  const Json* match = member(raw, "match");
  // A usable `match` wins over `begin` and ends the work here, so `patterns` of such a rule are
  // not read. An empty `match` falls through to the other kinds.
  if (truthy(match) && match->is_string()) {
    rule->kind = RuleKind::Match;
    rule->begin = RegexSource::make(match->get<std::string>());
    rule->begin_captures = captures(member(raw, "captures"), repository);
    out_.rules_[id] = std::move(rule);
    return id;
  }
  rule->content_name = ScopeName::make(string_member(raw, "contentName"));
  const Json* begin = member(raw, "begin");
  if (begin == nullptr) {
    rule->kind = RuleKind::IncludeOnly;
    const Json* own = member(raw, "repository");
    // A nested repository extends the one in force and applies to this rule's own patterns; the
    // caller's pointer is unaffected.
    if (own != nullptr && own->is_object()) {
      Repository& merged = repositories_.emplace_back();
      merged.object = own;
      merged.parent = repository;
      merged.context = repository->context;
      repository = &merged;
    }
    const Json* list = member(raw, "patterns");
    const std::string* include = string_member(raw, "include");
    // `include` counts only when there is no `patterns` member at all; an empty list still
    // suppresses it.
    patterns(list, list == nullptr ? include : nullptr, repository, *rule);
    out_.rules_[id] = std::move(rule);
    return id;
  }
  rule->begin = RegexSource::make(begin->is_string() ? begin->get<std::string>() : std::string());
  const Json* begin_captures = member(raw, "beginCaptures");
  if (!truthy(begin_captures))
    begin_captures = member(raw, "captures");
  rule->begin_captures = captures(begin_captures, repository);
  const Json* while_pattern = member(raw, "while");
  const Json* end_captures;
  // An empty or non-string `while` makes this a begin/end rule, and a missing `end` then becomes
  // an empty pattern.
  if (truthy(while_pattern) && while_pattern->is_string()) {
    rule->kind = RuleKind::BeginWhile;
    rule->end = RegexSource::make(while_pattern->get<std::string>());
    end_captures = member(raw, "whileCaptures");
  } else {
    rule->kind = RuleKind::BeginEnd;
    const std::string* end = string_member(raw, "end");
    rule->end = RegexSource::make(end != nullptr ? *end : std::string());
    end_captures = member(raw, "endCaptures");
    rule->apply_end_pattern_last = truthy(member(raw, "applyEndPatternLast"));
  }
  if (!truthy(end_captures))
    end_captures = member(raw, "captures");
  rule->end_captures = captures(end_captures, repository);
  patterns(member(raw, "patterns"), nullptr, repository, *rule);
  out_.rules_[id] = std::move(rule);
  return id;
}

// Turns group numbers into vector positions, from either an array or an object with numeric keys.
// Groups skipped over stay as entries with `present` false.
std::vector<CaptureRule> RuleCompiler::captures(const Json* raw, const Repository* repository) {
  std::vector<CaptureRule> result;
  if (raw == nullptr || !(raw->is_object() || raw->is_array()))
    return result;
  auto add = [&](std::size_t index, const Json& value) {
    // The limit keeps a large key from forcing a huge resize.
    if (index > 10000 || !value.is_object())
      return;
    if (index >= result.size())
      result.resize(index + 1);
    // This reference survives the nested compile below because a nested captures call fills a
    // vector of its own.
    CaptureRule& capture = result[index];
    capture.present = true;
    capture.name = ScopeName::make(string_member(value, "name"));
    capture.content_name = ScopeName::make(string_member(value, "contentName"));
    capture.retokenize =
        truthy(member(value, "patterns")) ? compile(Desc{&value, nullptr}, repository) : 0;
  };
  if (raw->is_array()) {
    for (std::size_t i = 0; i < raw->size(); ++i)
      add(i, (*raw)[i]);
    return result;
  }
  for (auto it = raw->begin(); it != raw->end(); ++it) {
    const std::string& key = it.key();
    std::size_t digits = 0;
    std::size_t index = 0;
    // Reads leading digits, so `12x` counts as 12, and keys that start with no digit are ignored.
    // Stopping at six digits rules out overflow: `1234567` is read as 123456, which add rejects.
    while (digits < key.size() && is_digit(key[digits]) && digits < 6)
      index = index * 10 + (key[digits++] - '0');
    if (digits > 0)
      add(index, it.value());
  }
  return result;
}

// Returns the id of the rule a pattern stands for, or -1 when its include cannot be resolved. A
// pattern without an include is itself the rule.
int RuleCompiler::pattern_rule(const Json& pattern, const Repository* repository) {
  const std::string* include = string_member(pattern, "include");
  if (include == nullptr || include->empty())
    return pattern.is_object() ? compile(Desc{&pattern, nullptr}, repository) : -1;
  const std::string& text = *include;
  if (text == "$base" || text == "$self" || text[0] == '#') {
    std::optional<Desc> desc = lookup(repository, text[0] == '#' ? text.substr(1) : text);
    return desc ? compile(*desc, repository) : -1;
  }
  // `source.js#strings` splits into the scope name `source.js` and the key `strings`. With no `#`,
  // substr takes the whole text and the grammar's top level is included.
  std::size_t sharp = text.find('#');
  const Context* context = external(text.substr(0, sharp), repository);
  if (context == nullptr)
    return -1;
  const Repository* top = top_repository(context);
  if (sharp == std::string::npos)
    return compile(Desc{nullptr, context}, top);
  std::optional<Desc> desc = lookup(top, text.substr(sharp + 1));
  return desc ? compile(*desc, top) : -1;
}

void RuleCompiler::patterns(const Json* list, const std::string* single_include,
                            const Repository* repository, Rule& rule) {
  std::size_t wanted = 0;
  auto add = [&](int id) {
    if (id < 0)
      return;
    // Drops a child whose own patterns all failed to resolve, including a begin/end rule whose one
    // include is unknown (1 wanted, 0 kept). A null slot is a rule still being compiled further up
    // the call chain, so its id is kept.
    const Rule* included = out_.rules_[id].get();
    if (included != nullptr && included->kind != RuleKind::Match &&
        included->has_missing_patterns && included->patterns.empty())
      return;
    rule.patterns.push_back(id);
  };
  if (single_include != nullptr) {
    Json pattern = Json::object({{"include", *single_include}});
    wanted = 1;
    // The synthetic pattern holds no rule itself, only the include, so it need not outlive this.
    add(pattern_rule(pattern, repository));
  } else if (list != nullptr && list->is_array()) {
    wanted = list->size();
    for (const Json& pattern : *list)
      add(pattern_rule(pattern, repository));
  }
  // Set after the children are added, so a rule left empty here is dropped in turn by the parent
  // that includes it.
  rule.has_missing_patterns = wanted != rule.patterns.size();
}

// Reads injections from the root grammar alone. A key may hold several selectors; each gets its
// own Injection, and they share one compiled rule.
void RuleCompiler::collect_injections(const Context* root) {
  const Json* injections = member(*root->grammar, "injections");
  if (injections == nullptr || !injections->is_object())
    return;
  const Repository* top = top_repository(root);
  std::vector<std::pair<int, Injection>> found;
  for (auto it = injections->begin(); it != injections->end(); ++it) {
    if (!it.value().is_object())
      continue;
    int id = compile(Desc{&it.value(), nullptr}, top);
    for (ScopeSelector& selector : parse_scope_selectors(it.key())) {
      Injection injection;
      injection.rule = id;
      injection.selector = std::move(selector);
      out_.injections_.push_back(std::move(injection));
    }
  }
  // A stable sort keeps selectors of equal priority in the order the grammar lists them.
  std::stable_sort(out_.injections_.begin(), out_.injections_.end(),
                   [](const Injection& a, const Injection& b) {
                     return a.selector.priority < b.selector.priority;
                   });
}

std::unique_ptr<CompiledGrammar> CompiledGrammar::compile(const GrammarSet& set,
                                                          std::size_t index) {
  auto grammar = std::make_unique<CompiledGrammar>();
  // Held as a plain pointer and used whenever a scanner is made later, so the cache must outlive
  // this grammar.
  grammar->regexes_ = &set.regexes();
  // Fills slot 0 so that real ids start at 1, which leaves 0 free to mean no rule in
  // CaptureRule::retokenize.
  grammar->rules_.push_back(nullptr);
  const nlohmann::ordered_json* raw = set.raw(index);
  static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::object();
  RuleCompiler compiler(set, *grammar);
  const RuleCompiler::Context* root = compiler.root_context(raw != nullptr ? *raw : kEmpty);
  grammar->root_ =
      compiler.compile(RuleCompiler::Desc{nullptr, root}, compiler.top_repository(root));
  compiler.collect_injections(root);
  // Must follow the injections, since they add rules too and collected() indexes this vector by
  // rule id without a bounds check.
  grammar->collected_.resize(grammar->rules_.size());
  kLog.debug("Compiled grammar {} with {} rules", set.info(index).name, grammar->rule_count());
  return grammar;
}

// Flattens include-only rules into the patterns they lead to, in grammar order. Other kinds
// contribute just their begin pattern, because their children matter only once they are entered.
void CompiledGrammar::collect(const Rule& rule, std::vector<Collected>& out) const {
  switch (rule.kind) {
    case RuleKind::Match:
    case RuleKind::BeginEnd:
    case RuleKind::BeginWhile:
      out.push_back({&rule.begin, rule.id});
      return;
    case RuleKind::IncludeOnly:
      for (int id : rule.patterns) {
        const Rule& included = *rules_[id];
        if (included.kind == RuleKind::IncludeOnly) {
          // An include-only rule may include itself; its patterns are collected once per walk.
          if (std::find_if(out.begin(), out.end(), [&](const Collected& c) {
                return c.source == nullptr && c.id == id;
              }) != out.end())
            continue;
          out.push_back({nullptr, id});
        }
        collect(included, out);
      }
      return;
  }
}

// Builds the list on first use and keeps it in the rule's slot, so the anchor variants of one
// scanner share a single walk.
const std::vector<CompiledGrammar::Collected>& CompiledGrammar::collected(const Rule& rule) const {
  std::unique_ptr<std::vector<Collected>>& slot = collected_[rule.id];
  if (!slot) {
    std::vector<Collected> all;
    for (int id : rule.patterns) {
      const Rule& included = *rules_[id];
      if (included.kind == RuleKind::IncludeOnly)
        all.push_back({nullptr, id});
      collect(included, all);
    }
    slot = std::make_unique<std::vector<Collected>>();
    // Entries with a null source merely mark include-only rules already visited; they must go, as
    // scanner() dereferences every source.
    for (const Collected& c : all) {
      if (c.source != nullptr)
        slot->push_back(c);
    }
  }
  return *slot;
}

// Builds at most one scanner per rule and anchor combination. Position i in `regexes` belongs to
// position i in `ids`, which is why add fills both together.
const search::Scanner& CompiledGrammar::scanner(const Rule& rule, bool allow_a,
                                                bool allow_g) const {
  int variant = allow_a * 2 + allow_g;
  // The acquire load pairs with the release store at the end, so a thread that sees the pointer
  // also sees the finished scanner without taking the lock.
  if (const search::Scanner* ready = rule.scanners[variant].load(std::memory_order_acquire))
    return *ready;
  std::lock_guard lock(mutex_);
  // Another thread may have built it while this one waited for the lock.
  if (const search::Scanner* ready = rule.scanners[variant].load(std::memory_order_acquire))
    return *ready;
  search::Scanner& made = scanner_storage_.emplace_back();
  made.key = search::new_scanner_key();
  auto add = [&](const RegexSource& source, int id) {
    made.regexes.push_back(regexes_->get(source.resolve(allow_a, allow_g)));
    made.ids.push_back(id);
  };
  // A begin/while rule keeps its `while` pattern out of this scanner; while_scanner serves it
  // separately.
  bool has_end = rule.kind == RuleKind::BeginEnd;
  if (has_end && !rule.apply_end_pattern_last)
    add(rule.end, kEndRuleId);
  if (rule.kind == RuleKind::Match) {
    add(rule.begin, rule.id);
  } else {
    for (const Collected& c : collected(rule))
      add(*c.source, c.id);
  }
  if (has_end && rule.apply_end_pattern_last)
    add(rule.end, kEndRuleId);
  // Runs once the pattern list is complete and before the pointer is published, since readers use
  // the scanner without the lock.
  search::index_requirements(made);
  rule.scanners[variant].store(&made, std::memory_order_release);
  return made;
}

// Works on a copy, so the shared scanner keeps its own end pattern. The rule must be a begin/end
// rule, or the slot replaced below would not hold an end. The result points into
// `private_regexes`, which must outlive it.
search::Scanner CompiledGrammar::scanner_with_end(const Rule& rule, bool allow_a, bool allow_g,
                                                  const std::string& end_source,
                                                  search::RegexCache& private_regexes) const {
  search::Scanner result = scanner(rule, allow_a, allow_g);
  // The copy carries the shared scanner's key although its patterns differ, so it needs a fresh
  // one.
  result.key = search::new_scanner_key();
  // Text filled in by with_back_references adds no anchors of its own: a captured `\A` arrives as
  // `\\A`, which resolve_anchors skips as a pair.
  const search::CompiledRegex* end = private_regexes.get(
      rule.end.has_anchor ? resolve_anchors(end_source, allow_a, allow_g) : end_source);
  // Mirrors where scanner() puts the end pattern: last with apply_end_pattern_last, otherwise
  // first.
  std::size_t at = rule.apply_end_pattern_last ? result.ids.size() - 1 : 0;
  result.regexes[at] = end;
  search::index_requirements(result);
  return result;
}

// Follows the same locking scheme as scanner(), but holds the single `while` pattern, stored in
// `rule.end`, under kWhileRuleId.
const search::Scanner& CompiledGrammar::while_scanner(const Rule& rule, bool allow_a,
                                                      bool allow_g) const {
  int variant = allow_a * 2 + allow_g;
  if (const search::Scanner* ready = rule.while_scanners[variant].load(std::memory_order_acquire))
    return *ready;
  std::lock_guard lock(mutex_);
  if (const search::Scanner* ready = rule.while_scanners[variant].load(std::memory_order_acquire))
    return *ready;
  search::Scanner& made = scanner_storage_.emplace_back();
  made.key = search::new_scanner_key();
  made.regexes.push_back(regexes_->get(rule.end.resolve(allow_a, allow_g)));
  made.ids.push_back(kWhileRuleId);
  search::index_requirements(made);
  rule.while_scanners[variant].store(&made, std::memory_order_release);
  return made;
}

}  // namespace zarovadav2::highlight
