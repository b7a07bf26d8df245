#pragma once

// The places where an Oniguruma pattern can start a match, found in linear time: its superset
// pattern (superset_pattern.hpp) run on RE2. Where the superset has no match starting, the
// pattern has none either, so Oniguruma only needs to be tried at the superset's match starts.
//
// Thread rules: read-only once made; may be searched from several threads at once.

#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace zarovadav2::highlight {

class StartFilter {
 public:
  // The filter of an Oniguruma pattern; null when it has no superset pattern or RE2 does not take
  // the one it has.
  static std::unique_ptr<StartFilter> make(std::string_view oniguruma_source);
  ~StartFilter();
  StartFilter(const StartFilter&) = delete;
  StartFilter& operator=(const StartFilter&) = delete;

  // The first place at or after `from` where the superset has a match starting in `text`, which
  // must be valid UTF-8 (`ascii`: and hold nothing beyond ASCII, which lets word boundaries and
  // case-insensitive groups stay in the superset); -1 for none; kCannotTell when the filter has no
  // superset for such text. Text before `from` is seen by the superset's anchors.
  static constexpr int kCannotTell = -2;
  int next_start(std::string_view text, int from, bool ascii) const;

 private:
  StartFilter(std::unique_ptr<re2::RE2> superset, std::unique_ptr<re2::RE2> ascii_superset);
  std::unique_ptr<re2::RE2> superset_;        // null when the pattern needs ASCII text
  std::unique_ptr<re2::RE2> ascii_superset_;  // null when it would be the same
};

}  // namespace zarovadav2::highlight
