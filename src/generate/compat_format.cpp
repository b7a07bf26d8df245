#include "generate/compat_format.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "condensa/compress.hpp"
#include "condensa/tokens.hpp"
#include "generate/compat_entry.hpp"
#include "generate/security_section.hpp"
#include "support/huge_pages.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::generate {

namespace {

// Room kept in front of the block for the summary put there later, so that it goes in without a
// second copy of a large text. Room never written to is never made resident.
constexpr size_t kSummaryRoom = 64 * 1024;
// Less text than this per thread is laid out faster than threads start.
constexpr size_t kBytesPerFormattingThread = 1 << 20;
// Pages made resident per call when threads share the first touch of the block.
constexpr size_t kPrefaultStep = 4 << 20;
// At a compressing level, files are laid out in windows of about this share of the input...
constexpr size_t kWindowsPerBlock = 8;
// ...and of at least this many bytes, so that each window still gives every thread work.
constexpr size_t kLeastWindowBytes = 4 << 20;
constexpr size_t kMostWindowFiles = 65536;
// The last rendering of an input larger than kReleasedInputBytes is written in rounds of about
// kReleaseRoundBytes, the mappings that hold only finished files given back after each: at the
// end, only the last round's files and those sharing their mappings are resident beside the block.
constexpr size_t kReleasedInputBytes = 64 << 20;
constexpr size_t kReleaseRoundBytes = 32 << 20;
// Contents longer than this are escaped and written in segments of this size.
constexpr size_t kSegmentBytes = 4 << 20;
constexpr size_t kHugePageBytes = 2 << 20;
// Segments of contents given back as they are written: a multiple of kHugePageBytes.
constexpr size_t kGivingBackSegmentBytes = 2 << 20;
// A segment's first part is shortened by the text's misalignment, up to a huge page less a byte.
static_assert(kGivingBackSegmentBytes % kHugePageBytes == 0 && kGivingBackSegmentBytes > 0);
static_assert(kSegmentBytes >= kHugePageBytes);

// One file as laid out: its opening and closing lines around its (compressed) contents.
struct FilePiece {
  EntryFrame frame;
  // Level None keeps the text as it is: no copy of it and no language lookup.
  bool compressed = false;
  std::string_view original;
  std::string compressed_text;
  // The escaped size of contents short enough to be one segment, measured while laying out.
  std::optional<size_t> short_content_size;
  // The entry's count, when the block is counted: made while laying it out (or by the reading
  // thread), or left to count in the block once written (`counted_in_block`, no `tokens`).
  std::optional<EntryTokens> tokens;
  bool counted_in_block = false;
  size_t block_start = 0;  // where its opening line starts in the block
  size_t close_start = 0;  // where its closing line starts

