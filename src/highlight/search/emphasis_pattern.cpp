#include "highlight/search/emphasis_pattern.hpp"

namespace zarovadav2::highlight::search {
namespace {

// The look-ahead loop's alternatives before the catch-all, shared by bold and italic: an HTML
// tag, a code span, an escape, a link or image.
constexpr std::string_view kLoopAlternatives =
    R"re(<[^>]*+>|(?<raw>`+)([^`]|(?!(?<!`)\k<raw>(?!`))`)*+\k<raw>|\\[-\]!#(-+.>\[\\_`{}]?+|\[((?<square>[^]\[\\]|\\.|\[\g<square>*+])*+](( ?\[[^]]*+])|(\([\t ]*+<?(.*?)>?[\t ]*+((?<title>["'])(.*?)\k<title>)?\))))|)re";

// Ordinary characters, each followed by another one: the run's last is left to the catch-all.
constexpr std::string_view kOrdinaryRun = R"re((?:[^\n<`\\\[*_](?=[^\n<`\\\[*_]))++|)re";

struct EmphasisPattern {
  std::string_view opener;  // the delimiter group and the start of the look-ahead loop
  std::string_view extra;   // alternatives between the shared ones and the catch-all
  std::string_view tail;    // the catch-all, the loop's end and the closing delimiter
};

constexpr EmphasisPattern kPatterns[] = {
    {R"re((?<open>(\*(?=\w)|(?<!\w)\*|(?<!\w)\b_))(?=\S)(?=()re", R"re(\k<open>\k<open>|)re",
     R"re((?!(?<=\S)\k<open>).)++(?<=\S)(?=_\b|\*)\k<open>))re"},
    {R"re((?<open>(\*\*(?=\w)|(?<!\w)\*\*|(?<!\w)\b__))(?=\S)(?=()re", "",
     R"re((?!(?<=\S)\k<open>).)++(?<=\S)(?=__\b|\*\*)\k<open>))re"},
};

}  // namespace

std::string with_emphasis_fast_path(std::string_view source) {
  for (const EmphasisPattern& pattern : kPatterns) {
    std::string written;
    written.append(pattern.opener).append(kLoopAlternatives).append(pattern.extra);
    written.append(pattern.tail);
    if (source != written)
      continue;
    std::string fast(pattern.opener);
    fast.append(kOrdinaryRun).append(kLoopAlternatives).append(pattern.extra).append(pattern.tail);
    return fast;
  }
  return std::string(source);
}

}  // namespace zarovadav2::highlight::search
