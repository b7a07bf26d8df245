#include "report/compat_format.hpp"

#include "content_transformation.hpp"
#include "report/engine_mapping.hpp"
#include "report/escape.hpp"
#include "report/security_section.hpp"
#include "support/huge_pages.hpp"

namespace zarovadav2::report {

namespace {

// Room for every file's text, its escapes and framing, and for the summary put in front later,
// so that the block is built without regrowing (a regrown block holds two copies at its peak)
// and the summary goes in without a second copy. Room never written to is never made resident.
size_t expected_block_size(const CompatInput& input) {
  constexpr size_t kFramingPerFile = 64;
  constexpr size_t kSummaryRoom = 64 * 1024;
  size_t size = kSummaryRoom;
  for (const CompatFile& file : input.files)
    size += file.content.size() + file.content.size() / 4 + 2 * file.path.size() + kFramingPerFile;
  for (const std::string& path : input.binary_paths)
    size += path.size() + kFramingPerFile;
  return size;
}

}  // namespace

Result<std::string> format_compat(const CompatInput& input, bool security_check,
                                  OutputFormat format, CompressionLevel level) {
  std::string body;
  support::reserve_huge(body, expected_block_size(input));
  if (format == OutputFormat::Xml) {
    body += "<metadata generator=\"parcelon\" version=\"2.0.1\" url=\"";
    body += kMetadataUrl;
    body += "\" />\n\n";
  }
  for (const CompatFile& file : input.files) {
    // Level None keeps the text as it is: no copy of it and no language lookup.
    std::string compressed;
    if (level != CompressionLevel::None)
      compressed = condensa::compress_content(file.path, file.content, to_engine_level(level));
    std::string_view content = level == CompressionLevel::None ? file.content : compressed;
    if (format == OutputFormat::Xml) {
      body += "<file path=\"";
      body += escape_xml_attribute(file.path);
      body += "\">\n";
      append_escaped_xml_text(body, content);
      body += "\n</file>\n\n";
    } else if (format == OutputFormat::Markdown) {
      body += "### START OF FILE ";
      body += file.path;
      body += " ###\n";
      body += content;
      body += "\n### END OF FILE ";
      body += file.path;
      body += " ###\n\n";
    } else {
      return Error::format("Unsupported compat format: {}", variant_name(format));
    }
  }
  if (!input.binary_paths.empty()) {
    body += '\n';
    for (const std::string& path : input.binary_paths) {
      body += path;
      body += " binary file skipped..\n";
    }
  }
  if (!security_check)
    return body;
  std::string section = write_security_checks(input.findings);
  section += "\n\n";
  body.insert(0, section);
  return body;
}

}  // namespace zarovadav2::report
