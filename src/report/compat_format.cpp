#include "report/compat_format.hpp"

#include <cstring>
#include <vector>

#include "content_transformation.hpp"
#include "report/engine_mapping.hpp"
#include "report/escape.hpp"
#include "report/security_section.hpp"
#include "support/huge_pages.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::report {

namespace {

// Room kept in front of the block for the summary put there later, so that it goes in without a
// second copy of a large text. Room never written to is never made resident.
constexpr size_t kSummaryRoom = 64 * 1024;
// Less text than this per thread is laid out faster than threads start.
constexpr size_t kBytesPerFormattingThread = 1 << 20;
// Pages made resident per call when threads share the first touch of the block.
constexpr size_t kPrefaultStep = 4 << 20;

// One file as laid out: its opening and closing lines around its (compressed) contents.
struct FilePiece {
  std::string head;
  // Level None keeps the text as it is: no copy of it and no language lookup.
  bool compressed = false;
  std::string_view original;
  std::string compressed_text;
  size_t content_size = 0;  // once escaped
  std::string tail;

  // Not a member view: a short compressed text moves with the piece.
  std::string_view content() const { return compressed ? compressed_text : original; }
  size_t size() const { return head.size() + content_size + tail.size(); }
};

FilePiece lay_out(const CompatFile& file, OutputFormat format, CompressionLevel level) {
  FilePiece piece;
  piece.original = file.content;
  if (level != CompressionLevel::None) {
    piece.compressed = true;
    piece.compressed_text =
        condensa::compress_content(file.path, file.content, to_engine_level(level));
  }
  if (format == OutputFormat::Xml) {
    piece.head = "<file path=\"" + escape_xml_attribute(file.path) + "\">\n";
    piece.content_size = escaped_xml_text_size(piece.content());
    piece.tail = "\n</file>\n\n";
  } else {
    piece.head = "### START OF FILE " + file.path + " ###\n";
    piece.content_size = piece.content().size();
    piece.tail = "\n### END OF FILE " + file.path + " ###\n\n";
  }
  return piece;
}

char* write_piece(char* out, const FilePiece& piece, OutputFormat format) {
  out = std::copy(piece.head.begin(), piece.head.end(), out);
  if (format == OutputFormat::Xml)
    out = write_escaped_xml_text(out, piece.content());
  else
    out = std::copy(piece.content().begin(), piece.content().end(), out);
  return std::copy(piece.tail.begin(), piece.tail.end(), out);
}

std::string binary_list(const CompatInput& input) {
  std::string list;
  if (input.binary_paths.empty())
    return list;
  list += '\n';
  for (const std::string& path : input.binary_paths) {
    list += path;
    list += " binary file skipped..\n";
  }
  return list;
}

// A block of `size` bytes, zero-filled, with room for the summary, its first touch shared by
// `threads` threads.
std::string make_block(size_t size, unsigned threads) {
  std::string block;
  support::reserve_huge(block, size + kSummaryRoom);
  if (threads > 1) {
    char* data = block.data();
    support::parallel_for_each_index((size + kPrefaultStep - 1) / kPrefaultStep, threads,
                                     "pack_format", [data, size](size_t step, unsigned) {
                                       const size_t start = step * kPrefaultStep;
                                       support::prefault_for_writing(
                                           data + start, std::min(kPrefaultStep, size - start));
                                     });
  }
  block.resize(size);
  return block;
}

}  // namespace

Result<std::string> format_compat(const CompatInput& input, bool security_check,
                                  OutputFormat format, CompressionLevel level) {
  if (!input.files.empty() && format != OutputFormat::Xml && format != OutputFormat::Markdown)
    return Error::format("Unsupported compat format: {}", variant_name(format));
  std::string header;
  if (format == OutputFormat::Xml) {
    header += "<metadata generator=\"parcelon\" version=\"2.0.1\" url=\"";
    header += kMetadataUrl;
    header += "\" />\n\n";
  }
  size_t text_bytes = 0;
  for (const CompatFile& file : input.files)
    text_bytes += file.content.size();
  const unsigned threads = support::worker_threads(text_bytes, kBytesPerFormattingThread);

  // Each file is compressed and measured on its own; then each is written at its offset.
  std::vector<FilePiece> pieces(input.files.size());
  support::parallel_for_each_index(pieces.size(), threads, "pack_format", [&](size_t i, unsigned) {
    pieces[i] = lay_out(input.files[i], format, level);
  });
  std::vector<size_t> offsets(pieces.size());
  size_t end = header.size();
  for (size_t i = 0; i < pieces.size(); ++i) {
    offsets[i] = end;
    end += pieces[i].size();
  }
  const std::string binaries = binary_list(input);
  std::string body = make_block(end + binaries.size(), threads);
  std::memcpy(body.data(), header.data(), header.size());
  char* data = body.data();
  support::parallel_for_each_index(pieces.size(), threads, "pack_format", [&](size_t i, unsigned) {
    write_piece(data + offsets[i], pieces[i], format);
  });
  std::memcpy(body.data() + end, binaries.data(), binaries.size());
  if (!security_check)
    return body;
  std::string section = write_security_checks(input.findings);
  section += "\n\n";
  body.insert(0, section);
  return body;
}

}  // namespace zarovadav2::report
