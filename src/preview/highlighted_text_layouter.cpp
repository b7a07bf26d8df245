#include "preview/highlighted_text_layouter.hpp"

#include <algorithm>
#include <utility>

#include "highlight/highlighted_layout.hpp"
#include "platform/theme_query.hpp"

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
  highlight::HighlightedLayout highlighted =
      highlight::highlighted_layout(request.text, request.path, request.extension, request.theme,
                                    *grammars_, *themes_, system_mode_);
  return LaidOutText{preview_layout(std::move(highlighted.job)), std::move(highlighted.theme_name)};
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
  for (const highlight::LayoutSection& section : job.sections) {
    if (section.start == section.end)
      continue;
    const TextFormat format = preview_format(section.format);
    if (!layout.sections.empty() && layout.sections.back().end == section.start &&
        layout.sections.back().format == format) {
      layout.sections.back().end = section.end;
      continue;
    }
    layout.sections.push_back(TextSection{section.start, section.end, format});
  }
  layout.text = std::move(job.text);
  return layout;
}

}  // namespace zarovadav2::preview