  // Not a member view: a short compressed text moves with the piece.
  std::string_view content() const { return compressed ? compressed_text : original; }
};

// Contents up to this size are counted by the thread that lays them out, in a buffer of its own;
// longer ones in the block, once written, on several threads.
constexpr size_t kCountedWhole = size_t{768} << 10;

// How the layout counts the entries: with `encoder`; `counted_input` when the input's own counts
// (made by the reading threads) are those of this layout.
struct EntryCountingPlan {
  const condensa::TokenEncoder* encoder = nullptr;
  bool counted_input = false;
  bool defer = false;  // see BlockCounting::defer_entries
};

// `counted`: the reading thread's count of the file's entry, when the plan may use it.
void count_piece(FilePiece& piece, const std::optional<EntryTokens>* counted,
                 records::OutputFormat format, const EntryCountingPlan& plan) {
  if (counted && *counted) {
    piece.tokens = *counted;
    return;
  }
  const std::string_view content = piece.content();
  if (plan.defer || content.size() > kCountedWhole) {
    piece.counted_in_block = true;
    return;
  }
  piece.tokens = count_entry_tokens(*plan.encoder, piece.frame, content, format);
}

// The entry's count as the layout writes it, counted in parts when its contents are long; none
// when the encoder fails.
std::optional<EntryTokens> count_measured_entry(const condensa::TokenEncoder& encoder,
                                                const FilePiece& piece,
                                                records::OutputFormat format) {
  const std::string_view content = piece.content();
  if (content.size() <= kCountedWhole)
    return count_entry_tokens(encoder, piece.frame, content, format);
  try {
    std::string body(piece.frame.head);
    body.resize(body.size() + entry_content_size(content, format) + 1);
    char* end = write_entry_content(body.data() + piece.frame.head.size(), content, format);
    *end = '\n';
    EntryTokens tokens;
    tokens.body = condensa::count_exact_split(encoder, body);
    tokens.close = encoder.count(std::string_view(piece.frame.tail).substr(1));
    return tokens;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

FilePiece lay_out(const CompatInput& input, size_t index, records::OutputFormat format,
                  records::CompressionLevel level, const EntryCountingPlan& plan) {
  const CompatFile& file = input.files[index];
  FilePiece piece;
  piece.original = file.content;
  if (level != records::CompressionLevel::None) {
    piece.compressed = true;
    piece.compressed_text = condensa::compress_content(file.path, file.content, level);
  }
  piece.frame = entry_frame(file.path, format);
  const std::string_view content = piece.content();
  if (content.size() <= kSegmentBytes) {
    const bool measured = !piece.compressed && format == records::OutputFormat::Xml &&
                          file.xml_escaped_size.has_value();
    piece.short_content_size =
        measured ? *file.xml_escaped_size : entry_content_size(content, format);
  }
  if (plan.encoder)
    count_piece(piece, plan.counted_input ? &input.file_tokens[index] : nullptr, format, plan);
  return piece;
}

// The block's count as its windows of files are laid out: the entries' counts summed, the last
// entry's closing line left out (it is counted with the text after it).
class BlockTokenSum {
 public:
  // `block` holds the piece, written: an entry's count adds up only where its closing line starts
  // a stretch, and its opening line too unless it is the first.
  void add(const FilePiece& piece, std::string_view block) {
    if ((!piece.tokens && !piece.counted_in_block) ||
        !condensa::is_count_cut_point(block, piece.close_start) ||
        (any_ && !condensa::is_count_cut_point(block, piece.block_start))) {
      failed_ = true;
      return;
    }
    if (!any_) {
      any_ = true;
      tokens_.first_entry = piece.block_start;
    }
    // A stretch left to count runs up to the next entry, its last entry's closing line included.
    if (open_) {
      tokens_.uncounted.back().end = piece.block_start;
      open_ = false;
    }
    tokens_.last_close = piece.close_start;
    if (piece.counted_in_block) {
      if (tokens_.uncounted.empty() || tokens_.uncounted.back().end != piece.block_start)
        tokens_.uncounted.push_back({piece.block_start, piece.block_start});
      open_ = true;
      last_close_tokens_ = 0;
      return;
    }
    tokens_.between += piece.tokens->whole();
    last_close_tokens_ = piece.tokens->close;
  }

  std::optional<BlockTokens> result() const {
    if (failed_ || !any_)
      return std::nullopt;
    BlockTokens tokens = tokens_;
    // The last closing line is counted with the text after it.
    if (open_)
      tokens.uncounted.back().end = tokens.last_close;
    tokens.between -= last_close_tokens_;
    return tokens;
  }

 private:
  BlockTokens tokens_;
  uint64_t last_close_tokens_ = 0;
  bool any_ = false;
  bool open_ = false;  // the last stretch left to count has not met its end yet
  bool failed_ = false;
};

// A stretch of one piece's contents, so that a large file is escaped and written by several
// threads: an entry's contents may be cut anywhere.
struct ContentSegment {
  size_t piece = 0;
  size_t start = 0;
  size_t end = 0;
  size_t size = 0;    // once escaped
  size_t offset = 0;  // in the block
};

std::vector<ContentSegment> content_segments(const std::vector<FilePiece>& pieces,
                                             size_t segment_bytes) {
  std::vector<ContentSegment> segments;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view content = pieces[i].content();
    const size_t length = content.size();
    if (pieces[i].short_content_size) {
      segments.push_back({i, 0, length, *pieces[i].short_content_size});
      continue;
    }
    // Segments end on huge-page bounds of the text's memory, so that a text given back as its
    // segments are written goes back in whole pages.
    const size_t misalignment = reinterpret_cast<uintptr_t>(content.data()) % kHugePageBytes;
    size_t start = 0;
    do {
      const size_t end = std::min(length, start + segment_bytes - (start == 0 ? misalignment : 0));
      segments.push_back({i, start, end});
      start = end;
    } while (start < length);
  }
  return segments;
}

std::string_view segment_text(const std::vector<FilePiece>& pieces, const ContentSegment& segment) {
  return pieces[segment.piece].content().substr(segment.start, segment.end - segment.start);
}

// Gives back a consumed input's text of a segment. Only large texts: a smaller one would split
// the huge pages that hold it for little gain.
void give_back(const std::vector<support::TextArena>* consumed, std::string_view text) {
  if (consumed && text.size() >= kHugePageBytes) {
    for (const support::TextArena& arena : *consumed)
      arena.give_back(text);
  }
}

// Writes the segment at `out`, its place in the block, with its piece's opening lines before the
// first segment and its closing lines after the last.
void write_segment(char* out, const std::vector<FilePiece>& pieces, const ContentSegment& segment,
                   records::OutputFormat format) {
  const FilePiece& piece = pieces[segment.piece];
  if (segment.start == 0)
    std::copy(piece.frame.head.begin(), piece.frame.head.end(), out - piece.frame.head.size());
  out = write_entry_content(out, segment_text(pieces, segment), format);
  if (segment.end == piece.content().size())
    std::copy(piece.frame.tail.begin(), piece.frame.tail.end(), out);
}

// A compressing level holds each file's compressed text until it is written: the files go in
// windows of a small share of the input, so those copies stay a small part of the block. At
// every level a window holds at most kMostWindowFiles files, whose pieces (their lines, a few
// hundred bytes a file) would otherwise be held for every file of a folder of millions at once.
size_t layout_window_bytes(records::CompressionLevel level, size_t text_bytes) {
  return level == records::CompressionLevel::None
             ? SIZE_MAX
             : std::max(kLeastWindowBytes, text_bytes / kWindowsPerBlock);
}

// One past the last file of the window that starts at `first`.
size_t window_end(const CompatInput& input, size_t first, size_t window_bytes,
                  size_t window_files = kMostWindowFiles) {
  size_t last = first;
  size_t window = 0;
  while (last < input.files.size() && last - first < window_files &&
         (last == first || window + input.files[last].content.size() <= window_bytes)) {
    window += input.files[last].content.size();
    ++last;
  }
  return last;
}

// The files from `first` to `last` laid out, a piece each; a compressed file's text is given back
// to a consumed input at once.
void lay_out_window(const CompatInput& input, size_t first, size_t last,
                    records::OutputFormat format, records::CompressionLevel level,
                    const EntryCountingPlan& plan, const std::vector<support::TextArena>* consumed,
                    support::WorkerPool& pool, std::vector<FilePiece>& pieces) {
  pieces.assign(last - first, FilePiece{});
  pool.for_each_index(pieces.size(), [&](size_t i, unsigned) {
    pieces[i] = lay_out(input, first + i, format, level, plan);
    if (pieces[i].compressed)
      give_back(consumed, pieces[i].original);
  });
}

// The escaped sizes of the segments of long contents (a short one's is measured with its piece).
void measure_segments(const std::vector<FilePiece>& pieces, std::vector<ContentSegment>& segments,
                      records::OutputFormat format, support::WorkerPool& pool) {
  std::vector<size_t> unmeasured;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (!pieces[segments[i].piece].short_content_size)
      unmeasured.push_back(i);
  }
  pool.for_each_index(unmeasured.size(), [&](size_t i, unsigned) {
    ContentSegment& segment = segments[unmeasured[i]];
    segment.size = entry_content_size(segment_text(pieces, segment), format);
  });
}

// Places the pieces and their segments one after the other from `start`; returns where the last
// one ends.
size_t place_segments(std::vector<FilePiece>& pieces, std::vector<ContentSegment>& segments,
                      size_t start) {
  size_t end = start;
  for (ContentSegment& segment : segments) {
    FilePiece& piece = pieces[segment.piece];
    if (segment.start == 0) {
      piece.block_start = end;
      end += piece.frame.head.size();
    }
    segment.offset = end;
    end += segment.size;
    if (segment.end == piece.content().size()) {
      // The closing lines start with the line feed that ends the contents.
      piece.close_start = end + 1;
      end += piece.frame.tail.size();
    }
  }
  return end;
}

// Gives back the texts of a round's segments once they are written, a file's adjacent segments
// in one call: each call stops every thread of the process for a moment.
void give_back_round(const std::vector<support::TextArena>* consumed,
                     const std::vector<FilePiece>& pieces, const ContentSegment* segments,
                     size_t count) {
  for (size_t first = 0; first < count;) {
    size_t last = first + 1;
    while (last < count && segments[last].piece == segments[first].piece)
      ++last;
    const FilePiece& piece = pieces[segments[first].piece];
    if (!piece.compressed) {
      give_back(consumed, piece.original.substr(segments[first].start,
                                                segments[last - 1].end - segments[first].start));
    }
    first = last;
  }
}

// Room for every file's text, its escapes and framing, and for the summary, so that the block is
// built without regrowing (a regrown block holds two copies at its peak). Room never written to
// is never made resident.
size_t expected_block_size(const CompatInput& input, size_t text_bytes) {
  size_t size = kSummaryRoom + entry_content_room(text_bytes);
  for (const CompatFile& file : input.files)
    size += entry_frame_room(file.path);
  for (const std::string& path : input.binary_paths)
    size += binary_line_room(path);
  return size;
}

// Lengthens the block to `size` bytes, zero-filled, the first touch of the new pages shared by
// the pool's threads.
void grow_block(std::string& block, size_t size, support::WorkerPool& pool) {
  if (size + kSummaryRoom > block.capacity())
    support::reserve_huge(block, size + kSummaryRoom + block.capacity() / 2);
  const size_t from = block.size();
  if (pool.threads() > 1 && size > from) {
    char* data = block.data() + from;
    const size_t length = size - from;
    pool.for_each_index(
        (length + kPrefaultStep - 1) / kPrefaultStep, [data, length](size_t step, unsigned) {
          const size_t start = step * kPrefaultStep;
          support::prefault_for_writing(data + start, std::min(kPrefaultStep, length - start));
        });
  }
  block.resize(size);
}

// Writes the segments in rounds of about `round_bytes`, the block lengthened before each round and,
// with `consumed`, each round's texts given back once it is written.
// `after_round`, when given, learns how many pieces are whole in the block after each round.
void write_in_rounds(std::string& body, const std::vector<FilePiece>& pieces,
                     const std::vector<ContentSegment>& segments, records::OutputFormat format,
                     const std::vector<support::TextArena>* consumed, size_t round_bytes,
                     support::WorkerPool& pool,
                     const std::function<void(size_t whole_pieces)>& after_round = nullptr) {
  for (size_t round = 0, round_end = 0; round < segments.size(); round = round_end) {
    size_t bytes = 0;
    while (round_end < segments.size() && (round_end == round || bytes < round_bytes))
      bytes += segments[round_end++].size;
    const ContentSegment& last_segment = segments[round_end - 1];
    const FilePiece& last_piece = pieces[last_segment.piece];
    size_t written = last_segment.offset + last_segment.size;
    if (last_segment.end == last_piece.content().size())
      written += last_piece.frame.tail.size();
    grow_block(body, written, pool);
    char* data = body.data();
    pool.for_each_index(round_end - round, [&](size_t i, unsigned) {
      write_segment(data + segments[round + i].offset, pieces, segments[round + i], format);
    });
    if (consumed)
      give_back_round(consumed, pieces, &segments[round], round_end - round);
    if (after_round)
      after_round(last_segment.end == last_piece.content().size() ? last_segment.piece + 1
                                                                  : last_segment.piece);
  }
}

// The mappings of a consumed input, each with the last file whose text lies in it, so that each
// goes back to the system once every file up to that one is in the block: a block of many small
// files, whose texts are too small to give back one by one, then never holds the whole input
// beside itself.
class WrittenInputRelease {
 public:
  WrittenInputRelease(const CompatInput& input, const std::vector<support::TextArena>& consumed)
      : consumed_(consumed) {
    for (size_t arena = 0; arena < consumed.size(); ++arena) {
      const std::vector<support::TextArena::Range> ranges = consumed[arena].mapping_ranges();
      for (size_t mapping = 0; mapping < ranges.size(); ++mapping)
        held_.push_back({ranges[mapping], arena, mapping, 0});
    }
    std::sort(held_.begin(), held_.end(),
              [](const Held& a, const Held& b) { return a.range.data < b.range.data; });
    for (size_t file = 0; file < input.files.size(); ++file) {
      const char* text = input.files[file].content.data();
      auto after = std::upper_bound(held_.begin(), held_.end(), text,
                                    [](const char* t, const Held& h) { return t < h.range.data; });
      if (after != held_.begin() && std::prev(after)->range.holds(text))
        std::prev(after)->files_through = file + 1;
    }
    std::sort(held_.begin(), held_.end(),
              [](const Held& a, const Held& b) { return a.files_through < b.files_through; });
  }

