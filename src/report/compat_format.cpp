#include "report/compat_format.hpp"

#include "content_transformation.hpp"
#include "report/engine_mapping.hpp"
#include "report/escape.hpp"
#include "report/security_section.hpp"

namespace zarovadav2::report {

Result<std::string> format_compat(const CompatInput& input, bool security_check,
                                  OutputFormat format, CompressionLevel level) {
  std::string body;
  if (format == OutputFormat::Xml) {
    body += "<metadata generator=\"parcelon\" version=\"2.0.1\" url=\"";
    body += kMetadataUrl;
    body += "\" />\n\n";
  }
  for (const CompatFile& file : input.files) {
    std::string content =
        condensa::compress_content(file.path, file.content, to_engine_level(level));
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
  std::string out = write_security_checks(input.findings);
  out += "\n\n";
  out += body;
  return out;
}

}  // namespace zarovadav2::report
