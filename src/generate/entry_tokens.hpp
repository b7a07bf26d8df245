#pragma once

// A block's exact token count made from its files' entries, each counted where its text is at
// hand (by the thread that read the file, or laid it out), instead of in a second pass over the
// finished block.
// No piece of either encoding crosses a line feed followed by printable ASCII other than a space
// or "/", after an indentation or none (`condensa::is_count_cut_point`), so a text's count is the
// sum of its stretches' counts between such points. Every entry's opening line starts at one (a
// block's entries follow a line feed), and so does its closing line: a block's count is that of the
// text before its first entry, plus its entries', plus that of the last closing line with the text
// after it. Every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "condensa/tokens.hpp"
#include "generate/compat_entry.hpp"
#include "records/report_options.hpp"

namespace zarovadav2::generate {

// One entry's count in its two stretches.
struct EntryTokens {
  uint64_t body = 0;   // the opening line, the contents as written and the line feed after them
  uint64_t close = 0;  // the closing line and the blank line after it

  uint64_t whole() const { return body + close; }
};

// The encoder that counts `model` exactly; none for a model with only an estimate, whose count of
// a block is not the sum of its parts'.
const condensa::TokenEncoder* entry_encoder(records::TokenizerModel model);

// Whether an entry with `frame`, standing after a line feed, starts and ends its two stretches at
// cut points, so that its count adds up with the others'.
bool frame_counts_in_stretches(const EntryFrame& frame);

// The counts of one entry, with `content` as the layout writes it in `format` (escaped in the XML
// layout); none when the encoder failed or the frame does not start and end its stretches at cut
// points. The text is put together in a buffer of the calling thread's, reused call after call.
std::optional<EntryTokens> count_entry_tokens(const condensa::TokenEncoder& encoder,
                                              const EntryFrame& frame, std::string_view content,
                                              records::OutputFormat format);

// The exact count of a text around the entries (the last closing line with the binary files'
// lines and the prompt after it, say), a long one on several threads; none when the encoder
// failed.
std::optional<uint64_t> count_text_tokens(const condensa::TokenEncoder& encoder,
                                          std::string_view text);

// What the layout learnt of a block's count.
struct BlockTokens {
  struct Stretch {
    size_t start = 0;
    size_t end = 0;
  };
  size_t first_entry = 0;  // where the first file's opening line starts in the block
  size_t last_close = 0;   // where the last file's closing line starts
  // The exact count of the block between the two, but for `uncounted`: stretches of it between
  // cut points, the long files' contents, left to be counted in the block on several threads.
  uint64_t between = 0;
  std::vector<Stretch> uncounted;
};

// The exact count of `text`, which holds the block at `block_offset` (a prompt may go before and
// after it), for `model`: from `tokens` where its ends and stretches are cut points in `text`,
// the text around the entries and the uncounted stretches counted together on several threads;
// else counted whole. Saturates at 4294967295, as every count does.
uint32_t count_block_tokens(std::string_view text, size_t block_offset,
                            const std::optional<BlockTokens>& tokens,
                            records::TokenizerModel model);

}  // namespace zarovadav2::generate