  // The files before `written` are in the block.
  void release_before(size_t written) {
    for (; next_ < held_.size() && held_[next_].files_through <= written; ++next_)
      consumed_[held_[next_].arena].give_back_mapping(held_[next_].mapping);
  }

 private:
  struct Held {
    support::TextArena::Range range;
    size_t arena;
    size_t mapping;
    size_t files_through;  // one past the last file with its text here
  };
  const std::vector<support::TextArena>& consumed_;
  std::vector<Held> held_;
  size_t next_ = 0;
};

// Writes every segment in one pass, each thread giving back a segment's text as soon as it has
// written it, so that the input shrinks as fast as the block grows and no thread waits for a
// round to end. The block is lengthened without being filled first: its pages are made resident
// only by the writes themselves.
void write_giving_back(std::string& body, size_t end, const std::vector<FilePiece>& pieces,
                       const std::vector<ContentSegment>& segments, records::OutputFormat format,
                       const std::vector<support::TextArena>* consumed, support::WorkerPool& pool) {
#ifdef __cpp_lib_string_resize_and_overwrite
  body.resize_and_overwrite(end, [&](char* data, size_t size) {
    pool.for_each_index(segments.size(), [&](size_t i, unsigned) {
      const ContentSegment& segment = segments[i];
      write_segment(data + segment.offset, pieces, segment, format);
      if (!pieces[segment.piece].compressed)
        give_back(consumed, segment_text(pieces, segment));
    });
    return size;
  });
#else
  // Without a way to lengthen the block unfilled, rounds keep the block's filled room small.
  (void)end;
  write_in_rounds(body, pieces, segments, format, consumed, pool.threads() * kSegmentBytes, pool);
#endif
}

// The text in front of a block's files: the opening, the Security Check section when asked, and
// the layout's metadata line.
std::string block_front(const CompatInput& input, bool security_check, records::OutputFormat format,
                        std::string_view opening) {
  std::string front(opening);
  if (security_check) {
    front += write_security_checks(input.findings);
    front += "\n\n";
  }
  front += block_metadata(format);
  return front;
}

uint64_t line_feeds(std::string_view text) {
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// Only the XML and Markdown layouts lay files out.
bool lays_out(const CompatInput& input, records::OutputFormat format) {
  return input.files.empty() || format == records::OutputFormat::Xml ||
         format == records::OutputFormat::Markdown;
}

support::Error unsupported_format(records::OutputFormat format) {
  return support::Error::format("Unsupported compat format: {}", records::variant_name(format));
}

size_t input_text_bytes(const CompatInput& input) {
  size_t bytes = 0;
  for (const CompatFile& file : input.files)
    bytes += file.content.size();
  return bytes;
}

// How a layout at `level` counts its entries for `model`: with the input's own counts where the
// reading threads made them for this layout.
EntryCountingPlan counting_plan(const CompatInput& input, records::OutputFormat format,
                                records::CompressionLevel level, records::TokenizerModel model,
                                bool defer) {
  EntryCountingPlan plan;
  plan.encoder = entry_encoder(model);
  plan.counted_input = level == records::CompressionLevel::None && input.counted_model == model &&
                       input.counted_format == format &&
                       input.file_tokens.size() == input.files.size();
  plan.defer = defer;
  return plan;
}

support::WorkerPool formatting_pool(size_t text_bytes) {
  return support::WorkerPool(support::worker_threads(text_bytes, kBytesPerFormattingThread),
                             "pack_format");
}

}  // namespace

std::vector<std::optional<BlockMeasure>> measure_compat_levels(
    const CompatInput& input, bool security_check, records::OutputFormat format,
    const std::vector<MeasuredLevel>& levels, records::TokenizerModel model) {
  std::vector<std::optional<BlockMeasure>> results(levels.size());
  const condensa::TokenEncoder* encoder = entry_encoder(model);
  if (!encoder || input.files.empty() || !lays_out(input, format))
    return results;
  // What comes before the first entry and after the last one's closing line, with the prompt's
  // blocks: each is counted whole, the entries between them one by one.
  std::vector<std::string> leads;
  std::vector<bool> measurable(levels.size(), true);
  for (size_t k = 0; k < levels.size(); ++k) {
    leads.push_back(std::string(levels[k].before) +
                    block_front(input, security_check, format, levels[k].opening));
    if (!leads[k].empty() && leads[k].back() != '\n')
      measurable[k] = false;
  }
  const std::string binary_rest = binary_lines(input.binary_paths);

  support::WorkerPool pool(
      support::worker_threads(input_text_bytes(input), kBytesPerFormattingThread), "pack_measure");
  // Each file's size and line feeds as written at each level, and its entry's count; `tokens`
  // stays none where it could not be counted.
  struct Measured {
    uint64_t bytes = 0;
    uint64_t line_feeds = 0;
    std::optional<EntryTokens> tokens;
  };
  std::vector<std::vector<Measured>> measured(levels.size(),
                                              std::vector<Measured>(input.files.size()));
  std::vector<std::atomic<bool>> failed(levels.size());
  const EntryCountingPlan laid_out_only;  // no encoder: the entries are counted here
  pool.for_each_index(input.files.size(), [&](size_t i, unsigned) {
    // The file at each level, all while its text is in this core's cache; a level whose contents
    // are an earlier level's takes that level's count.
    std::vector<FilePiece> pieces;
    pieces.reserve(levels.size());
    for (size_t k = 0; k < levels.size(); ++k) {
      if (!measurable[k] || failed[k].load(std::memory_order_relaxed)) {
        pieces.emplace_back();
        continue;
      }
      pieces.push_back(lay_out(input, i, format, levels[k].level, laid_out_only));
      const FilePiece& piece = pieces.back();
      const std::string_view content = piece.content();
      Measured& out = measured[k][i];
      out.bytes =
          piece.frame.head.size() + entry_content_size(content, format) + piece.frame.tail.size();
      out.line_feeds =
          line_feeds(piece.frame.head) + line_feeds(content) + line_feeds(piece.frame.tail);
      for (size_t earlier = 0; earlier < k && !out.tokens; ++earlier) {
        if (measured[earlier][i].tokens && pieces[earlier].content() == content)
          out.tokens = measured[earlier][i].tokens;
      }
      const EntryCountingPlan plan = counting_plan(input, format, levels[k].level, model, false);
      if (!out.tokens && plan.counted_input)
        out.tokens = input.file_tokens[i];
      if (!out.tokens)
        out.tokens = count_measured_entry(*encoder, piece, format);
      if (!out.tokens)
        failed[k].store(true, std::memory_order_relaxed);
    }
  });
  for (size_t k = 0; k < levels.size(); ++k) {
    if (!measurable[k] || failed[k].load())
      continue;
    const std::string& lead = leads[k];
    const std::string trail_rest = binary_rest + std::string(levels[k].after);
    BlockMeasure measure;
    measure.bytes = lead.size() + trail_rest.size();
    measure.lines = line_feeds(lead) + line_feeds(trail_rest);
    uint64_t between = 0;
    for (const Measured& file : measured[k]) {
      measure.bytes += file.bytes;
      measure.lines += file.line_feeds;
      between += file.tokens->whole();
    }
    // The last entry's closing line is counted with what follows it.
    between -= measured[k].back().tokens->close;
    const std::string trail =
        entry_frame(input.files.back().path, format).tail.substr(1) + trail_rest;
    const std::optional<uint64_t> lead_tokens = count_text_tokens(*encoder, lead);
    const std::optional<uint64_t> trail_tokens = count_text_tokens(*encoder, trail);
    if (!lead_tokens || !trail_tokens)
      continue;
    measure.tokens = *lead_tokens + between + *trail_tokens;
    // A text that does not end with a line feed has one more line.
    if (trail.back() != '\n')
      ++measure.lines;
    results[k] = measure;
  }
  return results;
}

std::optional<BlockMeasure> measure_compat(const CompatInput& input, bool security_check,
                                           records::OutputFormat format,
                                           records::CompressionLevel level,
                                           records::TokenizerModel model, std::string_view opening,
                                           std::string_view before, std::string_view after) {
  return measure_compat_levels(input, security_check, format, {{level, opening, before, after}},
                               model)
      .front();
}

support::Result<std::string> format_compat(const CompatInput& input, bool security_check,
                                           records::OutputFormat format,
                                           records::CompressionLevel level,
                                           const std::vector<support::TextArena>* consumed,
                                           std::string_view opening, BlockCounting* counting) {
  if (!lays_out(input, format))
    return unsupported_format(format);
  const size_t text_bytes = input_text_bytes(input);
  support::WorkerPool pool = formatting_pool(text_bytes);
  // The Security Check section goes first, written before the files: put in front afterwards, it
  // could outgrow the room kept there and make the block be copied whole.
  const std::string front = block_front(input, security_check, format, opening);
  EntryCountingPlan plan;
  if (counting) {
    counting->tokens.reset();
    plan = counting_plan(input, format, level, counting->model, counting->defer_entries);
  }
  BlockTokenSum token_sum;
  std::optional<WrittenInputRelease> release;
  if (consumed && text_bytes >= kReleasedInputBytes)
    release.emplace(input, *consumed);
  std::string body;
  support::reserve_huge(body, front.size() + expected_block_size(input, text_bytes));
  body += front;
  const size_t window_bytes = layout_window_bytes(level, text_bytes);
  std::vector<FilePiece> pieces;
  for (size_t first = 0; first < input.files.size();) {
    const size_t last = window_end(input, first, window_bytes);
    lay_out_window(input, first, last, format, level, plan, consumed, pool, pieces);
    // A consumed input gives its pages back as the block's are first written, a segment per
    // thread at a time, so that the two are never resident whole together; its segments are
    // shorter, so that fewer bytes are resident twice while the threads write them. Only large
    // texts are given back, and only where they are most of the input: giving back costs every
    // thread a pause, and the block is otherwise written in one round as before.
    size_t large_bytes = 0;
    size_t all_bytes = 0;
    for (const FilePiece& piece : pieces) {
      all_bytes += piece.content().size();
      if (!piece.compressed && piece.original.size() >= kHugePageBytes)
        large_bytes += piece.original.size();
    }
    const bool gives_back = consumed && large_bytes > 0 && 2 * large_bytes >= all_bytes;
    std::vector<ContentSegment> segments =
        content_segments(pieces, gives_back ? kGivingBackSegmentBytes : kSegmentBytes);
    measure_segments(pieces, segments, format, pool);
    const size_t end = place_segments(pieces, segments, body.size());
    if (end + kSummaryRoom > body.capacity())
      support::reserve_huge(body, end + kSummaryRoom + body.capacity() / 2);
    if (gives_back) {
      write_giving_back(body, end, pieces, segments, format, consumed, pool);
    } else if (release) {
      // In rounds, each round's finished files given back by the mapping.
      write_in_rounds(body, pieces, segments, format, nullptr, kReleaseRoundBytes, pool,
                      [&](size_t whole_pieces) { release->release_before(first + whole_pieces); });
    } else {
      write_in_rounds(body, pieces, segments, format, nullptr, SIZE_MAX, pool);
    }
    if (plan.encoder) {
      for (const FilePiece& piece : pieces)
        token_sum.add(piece, body);
    }
    if (release)
      release->release_before(last);
    first = last;
  }
  if (plan.encoder)
    counting->tokens = token_sum.result();
  body += binary_lines(input.binary_paths);
  return body;
}

namespace {

// A streamed block is laid out in rounds of whole entries, each written to the sink while the
// next is laid out, and in windows of at most kMostStreamedWindowFiles files: the sink's two
// buffers (a round each) and the window's pieces are all it holds beside the input. A round is a
// small share of the input, so that a small block's buffers stay small beside it, within bounds
// that keep every thread busy in a round and the rounds few.
// Rounds of about a sixteenth of the block: a small share of it in the sink's buffers, and few
// enough rounds that their ends, where the threads wait for the slowest, cost little.
constexpr size_t kRoundsPerBlock = 16;
constexpr size_t kLeastRoundBytes = 1 << 20;
constexpr size_t kMostRoundBytes = 8 << 20;
constexpr size_t kMostStreamedWindowFiles = 16384;

void put(BlockSink& sink, std::string_view text) {
  std::copy(text.begin(), text.end(), sink.room(text.size()));
  sink.take(text.size());
}

// Where a piece's closing lines end, in the block.
size_t piece_end(const FilePiece& piece) {
  return piece.close_start - 1 + piece.frame.tail.size();
}

// The entries of a streamed block that the reading threads did not count are counted from the
// block's bytes, a run of them together, in parts of about this size cut where the count allows:
// few enough calls for a folder of tiny files, and small enough that a file of slowly counted
// text (a translation) does not keep one thread busy while the others wait for the round's end.
constexpr size_t kCountPartBytes = 128 << 10;

// A part of a round's text to count: in a round already given to the sink, or, for the first
// part of an entry cut between rounds, `joined` from the last round's end and this one's start.
struct CountPart {
  std::string_view text;
  std::optional<std::string> joined;
  std::optional<uint64_t> tokens;

