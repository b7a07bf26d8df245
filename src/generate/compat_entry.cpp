/*
 * Builds the text before and after the block's entries; both functions return an empty string when
 * there is nothing to write, so callers can append the result without checking the format or the
 * list.
 */
#include "generate/compat_entry.hpp"

#include "records/version.hpp"

namespace zarovadav2::generate {

std::string block_metadata(records::OutputFormat format) {
  std::string header;
  if (format == records::OutputFormat::Xml) {
    header += "<metadata generator=\"parcelon\" version=\"";
    header += records::kAppVersion;
    header += "\" url=\"";
    header += kMetadataUrl;
    header += "\" />\n\n";
  }
  return header;
}

std::string binary_lines(const std::vector<std::string>& binary_paths) {
  std::string list;
  if (binary_paths.empty())
    return list;
  list += '\n';
  for (const std::string& path : binary_paths) {
    list += support::markdown_line_name(path);
    list += " binary file skipped..\n";
  }
  return list;
}

}  // namespace zarovadav2::generate
