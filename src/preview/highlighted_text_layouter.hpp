#pragma once

// The text layouter of the window's previews over the highlighter: the grammar chosen by the
// file's name, the theme by the setting (the system's light or dark mode asked on every call for
// any setting but "light" and "dark"), the gutter and every line highlighted (a line the
// highlighter fails on drawn red and logged). The highlighter's layout job becomes our
// `TextLayout`, adjacent pieces of one format joined into one section.
//
// Thread rules: shared read-only between preview jobs on several pool threads; the sets are the
// highlighter's read-only ones and must outlive the layouter; the query must be callable from
// any thread.

#include <memory>
#include <string>
#include <string_view>

#include "highlight/grammar_set.hpp"
#include "highlight/layout_job.hpp"
#include "highlight/theme_choice.hpp"
#include "preview/text_layout.hpp"

namespace zarovadav2::preview {

class HighlightedTextLayouter final : public TextLayouter {
 public:
  HighlightedTextLayouter(std::shared_ptr<const highlight::GrammarSet> grammars,
                          std::shared_ptr<const highlight::ThemeSet> themes,
                          highlight::SystemModeQuery system_mode);

  std::string theme_name(std::string_view theme) const override;
  LaidOutText lay_out(const TextLayoutRequest& request) const override;

 private:
  std::shared_ptr<const highlight::GrammarSet> grammars_;
  std::shared_ptr<const highlight::ThemeSet> themes_;
  highlight::SystemModeQuery system_mode_;
};

// The desktop's light or dark mode (the portal's colour scheme, then GNOME's setting), asked
// anew on every call; a failed query gives QueryFailed.
highlight::SystemMode desktop_system_mode();

// The highlighter's layout job as a preview layout: same text, the sections' formats carried
// over (colour, italics, underline), runs of one format joined.
TextLayout preview_layout(highlight::LayoutJob job);

}  // namespace zarovadav2::preview