  std::string_view bytes() const { return joined ? std::string_view(*joined) : text; }
};

// Where a round that starts with `segment` starts in the block: at its entry's opening lines
// when it is the entry's first.
size_t segment_begin(const std::vector<FilePiece>& pieces, const ContentSegment& segment) {
  return segment.start == 0 ? pieces[segment.piece].block_start : segment.offset;
}

// Where a round that ends with `segment` ends in the block: after its entry's closing lines when
// it is the entry's last.
size_t segment_finish(const std::vector<FilePiece>& pieces, const ContentSegment& segment) {
  const FilePiece& piece = pieces[segment.piece];
  return segment.end == piece.content().size() ? piece_end(piece) : segment.offset + segment.size;
}

// Where `text` may last be cut for counting, or 0 for nowhere (a cut at its end is not known:
// the byte after it is not there yet).
size_t last_count_cut_point(std::string_view text) {
  for (size_t line_feed = text.size(); line_feed-- > 0;) {
    line_feed = text.rfind('\n', line_feed);
    if (line_feed == std::string_view::npos)
      return 0;
    if (condensa::is_count_cut_point(text, line_feed + 1))
      return line_feed + 1;
  }
  return 0;
}

// Where `text` may first be cut for counting, or its size for nowhere.
size_t first_count_cut_point(std::string_view text) {
  for (size_t line_feed = text.find('\n'); line_feed != std::string_view::npos;
       line_feed = text.find('\n', line_feed + 1)) {
    if (condensa::is_count_cut_point(text, line_feed + 1))
      return line_feed + 1;
  }
  return text.size();
}

// The parts to count of the round of `segments` from `first` to `last`, written in `room` from
// the block's offset `base`: the runs of entries that `needs_count` names, counted together, cut
// where the count allows. An entry that goes on into the next round leaves its bytes after its
// last cut point in `carried`, counted with the next round's first ones; `carried` comes in
// holding what the round before left.
template <typename NeedsCount>
std::vector<CountPart> uncounted_parts(const std::vector<FilePiece>& pieces,
                                       const std::vector<ContentSegment>& segments, size_t first,
                                       size_t last, const char* room, size_t base,
                                       const NeedsCount& needs_count,
                                       std::optional<std::string>& carried) {
  std::vector<CountPart> parts;
  for (size_t i = first; i < last;) {
    if (!needs_count(pieces[segments[i].piece])) {
      ++i;
      continue;
    }
    const size_t start = segment_begin(pieces, segments[i]);
    while (i < last && needs_count(pieces[segments[i].piece]))
      ++i;
    const ContentSegment& end_segment = segments[i - 1];
    std::string_view run(room + (start - base), segment_finish(pieces, end_segment) - start);
    const bool goes_on = end_segment.end < pieces[end_segment.piece].content().size();
    if (carried) {
      // The run goes on from the round before: its first part joins what that one left.
      const size_t cut = first_count_cut_point(run);
      if (goes_on && cut == run.size()) {
        carried->append(run);
        continue;
      }
      CountPart joined;
      joined.joined = std::move(*carried);
      joined.joined->append(run.substr(0, cut));
      parts.push_back(std::move(joined));
      carried.reset();
      run.remove_prefix(cut);
    }
    if (goes_on) {
      const size_t cut = last_count_cut_point(run);
      carried.emplace(run.substr(cut));
      run = run.substr(0, cut);
    }
    if (run.empty())
      continue;
    for (std::string_view part : condensa::split_for_counting(run, kCountPartBytes))
      parts.push_back({part, std::nullopt, std::nullopt});
  }
  return parts;
}

void count_part(CountPart& part, const condensa::TokenEncoder& encoder) {
  try {
    part.tokens = encoder.count(part.bytes());
  } catch (const std::exception&) {
  }
}

// A streamed block's count: the text before the first entry, the entries (each counted by the
// reading threads, or with its neighbours from the block), and the text after the last one's
// closing line, counted with that line. Every entry's lines start and end at cut points.
class StreamedEntryCount {
 public:
  explicit StreamedEntryCount(const condensa::TokenEncoder* encoder) : encoder_(encoder) {}

