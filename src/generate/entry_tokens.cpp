#include "generate/entry_tokens.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "support/scratch_text.hpp"

namespace zarovadav2::generate {
namespace {

// The stretch in `text` from `from` to `to`, counted whole by the engine (on several threads
// when it is large).
uint64_t count_stretch(std::string_view text, size_t from, size_t to,
                       records::TokenizerModel model) {
  condensa::Tokenizer tokenizer;
  tokenizer.use_cache = false;
  return condensa::count_tokens_split(tokenizer, text.substr(from, to - from),
                                      records::token_model(model));
}

// Whether a stretch may start at `text[0]` in a block, after the line feed that ends the stretch
// before it: the frame's lines start at cut points only if their first byte allows one.
bool starts_at_cut_point(std::string_view text) {
  if (text.empty())
    return false;
  const std::string joined = std::string("\n") + text.front();
  return condensa::is_count_cut_point(joined, 1);
}

}  // namespace

const condensa::TokenEncoder* entry_encoder(records::TokenizerModel model) {
  return condensa::exact_encoder_for(records::token_model(model));
}

bool frame_counts_in_stretches(const EntryFrame& frame) {
  // The closing lines are a line feed, then the closing line proper, which starts a stretch.
  const std::string_view tail = frame.tail;
  return starts_at_cut_point(frame.head) && tail.size() >= 2 && tail.front() == '\n' &&
         starts_at_cut_point(tail.substr(1)) && tail.back() == '\n';
}

std::optional<EntryTokens> count_entry_tokens(const condensa::TokenEncoder& encoder,
                                              const EntryFrame& frame, std::string_view content,
                                              records::OutputFormat format) {
  const std::string_view tail = frame.tail;
  if (!frame_counts_in_stretches(frame))
    return std::nullopt;
  // The entry as the block has it, written over the last one's: a string's resize would fill it
  // first, one more pass over every byte, and into fresh pages wherever it grew.
  thread_local support::ScratchText body;
  try {
    char* start = body.overwrite(frame.head.size() + entry_content_size(content, format) + 1);
    char* out = std::copy(frame.head.begin(), frame.head.end(), start);
    out = write_entry_content(out, content, format);
    *out = '\n';
    EntryTokens tokens;
    tokens.body = encoder.count(body.view());
    tokens.close = encoder.count(tail.substr(1));
    // A large file's buffer goes back rather than staying with the thread.
    if (body.view().size() > (size_t{4} << 20))
      body = support::ScratchText();
    return tokens;
  } catch (const std::exception&) {
    body = support::ScratchText();
    return std::nullopt;
  }
}

std::optional<uint64_t> count_text_tokens(const condensa::TokenEncoder& encoder,
                                          std::string_view text) {
  try {
    return condensa::count_exact_split(encoder, text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// The stretches of `text` that `tokens` leaves to count, the text before the first entry and
// after the last closing line among them; none when one of them does not start and end at a cut
// point of `text`.
std::optional<std::vector<std::string_view>> stretches_to_count(std::string_view text,
                                                                size_t block_offset,
                                                                const BlockTokens& tokens) {
  const size_t front = block_offset + tokens.first_entry;
  const size_t back = block_offset + tokens.last_close;
  const auto cut = [&](size_t at) { return condensa::is_count_cut_point(text, at); };
  if (front > back || back >= text.size() || (front != 0 && !cut(front)) || !cut(back))
    return std::nullopt;
  std::vector<std::string_view> stretches = {text.substr(0, front), text.substr(back)};
  for (const BlockTokens::Stretch& stretch : tokens.uncounted) {
    const size_t start = block_offset + stretch.start;
    const size_t end = block_offset + stretch.end;
    if (start < front || end > back || start > end || (start != front && !cut(start)) || !cut(end))
      return std::nullopt;
    stretches.push_back(text.substr(start, end - start));
  }
  return stretches;
}

}  // namespace

uint32_t count_block_tokens(std::string_view text, size_t block_offset,
                            const std::optional<BlockTokens>& tokens,
                            records::TokenizerModel model) {
  const condensa::TokenEncoder* encoder = entry_encoder(model);
  std::optional<std::vector<std::string_view>> stretches;
  if (tokens && encoder)
    stretches = stretches_to_count(text, block_offset, *tokens);
  if (stretches) {
    try {
      const uint64_t total = tokens->between + condensa::count_exact_split(*encoder, *stretches);
      return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
    } catch (const std::exception&) {
      // Counted whole below, where a failure gives the estimate, as for every count.
    }
  }
  return static_cast<uint32_t>(count_stretch(text, 0, text.size(), model));
}

}  // namespace zarovadav2::generate
