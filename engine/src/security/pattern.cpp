/*
 * Compiles patterns with RE2 and walks their matches, adding Unicode word boundary tests that RE2
 * does not make. A `Pattern` holds a main form and sometimes a second one for texts with bytes
 * beyond ASCII; each search picks one with `form_for`. The searches share `walk_matches`, which
 * asks a callback for the next match, drops those that fail the form's boundaries and hands the
 * rest to the visitor as offsets into the text. `LazyPattern` puts off compiling until first use.
 * The text helpers at the top rewrite pattern source before it is compiled.
 */
#include "security/pattern.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "security/unicode_text.hpp"

namespace condensa {
namespace {

// The white space from the space character up; below it are tab to carriage return.
#define CONDENSA_WHITE_SPACE_ITEMS_FROM_SPACE                                             \
  "\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}" \
  "\\x{3000}"
#define CONDENSA_WHITE_SPACE_ITEMS "\\x{9}-\\x{D}" CONDENSA_WHITE_SPACE_ITEMS_FROM_SPACE
// The exact complement of the white space items, spelled out as ranges because a negated class
// cannot be nested inside another class. A change to either list needs the matching change here:
// \x{85} is left out by ending one range at \x{84} and starting the next at \x{86}.
#define CONDENSA_NON_WHITE_SPACE_ITEMS                                                            \
  "\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}\\x{1681}-\\x{1FFF}" \
  "\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}\\x{2060}-\\x{2FFF}"                  \
  "\\x{3001}-\\x{10FFFF}"

// Without brackets, so that they can be spliced into a class that is already open.
constexpr std::string_view kWhiteSpaceItems = CONDENSA_WHITE_SPACE_ITEMS;
constexpr std::string_view kNonWhiteSpaceItems = CONDENSA_NON_WHITE_SPACE_ITEMS;

}  // namespace

RE2::Options secret_pattern_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_longest_match(false);
  return options;
}

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const std::string_view kWhiteSpaceClass = "[" CONDENSA_WHITE_SPACE_ITEMS "]";
// Leaves out line feed (\x{A}) and carriage return (\x{D}), but still holds \x{85}, \x{2028} and
// \x{2029}.
const std::string_view kInlineWhiteSpaceClass =
    "[\\x{9}\\x{B}\\x{C}" CONDENSA_WHITE_SPACE_ITEMS_FROM_SPACE "]";
const std::string_view kNonWhiteSpaceClass = "[^" CONDENSA_WHITE_SPACE_ITEMS "]";

// Turns "Ab1" into "[Aa][Bb]1". Other characters are copied unescaped, so any pattern syntax in
// `word` keeps its meaning.
std::string any_ascii_case(std::string_view word) {
  std::string out;
  for (const char c : word) {
    if (!is_ascii_letter(c)) {
      out.push_back(c);
      continue;
    }
    const char lower = static_cast<char>(c | 0x20);
    out += '[';
    out += static_cast<char>(lower - 32);
    out += lower;
    out += ']';
  }
  return out;
}

// Copies the pattern in one pass, tracking whether it is inside a class, because the replacement
// differs: `\s` alone becomes a bracketed class, while in `[\s,]` only the bare items are
// inserted. An escape is consumed as a pair, so in `\\s` the second backslash cannot start a new
// escape.
std::string rewrite_white_space_escapes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  bool in_class = false;
  std::size_t class_start = 0;  // offset just after '[' or "[^"
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char escaped = pattern[i + 1];
      if (escaped == 'Q') {
        const std::size_t close = pattern.find("\\E", i + 2);
        // A quote with no `\E` runs to the end of the pattern.
        const std::size_t stop = close == std::string_view::npos ? pattern.size() : close + 2;
        out.append(pattern.substr(i, stop - i));
        i = stop;
        continue;
      }
      if (escaped == 's' || escaped == 'S') {
        if (in_class)
          out.append(escaped == 's' ? kWhiteSpaceItems : kNonWhiteSpaceItems);
        else
          out.append(escaped == 's' ? kWhiteSpaceClass : kNonWhiteSpaceClass);
      } else {
        out.append(pattern.substr(i, 2));
      }
      i += 2;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out.push_back(c);
      ++i;
      if (i < pattern.size() && pattern[i] == '^') {
        out.push_back('^');
        ++i;
      }
      class_start = i;
      continue;
    }
    // A named class such as `[:alpha:]` is copied whole; otherwise its ']' would be taken for the
    // end of the enclosing class.
    if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const std::size_t close = pattern.find(":]", i + 2);
      if (close != std::string_view::npos) {
        out.append(pattern.substr(i, close + 2 - i));
        i = close + 2;
        continue;
      }
    }
    // A ']' right after the opening bracket is a member, not the end of the class.
    if (in_class && c == ']' && i != class_start)
      in_class = false;
    out.push_back(c);
    ++i;
  }
  return out;
}

