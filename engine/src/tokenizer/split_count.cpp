#include "tokenizer/split_count.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "tokenizer/model_profile.hpp"
#include "tokenizer/text_hash.hpp"
#include "tokenizer/text_stats.hpp"
#include "tokenizer/token_cache.hpp"
#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

// Below this a text is counted on the calling thread: starting threads costs more than it saves.
constexpr std::size_t kMinPartBytes = 1 << 20;
constexpr unsigned kMaxThreads = 8;

unsigned counting_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

std::uint32_t saturate_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

const TokenEncoder& encoder_for(ExactEncoding encoding) {
  if (encoding == ExactEncoding::Cl100kBase)
    return force_cl100k_encoder();
  return force_o200k_encoder();
}

// The parts' counts summed. `on_caller` runs on the calling thread while the helpers take the
// first parts; when it returns false no further part is begun and there is no sum.
std::optional<std::uint64_t> count_given_parts(const TokenEncoder& encoder,
                                               const std::vector<std::string_view>& parts,
                                               unsigned threads,
                                               const std::function<bool()>& on_caller) {
  std::vector<std::uint64_t> counts(parts.size(), 0);
  std::vector<std::exception_ptr> failures(parts.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < parts.size();) {
      try {
        counts[i] = encoder.count(parts[i]);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const unsigned helpers =
      static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), parts.size())) - 1;
  std::vector<std::thread> workers;
  workers.reserve(helpers);
  for (unsigned t = 0; t < helpers; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the helpers that did start, and this thread, count every part
    }
  }
  const bool wanted = on_caller();
  if (wanted)
    work();
  else
    next.store(parts.size());
  for (std::thread& worker : workers)
    worker.join();
  if (!wanted)
    return std::nullopt;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (failures[i])
      std::rethrow_exception(failures[i]);
    total += counts[i];
  }
  return total;
}

std::optional<std::uint64_t> count_parts(const TokenEncoder& encoder, std::string_view text,
                                         std::size_t min_part_bytes, unsigned threads,
                                         const std::function<bool()>& on_caller) {
  return count_given_parts(encoder, split_for_counting(text, min_part_bytes), threads, on_caller);
}

// The guarded count: any failure inside the encoder gives the estimate of the whole text.
std::optional<std::uint32_t> count_split_guarded(const TokenEncoder& encoder, std::string_view text,
                                                 TokenModel model,
                                                 const std::function<bool()>& on_caller) {
  try {
    auto total = count_parts(encoder, text, kMinPartBytes, counting_threads(), on_caller);
    if (!total)
      return std::nullopt;
    return saturate_u32(*total);
  } catch (...) {
    return fallback_estimate(text, model);
  }
}

}  // namespace

const TokenEncoder* exact_encoder_for(TokenModel model) {
  const ExactEncoding encoding = model_profile(model).encoding;
  return encoding == ExactEncoding::None ? nullptr : &encoder_for(encoding);
}

bool is_count_cut_point(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos >= text.size() || text[pos - 1] != '\n')
    return false;
  // The piece that holds the line feeds ends with the last of them that white space alone leads
  // to: an indentation followed by anything but white space is not part of it. Indented lines
  // are most of a large source file's, and a file cut only before its unindented ones can be a
  // megabyte that one thread counts alone.
  std::size_t first = pos;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t'))
    ++first;
  if (first == text.size())
    return false;
  const unsigned char next = static_cast<unsigned char>(text[first]);
  return next > ' ' && next < 0x7f && (next != '/' || first > pos);
}

std::vector<std::string_view> split_for_counting(std::string_view text,
                                                 std::size_t min_part_bytes) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cut = text.size();
    std::size_t search = start + std::max<std::size_t>(min_part_bytes, 1) - 1;
    while (search < text.size()) {
      const std::size_t line_feed = text.find('\n', search);
      if (line_feed == std::string_view::npos)
        break;
      if (is_count_cut_point(text, line_feed + 1)) {
        cut = line_feed + 1;
        break;
      }
      search = line_feed + 1;
    }
    parts.push_back(text.substr(start, cut - start));
    start = cut;
  }
  return parts;
}

std::uint64_t count_exact_in_parts(const TokenEncoder& encoder, std::string_view text,
                                   std::size_t min_part_bytes, unsigned threads) {
  return *count_parts(encoder, text, min_part_bytes, threads, [] { return true; });
}

std::uint64_t count_exact_split(const TokenEncoder& encoder, std::string_view text) {
  if (text.size() < 2 * kMinPartBytes)
    return encoder.count(text);
  return count_exact_in_parts(encoder, text, kMinPartBytes, counting_threads());
}

std::uint64_t count_exact_split(const TokenEncoder& encoder,
                                std::span<const std::string_view> texts) {
  std::vector<std::string_view> parts;
  std::size_t bytes = 0;
  for (std::string_view text : texts) {
    bytes += text.size();
    if (text.size() < 2 * kMinPartBytes) {
      parts.push_back(text);
      continue;
    }
    const std::vector<std::string_view> own = split_for_counting(text, kMinPartBytes);
    parts.insert(parts.end(), own.begin(), own.end());
  }
  const unsigned threads = bytes < 2 * kMinPartBytes ? 1 : counting_threads();
  return *count_given_parts(encoder, parts, threads, [] { return true; });
}

std::uint32_t count_tokens_split(Tokenizer tokenizer, std::string_view text, TokenModel model) {
  const ModelProfile profile = model_profile(model);
  if (text.size() < 2 * kMinPartBytes || !tokenizer.exact ||
      profile.encoding == ExactEncoding::None)
    return count_tokens(tokenizer, text, model);
  const TokenEncoder& encoder = encoder_for(profile.encoding);
  if (!tokenizer.use_cache)
    return *count_split_guarded(encoder, text, model, [] { return true; });
  // Hashing a large text takes a good part of counting it; it runs beside the first parts, and a
  // hit stops the count.
  TokenCache& cache = force_token_cache();
  TokenCacheKey key{0, model};
  const std::uint32_t now = token_cache_now();
  std::optional<std::uint32_t> hit;
  auto look_up = [&] {
    key.text_hash = text_hash(text);
    hit = cache.lookup(key, now);
    return !hit;
  };
  const std::optional<std::uint32_t> tokens = count_split_guarded(encoder, text, model, look_up);
  if (!tokens)
    return *hit;
  cache.evict();
  cache.insert(key, {*tokens, now});
  return *tokens;
}

}  // namespace condensa