  // Every piece, in order: its count when it has one, else its text is among the parts.
  void add(const FilePiece& piece) {
    if (!frame_counts_in_stretches(piece.frame))
      failed_ = true;
    if (piece.tokens)
      between_ += piece.tokens->whole();
    last_close_ = std::string_view(piece.frame.tail).substr(1);
    any_ = true;
  }

  void add(const std::vector<CountPart>& parts) {
    for (const CountPart& part : parts) {
      if (part.tokens)
        between_ += *part.tokens;
      else
        failed_ = true;
    }
  }

  // The whole block's count, `lead` in front of its entries and `rest` after the last one's
  // closing lines.
  std::optional<uint64_t> result(std::string_view lead, std::string_view rest) const {
    if (!encoder_ || failed_)
      return std::nullopt;
    if (!any_)
      return count_text_tokens(*encoder_, std::string(lead) + std::string(rest));
    if (!lead.empty() && lead.back() != '\n')
      return std::nullopt;
    const std::optional<uint64_t> lead_tokens = count_text_tokens(*encoder_, lead);
    const std::optional<uint64_t> close_tokens = count_text_tokens(*encoder_, last_close_);
    const std::optional<uint64_t> trail_tokens =
        count_text_tokens(*encoder_, last_close_ + std::string(rest));
    if (!lead_tokens || !close_tokens || !trail_tokens)
      return std::nullopt;
    return *lead_tokens + between_ - *close_tokens + *trail_tokens;
  }

