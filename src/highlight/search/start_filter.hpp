#pragma once

// The places where an Oniguruma pattern can start a match, found in linear time: its superset
// pattern (superset_pattern.hpp) run on RE2. Where the superset has no match starting, the
// pattern has none either, so Oniguruma only needs to be tried at the superset's match starts.
//
// A filter has up to two supersets, one for any text and one for ASCII-only text; RE2 compiles
// each on the first search that needs it, so a file of ASCII lines never pays for the other.
//
// Thread rules: may be searched from several threads at once; the first search needing a
// superset compiles it while the others needing it wait.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace zarovadav2::highlight::search {

class StartFilter {
 public:
  // The filter of an Oniguruma pattern; null when it has no superset pattern.
  static std::unique_ptr<StartFilter> make(std::string_view oniguruma_source);
  ~StartFilter();
  StartFilter(const StartFilter&) = delete;
  StartFilter& operator=(const StartFilter&) = delete;

  // The first place at or after `from` where the superset has a match starting in `text`, which
  // must be valid UTF-8 (`ascii`: and hold nothing beyond ASCII, which lets word boundaries and
  // case-insensitive groups stay in the superset); -1 for none; kCannotTell when the filter has no
  // superset for such text, or RE2 does not take it. Text before `from` is seen by the superset's
  // anchors.
  static constexpr int kCannotTell = -2;
  int next_start(std::string_view text, int from, bool ascii) const;

 private:
  // One superset pattern, compiled when first asked for.
  class Superset {
   public:
    Superset() = default;
    explicit Superset(std::string pattern);
    ~Superset();
    // Null when there is no pattern or RE2 does not take it.
    const re2::RE2* regex() const;

   private:
    std::string pattern_;  // empty for none
    mutable std::once_flag compiled_;
    mutable std::unique_ptr<re2::RE2> regex_;
    // `regex_` once compiled and taken, so later searches pass without the once flag.
    mutable std::atomic<const re2::RE2*> ready_{nullptr};
  };

  StartFilter(std::string superset, std::string ascii_superset);
  Superset superset_;        // none when the pattern needs ASCII text
  Superset ascii_superset_;  // none when it would be the same
};

}  // namespace zarovadav2::highlight::search
