#include "preview/highlighted_text_layouter.hpp"

#include <algorithm>
#include <utility>

#include "highlight/highlighted_layout.hpp"
#include "platform/theme_query.hpp"
#include "support/huge_pages.hpp"

namespace zarovadav2::preview {
namespace {

TextFormat preview_format(const highlight::TextFormat& format) {
  TextFormat converted;
  converted.font_size = format.font_size;
  converted.colour = TextColour{format.colour.r, format.colour.g, format.colour.b, 255};
  converted.italic = format.italic;
  converted.underline = format.underline;
  return converted;
}

std::size_t count_lines(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// [begin, end) of the layout's text in `format`, joined to the section before when that one ends
// there in the same format.
void add_section(TextLayout& layout, std::size_t begin, std::size_t end, const TextFormat& format) {
  if (begin == end)
    return;
  if (!layout.sections.empty() && layout.sections.back().end == begin &&
      layout.sections.back().format == format) {
    layout.sections.back().end = end;
    return;
  }
  layout.sections.push_back(TextSection{begin, end, format});
}

// Builds the preview layout straight from the highlighter's pieces, with no layout job in
// between: a 1 MiB file gives a few hundred thousand pieces, and where page faults are dear the
// job's second copy of them cost as much as laying them out.
class PreviewLayoutSink final : public highlight::LayoutSink {
 public:
  explicit PreviewLayoutSink(TextLayout& layout) : layout_(layout) {}

  void reserve(std::size_t text_bytes, std::size_t pieces) override {
    support::reserve_huge(layout_.text, text_bytes);
    // Runs of one format are joined, so about half the pieces become sections.
    const std::size_t sections = pieces / 2 + 1;
    layout_.sections.reserve(sections);
    support::advise_huge_pages(layout_.sections.data(), sections * sizeof(TextSection));
  }

  void append(std::string_view piece, const highlight::TextFormat& format) override {
    if (!(format == last_format_)) {
      last_format_ = format;
      last_converted_ = preview_format(format);
    }
    const std::size_t begin = layout_.text.size();
    layout_.text.append(piece);
    add_section(layout_, begin, layout_.text.size(), last_converted_);
  }

 private:
  TextLayout& layout_;
  highlight::TextFormat last_format_{};
  TextFormat last_converted_ = preview_format(highlight::TextFormat{});
};

}  // namespace

HighlightedTextLayouter::HighlightedTextLayouter(
    std::shared_ptr<const highlight::GrammarSet> grammars,
    std::shared_ptr<const highlight::ThemeSet> themes, highlight::SystemModeQuery system_mode)
    : grammars_(std::move(grammars)),
      themes_(std::move(themes)),
      system_mode_(std::move(system_mode)) {}

std::string HighlightedTextLayouter::theme_name(std::string_view theme) const {
  return highlight::syntax_theme_name(theme, system_mode_);
}

LaidOutText HighlightedTextLayouter::lay_out(const TextLayoutRequest& request) const {
  LaidOutText laid_out;
  PreviewLayoutSink sink(laid_out.layout);
  laid_out.theme_name =
      highlight::lay_out_highlighted(request.text, request.path, request.extension, request.theme,
                                     *grammars_, *themes_, system_mode_, sink);
  laid_out.layout.line_count = count_lines(laid_out.layout.text);
  return laid_out;
}

highlight::SystemMode desktop_system_mode() {
  const std::optional<platform::ColourSchemePreference> answer = platform::query_colour_scheme();
  if (!answer)
    return highlight::SystemMode::QueryFailed;
  switch (*answer) {
    case platform::ColourSchemePreference::Dark:
      return highlight::SystemMode::Dark;
    case platform::ColourSchemePreference::Light:
      return highlight::SystemMode::Light;
    case platform::ColourSchemePreference::NoPreference:
      break;
  }
  return highlight::SystemMode::Unspecified;
}

TextLayout preview_layout(highlight::LayoutJob job) {
  TextLayout layout;
  layout.line_count = count_lines(job.text);
  layout.sections.reserve(job.sections.size() / 2 + 1);
  for (const highlight::LayoutSection& section : job.sections)
    add_section(layout, section.start, section.end, preview_format(section.format));
  layout.text = std::move(job.text);
  return layout;
}

}  // namespace zarovadav2::preview
