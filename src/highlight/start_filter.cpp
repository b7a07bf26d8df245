#include "highlight/start_filter.hpp"

#include <re2/re2.h>

#include "highlight/superset_pattern.hpp"

namespace zarovadav2::highlight {
namespace {

// RE2's memory for one pattern's program and its lazily built automaton; past it RE2 falls back
// to slower matching, still exact.
constexpr int64_t kMaxMemory = 2 << 20;

}  // namespace

StartFilter::StartFilter(std::unique_ptr<re2::RE2> superset) : superset_(std::move(superset)) {}

StartFilter::~StartFilter() = default;

std::unique_ptr<StartFilter> StartFilter::make(std::string_view oniguruma_source) {
  std::optional<std::string> superset = superset_pattern(oniguruma_source);
  if (!superset)
    return nullptr;
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_never_capture(true);
  options.set_log_errors(false);
  options.set_max_mem(kMaxMemory);
  auto compiled = std::make_unique<re2::RE2>(*superset, options);
  if (!compiled->ok())
    return nullptr;
  return std::unique_ptr<StartFilter>(new StartFilter(std::move(compiled)));
}

int StartFilter::next_start(std::string_view text, int from) const {
  re2::StringPiece subject(text.data(), text.size());
  re2::StringPiece match;
  if (!superset_->Match(subject, static_cast<std::size_t>(from), subject.size(),
                        re2::RE2::UNANCHORED, &match, 1))
    return -1;
  return static_cast<int>(match.data() - text.data());
}

}  // namespace zarovadav2::highlight
