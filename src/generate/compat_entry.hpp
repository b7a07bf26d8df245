#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "records/report_options.hpp"
#include "support/escape.hpp"

namespace zarovadav2::generate {

// What the compat block says: its metadata line, each file's entry (opening and closing lines
// around the contents, in XML file tags or Markdown START/END markers) and the lines naming the
// binary files. Where these go in memory is format_compat's part.
// A file's entry is made for every file on the hottest path of a pack, and its contents' functions
// run for every segment: they are inline here, so that the compiler can put them in the writer's
// loops.

// The address on the metadata line of the XML layout.
inline constexpr const char* kMetadataUrl = "https://parcelon.invalid/prcl?r=cb";

// The lines written before and after a file's contents.
struct EntryFrame {
  std::string head;
  std::string tail;
};

inline EntryFrame entry_frame(const std::string& path, records::OutputFormat format) {
  EntryFrame frame;
  if (format == records::OutputFormat::Xml) {
    frame.head = "<file path=\"" + support::escape_xml_attribute(path) + "\">\n";
    frame.tail = "\n</file>\n\n";
  } else {
    const std::string name = support::markdown_line_name(path);
    frame.head = "### START OF FILE " + name + " ###\n";
    frame.tail = "\n### END OF FILE " + name + " ###\n\n";
  }
  return frame;
}

// The size of contents once written. The XML escapes replace single bytes, so contents may be
// cut anywhere and their stretches measured and written apart.
inline size_t entry_content_size(std::string_view content, records::OutputFormat format) {
  return format == records::OutputFormat::Xml ? support::escaped_xml_text_size(content)
                                              : content.size();
}

// Writes contents, or a stretch of them, at `out` and returns the end.
inline char* write_entry_content(char* out, std::string_view content,
                                 records::OutputFormat format) {
  if (format == records::OutputFormat::Xml)
    return support::write_escaped_xml_text(out, content);
  return std::copy(content.begin(), content.end(), out);
}

// Estimates for reserving the block, which is built without regrowing: the contents with room
// for their escapes, and a file's lines with the path named twice (Markdown names it in both) and
// their fixed words; a binary file's line names its path once.
inline constexpr size_t kEntryWordsRoom = 64;
inline size_t entry_content_room(size_t content_bytes) {
  return content_bytes + content_bytes / 4;
}
inline size_t entry_frame_room(const std::string& path) {
  return 2 * path.size() + kEntryWordsRoom;
}
inline size_t binary_line_room(const std::string& path) {
  return path.size() + kEntryWordsRoom;
}

// The metadata line and blank line that open an XML block; a Markdown block has none.
std::string block_metadata(records::OutputFormat format);

// The lines naming the binary files after the last entry, a blank line first; none without them.
// CR and LF in a name are shown as `\r` and `\n` in both layouts, so every name stays on its line.
std::string binary_lines(const std::vector<std::string>& binary_paths);

}  // namespace zarovadav2::generate
