#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace condensa {

// The Unicode White_Space property as a character class of the pattern dialect; the engine's own
// `\s` is ASCII only.
extern const std::string_view kWhiteSpaceClass;
// Everything but white space, as a character class.
extern const std::string_view kNonWhiteSpaceClass;

// "[Aa][Pp][Ii]": a word that matches in any ASCII letter case and in nothing else.
std::string any_ascii_case(std::string_view word);

// Gives `\s` and `\S` of a user's pattern the Unicode White_Space meaning, outside and inside
// character classes; escaped backslashes and `\Q...\E` quotes are left alone.
std::string rewrite_white_space_escapes(std::string_view pattern);

// Where a pattern needs a Unicode word boundary that the pattern engine cannot test itself: at
// the start and/or at the end of every match. The pattern text holds the engine's own ASCII `\b`
// there, which every Unicode boundary also passes, so these checks only narrow its matches.
struct WordBoundaries {
  bool at_start = false;
  bool at_end = false;
};

// One match or group: byte offsets into the searched text, `end` exclusive. A group that took no
// part in the match has both offsets at `kNoOffset`.
struct MatchSpan {
  static constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);
  std::size_t start = kNoOffset;
  std::size_t end = kNoOffset;
  std::size_t length() const { return end - start; }
};

// A compiled pattern in the secret-pattern dialect: Perl-style syntax, leftmost-first matching,
// linear-time search (no pattern can make a search run away).
class Pattern {
 public:
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Null with `error` set when the pattern does not compile.
  static std::unique_ptr<Pattern> compile(std::string_view text, WordBoundaries boundaries,
                                          std::string& error);

  const std::string& text() const;
  int group_count() const;

  // Every non-overlapping match from left to right; after a match the search goes on at its end.
  // An empty match right where the previous match ended is passed over (the search moves on by
  // one code point), so empty matches are reported but never twice at one place.
  // `groups` holds the whole match and then `group_count` groups.
  using MatchVisitor = std::function<void(const MatchSpan* groups)>;
  void for_each_match(std::string_view text, int group_count, const MatchVisitor& visit) const;
  void for_each_match(std::string_view text, const std::function<void(MatchSpan)>& visit) const;

  bool matches_anywhere(std::string_view text) const;

 private:
  struct Compiled;
  explicit Pattern(std::unique_ptr<Compiled> compiled);
  bool boundaries_hold(std::string_view text, MatchSpan match) const;
  std::unique_ptr<Compiled> compiled_;
};

// A process-wide pattern compiled on first use by any thread (the others wait for it). A fixed
// pattern that fails to compile is a defect: the program stops with "<name>: invalid regex
// pattern".
class LazyPattern {
 public:
  LazyPattern(const char* name, std::string text, WordBoundaries boundaries = {});
  const Pattern& get() const;
  const char* name() const { return name_; }

 private:
  const char* name_;
  std::string text_;
  WordBoundaries boundaries_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<Pattern> pattern_;
};

}  // namespace condensa
