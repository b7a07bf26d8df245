#include "generate/prompt_wrapper.hpp"

#include "support/escape.hpp"
#include "support/huge_pages.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::generate {
namespace {

std::string prompt_block(std::string_view prompt, records::OutputFormat format) {
  switch (format) {
    case records::OutputFormat::Html:
      return "<section class=\"prcl-prompt\"><h2>User Prompt</h2><pre>" +
             support::escape_html(prompt) + "</pre></section>";
    case records::OutputFormat::Xml:
      return "<prompt>\n" + support::escape_xml_text(prompt) + "\n</prompt>";
    default:
      return "User Prompt:\n" + std::string(prompt);
  }
}

}  // namespace

std::string wrap_with_prompt(std::string text, std::string_view prompt,
                             const records::ReportOptions& options) {
  std::string_view trimmed = support::trim(prompt);
  if (trimmed.empty() || (!options.include_prompt_above && !options.include_prompt_below)) {
    return text;
  }
  std::string block = prompt_block(trimmed, options.format);
  std::string out;
  support::reserve_huge(out, text.size() + 2 * block.size() + 4);
  if (options.include_prompt_above) {
    out += block;
    out += "\n\n";
  }
  out += text;
  if (options.include_prompt_below) {
    out += "\n\n";
    out += block;
  }
  return out;
}

}  // namespace zarovadav2::generate