// One compiled expression with the boundaries that must be tested on its matches outside RE2.
struct Pattern::Form {
  Form(std::string_view text, WordBoundaries word_boundaries)
      : re(re2::StringPiece(text.data(), text.size()), secret_pattern_options()),
        boundaries(word_boundaries) {}
  RE2 re;
  WordBoundaries boundaries;
};

struct Pattern::Compiled {
  Compiled(std::string_view text, WordBoundaries boundaries)
      : source(text), main(text, boundaries) {}
  std::string source;
  Form main;
  std::string beyond_ascii_text;
  // Null when no such form was given or it did not compile; the main form then serves every text.
  std::unique_ptr<Form> beyond_ascii;
};

Pattern::Pattern(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
// Defined here because deleting a `Compiled` through a `std::unique_ptr` needs the complete type.
Pattern::~Pattern() = default;

// Returns null and sets `error` when the main text does not compile; on success `error` is left as
// it was.
std::unique_ptr<Pattern> Pattern::compile(std::string_view text, WordBoundaries boundaries,
                                          std::string& error, const BeyondAsciiForm* beyond_ascii) {
  auto compiled = std::make_unique<Compiled>(text, boundaries);
  if (!compiled->main.re.ok()) {
    error = compiled->main.re.error();
    return nullptr;
  }
  // A second form that does not compile is dropped without an error, since the main form can still
  // search.
  if (beyond_ascii != nullptr) {
    auto form = std::make_unique<Form>(beyond_ascii->text, beyond_ascii->boundaries);
    if (form->re.ok()) {
      compiled->beyond_ascii_text = beyond_ascii->text;
      compiled->beyond_ascii = std::move(form);
    }
  }
  return std::unique_ptr<Pattern>(new Pattern(std::move(compiled)));
}

const std::string& Pattern::text() const {
  return compiled_->source;
}

// The text of the form used beyond ASCII, if there is one. It can lack the `\b` that `text()`
// shows.
const std::string& Pattern::search_text() const {
  return compiled_->beyond_ascii ? compiled_->beyond_ascii_text : compiled_->source;
}

// The whole match is not counted, so a visitor that asks for all groups receives one span more
// than this.
int Pattern::group_count() const {
  return compiled_->main.re.NumberOfCapturingGroups();
}

std::size_t Pattern::program_size() const {
  return static_cast<std::size_t>(compiled_->main.re.ProgramSize());
}

// RE2's `\b` knows only ASCII word characters, so the main form is right while every byte is below
// 0x80. One byte with the high bit set selects the second form, whose boundaries are tested in
// Unicode terms.
const Pattern::Form& Pattern::form_for(std::string_view text) const {
  if (compiled_->beyond_ascii && std::any_of(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0x80) != 0;
      }))
    return *compiled_->beyond_ascii;
  return compiled_->main;
}

// Takes the whole text rather than the matched part, because a boundary depends on the characters
// on both sides of the offset.
bool Pattern::boundaries_hold(const Form& form, std::string_view text, MatchSpan match) {
  if (form.boundaries.at_start && !unicode_text::is_word_boundary(text, match.start))
    return false;
  if (form.boundaries.at_end && !unicode_text::is_word_boundary(text, match.end))
    return false;
  return true;
}

namespace {

// Where a pattern's matches are copied out for the visitor: most searches ask for the whole
// match or a few groups, kept off the heap, since a user rule runs once per line.
class MatchGroups {
 public:
  // Slot 0 is the whole match, hence the extra one: up to 3 groups fit inline, and 4 groups need 5
  // slots and go to the heap.
  explicit MatchGroups(int group_count) : wanted_(group_count + 1) {
    if (wanted_ > kInline) {
      heap_pieces_.resize(static_cast<std::size_t>(wanted_));
      heap_spans_.resize(static_cast<std::size_t>(wanted_));
    }
  }

  int wanted() const { return wanted_; }
  re2::StringPiece* pieces() {
    return wanted_ > kInline ? heap_pieces_.data() : inline_pieces_.data();
  }

  // Turns RE2's pointers into offsets, so the pieces must point into this same `text`.
  MatchSpan whole(std::string_view text) {
    MatchSpan span;
    span.start = static_cast<std::size_t>(pieces()[0].data() - text.data());
    span.end = span.start + pieces()[0].size();
    return span;
  }

  // The array is reused for each match, so a visitor must copy the spans it wants to keep.
  const MatchSpan* spans(std::string_view text) {
    MatchSpan* spans = wanted_ > kInline ? heap_spans_.data() : inline_spans_.data();
    for (int g = 0; g < wanted_; ++g) {
      const re2::StringPiece& piece = pieces()[g];
      MatchSpan& span = spans[g];
      // RE2 gives a null piece to a group that took no part in the match; there is no offset to
      // compute from it.
      if (piece.data() == nullptr) {
        span = MatchSpan{};
        continue;
      }
      span.start = static_cast<std::size_t>(piece.data() - text.data());
      span.end = span.start + piece.size();
    }
    return spans;
  }

