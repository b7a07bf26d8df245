#include "generate/prompt_wrapper.hpp"

#include "support/escape.hpp"
#include "support/huge_pages.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::generate {
namespace {

// The prompt block of a format: the text before the prompt, the prompt in the format's escape,
// the text after it.
struct PromptBlock {
  std::string_view head;
  std::string_view tail;
  records::OutputFormat format;

  size_t prompt_size(std::string_view prompt) const {
    switch (format) {
      case records::OutputFormat::Html:
        return support::escaped_html_size(prompt);
      case records::OutputFormat::Xml:
        return support::escaped_xml_text_size(prompt);
      default:
        return prompt.size();
    }
  }

  void append(std::string& out, std::string_view prompt) const {
    out += head;
    switch (format) {
      case records::OutputFormat::Html:
        support::append_escaped_html(out, prompt);
        break;
      case records::OutputFormat::Xml:
        support::append_escaped_xml_text(out, prompt);
        break;
      default:
        out += prompt;
        break;
    }
    out += tail;
  }
};

PromptBlock prompt_block(records::OutputFormat format) {
  switch (format) {
    case records::OutputFormat::Html:
      return {"<section class=\"prcl-prompt\"><h2>User Prompt</h2><pre>", "</pre></section>",
              format};
    case records::OutputFormat::Xml:
      return {"<prompt>\n", "\n</prompt>", format};
    default:
      return {"User Prompt:\n", "", format};
  }
}

}  // namespace

size_t wrapped_text_offset(std::string_view prompt, const records::ReportOptions& options) {
  const std::string_view trimmed = support::trim(prompt);
  if (trimmed.empty() || !options.include_prompt_above)
    return 0;
  const PromptBlock block = prompt_block(options.format);
  return block.head.size() + block.prompt_size(trimmed) + block.tail.size() + 2;
}

std::string wrap_with_prompt(std::string text, std::string_view prompt,
                             const records::ReportOptions& options) {
  std::string_view trimmed = support::trim(prompt);
  if (trimmed.empty() || (!options.include_prompt_above && !options.include_prompt_below)) {
    return text;
  }
  // A prompt may be as large as the block it wraps: the result's room is taken once and each
  // byte written into it once, with no copy of the escaped prompt or of the block on the way.
  const PromptBlock block = prompt_block(options.format);
  const size_t block_size = block.head.size() + block.prompt_size(trimmed) + block.tail.size();
  const size_t blocks =
      (options.include_prompt_above ? 1 : 0) + (options.include_prompt_below ? 1 : 0);
  std::string out;
  support::reserve_huge(out, text.size() + blocks * (block_size + 2));
  if (options.include_prompt_above) {
    block.append(out, trimmed);
    out += "\n\n";
  }
  out += text;
  std::string().swap(text);
  if (options.include_prompt_below) {
    out += "\n\n";
    block.append(out, trimmed);
  }
  return out;
}

}  // namespace zarovadav2::generate
