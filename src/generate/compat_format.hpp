#pragma once

// The in-process formatter's layout of a block: XML-style file tags or Markdown START/END blocks
// at one compression level, with the binary file list and the Security Check section.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/context_request.hpp"
#include "generate/entry_tokens.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::generate {

// Lays the loaded files out as XML-style file tags or Markdown START/END blocks at one
// compression level, lists the binary files, and puts the Security Check section in front when
// asked. Only Markdown and Xml are laid out.
// `consumed`, when given, is the input's own storage, and this is the input's last rendering:
// each file's text is given back to it once laid out, so that the input and the block are not
// both resident whole at the end (the texts read as zero bytes afterwards).
// `opening`, when given, goes first, before everything else (the Context Summary), so that it need
// not be put in front of a large block afterwards, which would move every byte of it.
// `counting`, when given, asks for the block's exact count for its model, made as the block is
// laid out: each entry is counted by the thread that lays it out (or taken from the input, where
// the reading threads counted it), or left to count in the block once written, in parts on
// several threads (a large one, or every one with `defer_entries`). Its `tokens` stay none for a
// model without an exact encoding, for a block without files, or when an entry could not be
// counted.
struct BlockCounting {
  records::TokenizerModel model = records::TokenizerModel::Gpt5;
  // Whether the entries the reading threads did not count are all left to count in the block
  // (`BlockTokens::uncounted`), for a caller that counts it beside what follows the layout (the
  // block's write), rather than while laying it out.
  bool defer_entries = false;
  std::optional<BlockTokens> tokens = std::nullopt;
};

support::Result<std::string> format_compat(
    const CompatInput& input, bool security_check, records::OutputFormat format,
    records::CompressionLevel level, const std::vector<support::TextArena>* consumed = nullptr,
    std::string_view opening = {}, BlockCounting* counting = nullptr);

// A block's size, lines and exact count as `format_compat` would lay it out with `opening`, and
// with `before` and `after` around it (the prompt's blocks), measured file by file without laying
// the block out. None for a model without an exact encoding, for an input without files, or when
// an entry could not be counted: the block is then laid out to be measured.
struct BlockMeasure {
  uint64_t bytes = 0;
  uint64_t lines = 0;  // line feeds, and one more when text follows the last
  uint64_t tokens = 0;
};
std::optional<BlockMeasure> measure_compat(const CompatInput& input, bool security_check,
                                           records::OutputFormat format,
                                           records::CompressionLevel level,
                                           records::TokenizerModel model, std::string_view opening,
                                           std::string_view before, std::string_view after);

// One level of `measure_compat_levels`: its `opening`, `before` and `after` as for
// `measure_compat`.
struct MeasuredLevel {
  records::CompressionLevel level = records::CompressionLevel::None;
  std::string_view opening;
  std::string_view before;
  std::string_view after;
};
// `measure_compat` of every level, made in one pass over the files: each file is compressed at
// every level while its text is in cache, and a level whose contents for a file are an earlier
// level's takes that level's count rather than counting them again.
std::vector<std::optional<BlockMeasure>> measure_compat_levels(
    const CompatInput& input, bool security_check, records::OutputFormat format,
    const std::vector<MeasuredLevel>& levels, records::TokenizerModel model);

// Where `stream_compat` puts a block, front to back. Thread rules: both calls from the thread
// that called `stream_compat`.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // Room for the block's next `size` bytes, filled before the next call.
  virtual char* room(size_t size) = 0;
  // The room's first `size` bytes are the block's next ones. They stay in place, to be read,
  // until the next call of `take`.
  virtual void take(size_t size) = 0;
};

// A block `stream_compat` wrote: its size, and its exact count; none for a model without an exact
// encoding or when an entry could not be counted.
struct StreamedBlock {
  uint64_t bytes = 0;
  std::optional<uint64_t> tokens;
};

// The block `format_compat` lays out with `opening`, followed by `after` (the prompt's block
// below it), written to `sink` in rounds of whole entries as it is laid out, so that it is never
// held whole, and counted for `model` on the way: each entry from its bytes while they are in
// hand, or taken from the input where the reading threads counted it. `consumed` as for
// `format_compat`. Errors as `format_compat`'s.
support::Result<StreamedBlock> stream_compat(const CompatInput& input, bool security_check,
                                             records::OutputFormat format,
                                             records::CompressionLevel level,
                                             const std::vector<support::TextArena>* consumed,
                                             records::TokenizerModel model,
                                             std::string_view opening, std::string_view after,
                                             BlockSink& sink);

// The block `stream_compat` writes, for files that come a window at a time (a large folder read
// and laid out a window at a time): the front goes to `sink` at once, each window's files as
// `add` lays them out, in the order added, then the binary files' lines and `after`. The block
// and its count are those `stream_compat` makes of all the windows' files at once.
// `security_findings`, when given, are every finding of the block's files, for the Security Check
// section in front. Thread rules: one thread; the layout's work runs on `pool`'s threads.
class StreamedLayout {
 public:
  StreamedLayout(const std::vector<secrets::SecretFindingRow>* security_findings,
                 std::string_view opening, records::OutputFormat format,
                 records::CompressionLevel level, records::TokenizerModel model,
                 support::WorkerPool& pool, BlockSink& sink);
  ~StreamedLayout();
  StreamedLayout(const StreamedLayout&) = delete;
  StreamedLayout& operator=(const StreamedLayout&) = delete;

  // Lays out and writes `window`'s files (Markdown or Xml only). `consumed` as for
  // `stream_compat`: the window's own storage, or none to keep its texts. The files go to the
  // sink in rounds of a sixteenth of `block_text_bytes` (1 to 8 MiB), about how much text all
  // the windows hold; each round is counted while the next one is laid out.
  void add(const CompatInput& window, const std::vector<support::TextArena>* consumed,
           size_t block_text_bytes);
  // Writes the binary files' lines and `after`: the whole block's size and count.
  StreamedBlock finish(std::string_view after);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarovadav2::generate