 private:
  static constexpr int kInline = 4;
  int wanted_;
  std::array<re2::StringPiece, kInline> inline_pieces_;
  std::array<MatchSpan, kInline> inline_spans_;
  std::vector<re2::StringPiece> heap_pieces_;
  std::vector<MatchSpan> heap_spans_;
};

// Every non-overlapping match from left to right, as `Pattern::for_each_match` promises, with
// `find_from(position)` filling `groups` with the first match that starts at or after `position`.
// `keep(whole)` tests the word boundaries the pattern engine does not.
template <typename FindFrom, typename Keep>
void walk_matches(std::string_view text, MatchGroups& groups, FindFrom&& find_from, Keep&& keep,
                  const Pattern::MatchVisitor& visit) {
  std::size_t position = 0;
  // No real match ends at this value, so an empty match at offset 0 is not mistaken for a repeat.
  std::size_t last_end = MatchSpan::kNoOffset;
  while (position <= text.size()) {
    if (!find_from(position))
      return;
    const MatchSpan whole = groups.whole(text);
    // An empty match right where the last one ended is skipped. On "ab", `a*` yields 0 to 1, drops
    // the empty match at 1 and then yields the one at 2. This is also what moves the walk on after
    // a visited empty match, which leaves `position` unchanged.
    const bool repeats_empty = whole.start == whole.end && whole.end == last_end;
    if (repeats_empty || !keep(whole)) {
      // The pattern engine would go on at the next start position; so do we.
      if (whole.start >= text.size())
        return;
      // Moves on from the start of the dropped match, not its end, so an overlapping match that
      // passes the boundaries can still be found. Stepping by code point keeps the search from
      // starting inside a UTF-8 sequence.
      position = unicode_text::next_code_point_offset(text, whole.start);
      continue;
    }
    visit(groups.spans(text));
    last_end = whole.end;
    position = whole.end;
  }
}

}  // namespace

void Pattern::for_each_match(std::string_view text, int group_count,
                             const MatchVisitor& visit) const {
  const Form& form = form_for(text);
  const re2::StringPiece haystack(text.data(), text.size());
  MatchGroups groups(group_count);
  walk_matches(
      text, groups,
      [&](std::size_t position) {
        // The whole text goes in with a start offset, rather than a suffix, so that assertions
        // such as `\b` can see the character before `position`.
        return form.re.Match(haystack, position, text.size(), RE2::UNANCHORED, groups.pieces(),
                             groups.wanted());
      },
      [&](MatchSpan whole) { return boundaries_hold(form, text, whole); }, visit);
}

// Gives the same matches as `for_each_match` provided `starts` is ascending and holds every offset
// where a match can begin; a match starting elsewhere is not found.
void Pattern::for_each_match_starting_at(std::string_view text,
                                         const std::vector<std::size_t>& starts, int group_count,
                                         const MatchVisitor& visit) const {
  const Form& form = form_for(text);
  const re2::StringPiece haystack(text.data(), text.size());
  MatchGroups groups(group_count);
  // The unanchored search from a position finds the leftmost match after it, and that match
  // begins at one of the starts: a match anchored at each in turn finds it.
  std::size_t next = 0;
  walk_matches(
      text, groups,
      [&](std::size_t position) {
        for (; next < starts.size(); ++next) {
          // Starts inside the previous match are passed over: with starts 0, 5 and 9 and a first
          // match from 0 to 7, the next one tried is 9. `next` never moves back, as a start that
          // failed once would fail again.
          if (starts[next] < position || starts[next] > text.size())
            continue;
          if (form.re.Match(haystack, starts[next], text.size(), RE2::ANCHOR_START, groups.pieces(),
                            groups.wanted()))
            return true;
        }
        return false;
      },
      [&](MatchSpan whole) { return boundaries_hold(form, text, whole); }, visit);
}

void Pattern::for_each_match(std::string_view text,
                             const std::function<void(MatchSpan)>& visit) const {
  // With zero groups the visitor gets a single span, the whole match.
  for_each_match(text, 0, [&](const MatchSpan* groups) { visit(groups[0]); });
}

bool Pattern::matches_anywhere(std::string_view text) const {
  bool found = false;
  // Boundary checks may reject the first candidate, so walk matches rather than ask once.
  const Form& form = form_for(text);
  // With no boundaries to test, RE2's own answer is final and it need not locate the match.
  if (!form.boundaries.at_start && !form.boundaries.at_end)
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), form.re);
  for_each_match(text, [&](MatchSpan) { found = true; });
  return found;
}

// Keeps the `name` pointer itself, so the string must outlive this object.
LazyPattern::LazyPattern(const char* name, std::string text, WordBoundaries boundaries)
    : name_(name), text_(std::move(text)), boundaries_(boundaries) {}

// The first caller compiles while other threads wait in `call_once`. A pattern that does not
// compile ends the process, so the returned reference is never null.
const Pattern& LazyPattern::get() const {
  std::call_once(once_, [this] {
    std::string error;
    pattern_ = Pattern::compile(text_, boundaries_, error);
    if (!pattern_) {
      std::fprintf(stderr, "%s: invalid regex pattern\n", name_);
      std::abort();
    }
  });
  return *pattern_;
}

}  // namespace condensa