 private:
  const condensa::TokenEncoder* encoder_;
  uint64_t between_ = 0;
  std::string last_close_;  // the last entry's closing lines, without the line feed before them
  bool any_ = false;
  bool failed_ = false;
};

// Counting a byte costs about this many times writing it escaped.
constexpr size_t kCountCostPerWriteCost = 8;

// A round's tasks, the segments' writes (the first `writes` indexes) and the parts' counts after
// them, in the order to hand them out: the longest first, so that no long one starts last and
// keeps the round waiting while the other threads are idle.
std::vector<uint32_t> longest_first(const std::vector<ContentSegment>& segments,
                                    size_t first_segment, size_t writes,
                                    const std::vector<CountPart>& parts) {
  std::vector<std::pair<size_t, uint32_t>> costs;
  costs.reserve(writes + parts.size());
  for (size_t i = 0; i < writes; ++i)
    costs.emplace_back(segments[first_segment + i].size, static_cast<uint32_t>(i));
  for (size_t i = 0; i < parts.size(); ++i) {
    costs.emplace_back(parts[i].bytes().size() * kCountCostPerWriteCost,
                       static_cast<uint32_t>(writes + i));
  }
  std::stable_sort(costs.begin(), costs.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<uint32_t> order;
  order.reserve(costs.size());
  for (const auto& cost : costs)
    order.push_back(cost.second);
  return order;
}

// Writes a window's pieces to `sink` in rounds of about `round_bytes`, cut between segments, so
// that a large file does not make a round (and the sink's buffers) as large as itself. Where
// `encoder` is given, the entries the reading threads did not count are counted from a round's
// bytes while the next round is written (the sink keeps them in place until then), in parts cut
// where the count allows (see `uncounted_parts`). `parts` holds the parts of the round before the
// first, counted with it, and is left holding those of the last round, still to count
// (`count_parts`). A consumed input's large texts go back as they are written. Returns the bytes
// written.
uint64_t stream_window(const std::vector<FilePiece>& pieces,
                       const std::vector<ContentSegment>& segments, records::OutputFormat format,
                       size_t round_bytes, const condensa::TokenEncoder* encoder,
                       const std::vector<support::TextArena>* consumed, support::WorkerPool& pool,
                       BlockSink& sink, StreamedEntryCount& count, std::vector<CountPart>& parts) {
  auto needs_count = [&](const FilePiece& piece) { return encoder && !piece.tokens; };
  uint64_t written = 0;
  size_t next_piece = 0;  // the first piece whose entry has not ended in a round yet
  // The bytes of an entry going on into the next round, after its last cut point there.
  std::optional<std::string> carried;
  for (size_t first_segment = 0; first_segment < segments.size();) {
    const size_t base = segment_begin(pieces, segments[first_segment]);
    size_t end_segment = first_segment;
    size_t end = base;
    while (end_segment < segments.size() &&
           (end_segment == first_segment || end - base < round_bytes)) {
      // What is as large as a round has a round of its own: the sink's buffers, each a round
      // long, then grow no larger than it.
      const size_t next_end = segment_finish(pieces, segments[end_segment]);
      if (end_segment != first_segment && next_end - end >= round_bytes)
        break;
      end = next_end;
      ++end_segment;
    }
    const ContentSegment& last_segment = segments[end_segment - 1];
    const size_t last = last_segment.piece +
                        (last_segment.end == pieces[last_segment.piece].content().size() ? 1 : 0);
    char* room = sink.room(end - base);
    const size_t writes = end_segment - first_segment;
    std::vector<uint32_t> order = longest_first(segments, first_segment, writes, parts);
    pool.for_each_index(order.size(), [&](size_t k, unsigned) {
      const size_t i = order[k];
      if (i >= writes) {
        count_part(parts[i - writes], *encoder);
        return;
      }
      const ContentSegment& segment = segments[first_segment + i];
      write_segment(room + (segment.offset - base), pieces, segment, format);
      if (!pieces[segment.piece].compressed)
        give_back(consumed, segment_text(pieces, segment));
    });
    count.add(parts);
    for (size_t i = next_piece; i < last; ++i)
      count.add(pieces[i]);
    parts = uncounted_parts(pieces, segments, first_segment, end_segment, room, base, needs_count,
                            carried);
    sink.take(end - base);
    written += end - base;
    next_piece = last;
    first_segment = end_segment;
  }
  return written;
}

// Counts the parts `stream_window` left, into `count`.
void count_parts(std::vector<CountPart>& parts, const condensa::TokenEncoder* encoder,
                 support::WorkerPool& pool, StreamedEntryCount& count) {
  pool.for_each_index(parts.size(), [&](size_t k, unsigned) { count_part(parts[k], *encoder); });
  count.add(parts);
  parts.clear();
}

}  // namespace

struct StreamedLayout::State {
  State(records::OutputFormat format, records::CompressionLevel level,
        records::TokenizerModel model, support::WorkerPool& pool, BlockSink& sink)
      : format(format),
        level(level),
        model(model),
        pool(pool),
        sink(sink),
        count(entry_encoder(model)) {}

  records::OutputFormat format;
  records::CompressionLevel level;
  records::TokenizerModel model;
  support::WorkerPool& pool;
  BlockSink& sink;
  std::string front;
  StreamedEntryCount count;
  // The last round's parts, counted with the next window's first round, or at the end: a window
  // does not wait for its last count.
  std::vector<CountPart> parts;
  std::vector<std::string> binary_paths;
  uint64_t bytes = 0;
};

StreamedLayout::StreamedLayout(const std::vector<secrets::SecretFindingRow>* security_findings,
                               std::string_view opening, records::OutputFormat format,
                               records::CompressionLevel level, records::TokenizerModel model,
                               support::WorkerPool& pool, BlockSink& sink)
    : state_(std::make_unique<State>(format, level, model, pool, sink)) {
  state_->front = std::string(opening);
  if (security_findings) {
    state_->front += write_security_checks(*security_findings);
    state_->front += "\n\n";
  }
  state_->front += block_metadata(format);
  put(sink, state_->front);
  state_->bytes = state_->front.size();
}

StreamedLayout::~StreamedLayout() = default;

void StreamedLayout::add(const CompatInput& input, const std::vector<support::TextArena>* consumed,
                         size_t block_text_bytes) {
  State& state = *state_;
  state.binary_paths.insert(state.binary_paths.end(), input.binary_paths.begin(),
                            input.binary_paths.end());
  const size_t text_bytes = input_text_bytes(input);
  // Entries not counted by the reading threads are counted from the block as it is written.
  const EntryCountingPlan plan = counting_plan(input, state.format, state.level, state.model, true);
  const size_t window_bytes = layout_window_bytes(state.level, text_bytes);
  const size_t round_bytes =
      std::clamp(block_text_bytes / kRoundsPerBlock, kLeastRoundBytes, kMostRoundBytes);
  std::vector<FilePiece> pieces;
  for (size_t first = 0; first < input.files.size();) {
    const size_t last = window_end(input, first, window_bytes, kMostStreamedWindowFiles);
    lay_out_window(input, first, last, state.format, state.level, plan, consumed, state.pool,
                   pieces);
    // Segments that a round can end between, each a whole number of the input's huge pages.
    std::vector<ContentSegment> segments = content_segments(pieces, kGivingBackSegmentBytes);
    measure_segments(pieces, segments, state.format, state.pool);
    place_segments(pieces, segments, 0);
    state.bytes += stream_window(pieces, segments, state.format, round_bytes, plan.encoder,
                                 consumed, state.pool, state.sink, state.count, state.parts);
    first = last;
  }
}

StreamedBlock StreamedLayout::finish(std::string_view after) {
  State& state = *state_;
  // Before the sink takes more: the parts lie in the bytes it took last.
  count_parts(state.parts, entry_encoder(state.model), state.pool, state.count);
  const std::string rest = binary_lines(state.binary_paths) + std::string(after);
  put(state.sink, rest);
  StreamedBlock block;
  block.bytes = state.bytes + rest.size();
  block.tokens = state.count.result(state.front, rest);
  return block;
}

support::Result<StreamedBlock> stream_compat(const CompatInput& input, bool security_check,
                                             records::OutputFormat format,
                                             records::CompressionLevel level,
                                             const std::vector<support::TextArena>* consumed,
                                             records::TokenizerModel model,
                                             std::string_view opening, std::string_view after,
                                             BlockSink& sink) {
  if (!lays_out(input, format))
    return unsupported_format(format);
  support::WorkerPool pool = formatting_pool(input_text_bytes(input));
  StreamedLayout layout(security_check ? &input.findings : nullptr, opening, format, level, model,
                        pool, sink);
  layout.add(input, consumed, input_text_bytes(input));
  return layout.finish(after);
}

}  // namespace zarovadav2::generate
