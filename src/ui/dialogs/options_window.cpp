// The body of "Generate Context Options": the rows that edit the pinned draft, the level table
// and the button row; what a button asks for is handled after the rows are drawn.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/actions.hpp"
#include "app/helpers.hpp"
#include "app/saving.hpp"
#include "records/config.hpp"
#include "support/log.hpp"
#include "support/unicode.hpp"
#include "tree/tree.hpp"
#include "ui/bodies.hpp"
#include "ui/widgets/check_box.hpp"
#include "ui/widgets/grid.hpp"
#include "ui/widgets/items.hpp"
#include "ui/widgets/record.hpp"
#include "ui/widgets/right_to_left_row.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

constexpr support::log::Logger kLog("zarovadav2::ui::dialogs");

// kLevels and kLevelNotes are read with the same index, so a level added, removed or moved here
// needs the same change in the notes.
constexpr records::CompressionLevel kLevels[] = {
    records::CompressionLevel::None,     records::CompressionLevel::Minimal,
    records::CompressionLevel::Balanced, records::CompressionLevel::Aggressive,
    records::CompressionLevel::Extreme,  records::CompressionLevel::Focused,
    records::CompressionLevel::Semantic};
constexpr const char* kLevelNotes[] = {
    "No compression. Preserves selected file contents.",
    "Removes empty lines and trims whitespace.",
    "Removes empty lines and language comments.",
    "Keeps function/class/type signatures where possible.",
    "Keeps only key public symbols where possible.",
    "Keeps key symbols with a small amount of surrounding context.",
    "Uses Condensa's heuristic chunk compressor."};
// Indexed by the numeric value of records::TokenizerModel, so the order must follow that
// enumeration. The model row also passes the count 3 by hand.
constexpr const char* kModelTexts[] = {"GPT-5", "Claude", "GPT-4o"};
// Bounds of a budget that is switched on; the default is where the field starts when the draft has
// none.
constexpr std::uint32_t kBudgetMin = 256;
constexpr std::uint32_t kBudgetMax = 2000000;
constexpr std::uint32_t kBudgetDefault = 32000;
// The gaps between columns and rows of the grid and of the level table, in points.
constexpr float kGridColumnSpacing = 40;
constexpr float kGridRowSpacing = 8;
constexpr float kTableColumnSpacing = 16;
constexpr float kTableRowSpacing = 4;

// What was clicked in one frame: option_buttons fills it while drawing, and handle_clicks acts on
// it once the rows are done.
struct Clicks {
  bool cancel = false;
  bool save = false;
  bool refresh = false;
  bool check_all = false;
  bool generate = false;
  bool copy = false;
};

// A disabled box is drawn greyed out but its value is left alone, so a setting survives while the
// one it depends on is off.
bool check_box(const char* caption, bool& value, bool enabled = true) {
  ImGui::BeginDisabled(!enabled);
  const bool changed = widgets::check_box(caption, value);
  ImGui::EndDisabled();
  return changed;
}

const char* format_text(records::OutputFormat format) {
  return format == records::OutputFormat::Markdown ? "Markdown (.md)" : "XML (.xml)";
}

std::string format_example(records::OutputFormat format) {
  if (format == records::OutputFormat::Markdown)
    return "Internal Parcelon compatibility formatter:\n### START OF FILE relative/path ###\n"
           "... file contents ...\n### END OF FILE relative/path ###";
  return "Internal Parcelon formatter:\n<file path=\"relative/path\">\n... file contents ...\n"
         "</file>";
}

void row_label(const char* text) {
  // Opens a new grid row, puts the label in the first cell and leaves the second one current.
  // Whatever is drawn until the next row_label lands in that second cell.
  widgets::grid_row();
  widgets::label(text);
  widgets::grid_cell();
}

void combo_row(const char* id, const char* shown, int count, const char* const* texts, int selected,
               const std::function<void(int)>& choose) {
  // BeginCombo is true only while the list is open, and EndCombo may be called only then. `choose`
  // also runs when the entry already selected is clicked.
  if (ImGui::BeginCombo(id, shown)) {
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(texts[i], i == selected))
        choose(i);
    }
    ImGui::EndCombo();
  }
}

void comparison_table(const app::AppState& app, const records::ReportOptions& draft) {
  if (!app.compression_rows) {
    widgets::note(
        "Run Check All Levels to generate each compression mode and count the final output.");
    return;
  }
  if (widgets::begin_grid("##level_tokens", 4, kTableColumnSpacing, kTableRowSpacing)) {
    widgets::grid_row();
    widgets::small_strong_label("Level");
    for (const char* head : {"Tokens", "Lines", "Bytes"}) {
      widgets::grid_cell();
      widgets::small_strong_label(head);
    }
    for (const generate::CompressionRow& row : *app.compression_rows) {
      const std::string name(records::variant_name(row.level));
      widgets::grid_row();
      // The star follows the level chosen in the draft at this moment, so it moves with the
      // selection without a new count.
      widgets::small_label(row.level == draft.compression ? name + " *" : name);
      widgets::grid_cell();
      widgets::small_label(tree::format_thousands(row.tokens));
      widgets::grid_cell();
      widgets::small_label(tree::format_thousands(row.lines));
      widgets::grid_cell();
      widgets::small_label(tree::format_thousands(row.bytes));
    }
    widgets::end_grid();
  }
  widgets::note(
      "Counts come from the real final output, measured with the selected model's "
      "tokenizer.");
}

void budget_row(records::ReportOptions& draft) {
  // Taken before the box is drawn, so the note at the end follows the earlier state and appears or
  // goes one frame after a click.
  const bool was_on = draft.max_tokens.has_value();
  bool on = was_on;
  // The clamped number is written back below while the box is ticked, so drawing the row is enough
  // to correct a draft: 100 becomes 256.
  int value = static_cast<int>(
      std::clamp(draft.max_tokens.value_or(kBudgetDefault), kBudgetMin, kBudgetMax));
  check_box("Fit to budget", on);
  ImGui::SameLine();
  ImGui::BeginDisabled(!on);
  // Dragging changes the number by 256 per pixel. AlwaysClamp applies the bounds to typed numbers
  // too, which ImGui otherwise lets through.
  ImGui::DragInt("##budget", &value, 256.0f, static_cast<int>(kBudgetMin),
                 static_cast<int>(kBudgetMax), "%d", ImGuiSliderFlags_AlwaysClamp);
  widgets::record_last_item(widgets::WidgetKind::TextField, "budget");
  ImGui::EndDisabled();
  // An unticked box drops the number altogether, so ticking it again starts from 32000 and not
  // from the earlier budget.
  if (on)
    draft.max_tokens = std::max<std::uint32_t>(static_cast<std::uint32_t>(value), kBudgetMin);
  else
    draft.max_tokens.reset();
  if (was_on)
    widgets::note(
        "When active, Parcelon checks all compression levels and uses the closest one "
        "under this budget.",
        ImVec4(1, 1, 0, 1));
}

void options_grid(app::AppState& app, records::ReportOptions& draft) {
  if (!widgets::begin_grid("##options_grid", 2, kGridColumnSpacing, kGridRowSpacing))
    return;
  // The labels keep their width; the widgets and notes get the rest.
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("widgets", ImGuiTableColumnFlags_WidthStretch);
  row_label("Format:");
  static const char* const kFormats[] = {"Markdown (.md)", "XML (.xml)"};
  combo_row("##format", format_text(draft.format), 2, kFormats,
            draft.format == records::OutputFormat::Markdown ? 0 : 1, [&](int i) {
              draft.format = i == 0 ? records::OutputFormat::Markdown : records::OutputFormat::Xml;
            });
  row_label("Summary:");
  check_box("Add a shallow top-level file/folder summary", draft.include_stats);
  row_label("Model:");
  // The model's numeric value picks both the shown text and the selected entry, and the chosen
  // position is cast straight back to a model.
  combo_row("##model", kModelTexts[static_cast<int>(draft.model)], 3, kModelTexts,
            static_cast<int>(draft.model),
            [&](int i) { draft.model = static_cast<records::TokenizerModel>(i); });
  widgets::note(
      "Used for token-count accuracy and token budget math only. It does not change or "
      "call an AI model.");
  row_label("Compression:");
  for (std::size_t i = 0; i < std::size(kLevels); ++i) {
    const std::string name(records::variant_name(kLevels[i]));
    // The entry is only as wide as its name, because a selectable without a width fills the cell
    // and would leave no room for the note beside it.
    if (ImGui::Selectable(name.c_str(), draft.compression == kLevels[i], 0,
                          ImVec2(ImGui::CalcTextSize(name.c_str()).x, 0)))
      draft.compression = kLevels[i];
    widgets::record_last_item(widgets::WidgetKind::Button, name);
    ImGui::SameLine();
    widgets::note(kLevelNotes[i]);
  }
  row_label("Level Tokens:");
  comparison_table(app, draft);
  row_label("Token Budget:");
  budget_row(draft);
  row_label("Budget Behavior:");
  widgets::note(
      "The budget chooses a compression level; it only truncates as a last resort if every "
      "level is still over the cap. Token totals and the cap both follow the selected "
      "model family.");
  row_label("Extra Checks:");
  // The three boxes about findings and indicators below are disabled while this is off, but keep
  // their ticks.
  check_box("Redact secrets", draft.redact_secrets);
  widgets::hover_text(
      "Replace detected high-severity secrets with masked values before the context block "
      "is written or copied.");
  widgets::note(
      "Redaction also runs the secret scanner. Separate security-summary output is hidden "
      "for now.");
  check_box("Open findings window after detection", draft.show_secret_findings_window,
            draft.redact_secrets);
  check_box("Write .prcl/secret_findings.md", draft.write_secret_findings_file,
            draft.redact_secrets);
  check_box("Show secret indicators in the file tree", draft.show_secret_indicators_in_tree,
            draft.redact_secrets);
  if (!draft.redact_secrets)
    widgets::note(
        "Secret detection is completely off. No generation or file-tree secret scan will "
        "run.");
  row_label("Output Behavior:");
  check_box("Auto-copy after Generate", draft.auto_copy_to_clipboard);
  widgets::hover_text(
      "Copy the generated context block automatically after the Generate button finishes.");
  check_box("Open generated output window", draft.open_generated_output_window);
  widgets::hover_text(
      "Show the generated context block in a separate window after Generate or Copy.");
  row_label("Prompt Wrappers:");
  // A prompt of nothing but whitespace counts as empty. The two boxes then cannot be changed,
  // though their values stay in the draft.
  const bool has_prompt = !support::trim(app.prompt_text).empty();
  check_box("Put prompt above output", draft.include_prompt_above, has_prompt);
  check_box("Put prompt below output", draft.include_prompt_below, has_prompt);
  widgets::note(has_prompt ? "Uses the prompt text from the left panel."
                           : "Type something in the prompt box to enable these wrappers.");
  row_label("Generate Path:");
  widgets::note("Writes to .prcl/context_block.md in the open repository.");
  widgets::note(
      "Selected files are read in-process and formatted with the Parcelon compatibility "
      "layout.");
  row_label("Engine Path:");
  widgets::note(
      "The built-in internal formatter is used; no choice between the command-line tool "
      "and the internal formatter is offered here.");
  row_label("Format Example:");
  // Its lines are short; only a narrow window at a large UI size makes them wrap.
  ImGui::PushTextWrapPos(0.0f);
  widgets::monospace_label(format_example(draft.format));
  ImGui::PopTextWrapPos();
  widgets::note(
      "Shows the in-process layout before prompt wrapping and before "
      ".prcl/context_block.md is written.");
  row_label("Scan Flags:");
  check_box("Include hidden files", draft.include_hidden);
  check_box("Respect .gitignore", draft.respect_gitignore);
  check_box("Use default ignores", draft.use_default_ignores);
  check_box("Include tests", draft.include_tests);
  check_box("Include docs", draft.include_docs);
  row_label("Maximum Text File Size:");
  ImGui::DragScalar("##max_size", ImGuiDataType_S64, &draft.max_file_size_preview, 1024.0f, nullptr,
                    nullptr, "Bytes: %lld");
  // Every negative number becomes -1, the value for unlimited: -500 turns into -1, while 0 stays
  // 0.
  draft.max_file_size_preview = std::max<std::int64_t>(draft.max_file_size_preview, -1);
  widgets::record_last_item(widgets::WidgetKind::TextField, "max_file_size");
  widgets::hover_text(
      "Maximum size for preview, generation findings, and file-tree secret indicators. Set "
      "to -1 for unlimited.");
  row_label("Tree Refresh:");
  widgets::note(
      "Refresh Tree applies the scan flags and the current model-aware token counts to the "
      "file tree on the left.");
  widgets::end_grid();
}

// The captions from the right edge leftwards, so they read Copy to Clipboard ... Cancel.
constexpr const char* kButtonCaptions[] = {
    "Cancel", "Save Settings", "Refresh Tree", "Check All Levels", "Generate", "Copy to Clipboard"};
constexpr float kOneLineButtonRoom = 44;

float button_width(const char* caption) {
  // The last argument leaves out anything after "##" in a caption, as ImGui's buttons do when they
  // are drawn.
  return ImGui::CalcTextSize(caption, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// The six buttons rarely fit one line of the window's 560-point width at the body text's size;
// then they take two right-aligned lines, the first three above the last three, so they still
// read in their order and the window keeps its size.
bool buttons_need_two_lines() {
  float width = 0;
  for (const char* caption : kButtonCaptions)
    width += button_width(caption);
  // Six buttons have five gaps between them. Buttons adding up to 600 with gaps of 8 need 640, so
  // a width of 560 calls for two lines.
  width += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(std::size(kButtonCaptions) - 1);
  return width > ImGui::GetContentRegionAvail().x;
}

// The room below the grid: the separator and one or two lines of buttons.
float button_room(bool two_lines) {
  // The second line costs the same height that option_buttons moves down by; change both together
  // or the buttons no longer fit the room left for them.
  return kOneLineButtonRoom +
         (two_lines ? ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y : 0);
}

Clicks option_buttons(const app::AppState& app, bool two_lines) {
  Clicks clicks;
  const bool idle = !app.scanning && !app.busy;
  // The content region's edge is relative to the window, so the window's position is added to get
  // the screen coordinate the rows work with.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Remembered before any row is drawn, so that the second line's place does not depend on where
  // the first row leaves the cursor.
  const float top = ImGui::GetCursorScreenPos().y;
  const float line = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  // Buttons are placed from the right edge leftwards, so the calls run in the reverse of the
  // reading order.
  auto upper = [&](widgets::RightToLeftRow& row) {
    ImGui::BeginDisabled(!idle);
    clicks.check_all = row.button(kButtonCaptions[3]);
    widgets::hover_text("Generate every compression level and count real final tokens");
    clicks.generate = row.button(kButtonCaptions[4]);
    widgets::hover_text("Generate the report file and copy it to the clipboard");
    clicks.copy = row.button(kButtonCaptions[5]);
    widgets::hover_text("Copy the report to the clipboard");
    ImGui::EndDisabled();
  };
  auto lower = [&](widgets::RightToLeftRow& row) {
    // Cancel is drawn before the disabled part begins, so the window can be left while a scan or
    // another job runs.
    clicks.cancel = row.button(kButtonCaptions[0]);
    ImGui::BeginDisabled(!idle);
    clicks.save = row.button(kButtonCaptions[1]);
    widgets::hover_text("Save these generation and scan options without generating");
    // Refresh Tree needs an open folder as well as an idle application. The inner block can only
    // add a reason to disable; it does not lift the outer one.
    ImGui::BeginDisabled(!app.root_folder);
    clicks.refresh = row.button(kButtonCaptions[2]);
    ImGui::EndDisabled();
    widgets::hover_text(
        "Re-scan the tree using the scan flags above and refresh model-aware token totals");
    ImGui::EndDisabled();
  };
  // On two lines the upper group is drawn first and gets a row of its own. On one line it has to
  // come after the lower group, continuing the same row to the left of it.
  if (two_lines) {
    widgets::RightToLeftRow upper_row(right, ImGui::GetFrameHeight());
    upper(upper_row);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top + line));
  }
  widgets::RightToLeftRow row(right, ImGui::GetFrameHeight());
  lower(row);
  if (!two_lines)
    upper(row);
  // Added last, so it stands to the left of the buttons already on this row.
  if (!idle)
    row.small_label("Busy...", ImVec4(1, 0, 0, 1));
  return clicks;
}

// Makes the draft the current options and saves them to the settings. `stop_indicators_when_off`
// is set only for Save Settings; it switches on the handling of the tree's secret indicators and
// the message on success. The draft is a copy, so the caller's own stays as it was.
void commit(app::AppState& app, records::ReportOptions draft, bool stop_indicators_when_off) {
  draft.execution_mode = records::ExecutionMode::Internal;
  // Must be read before store_context_settings writes the new options into the settings;
  // afterwards the old value is gone and a change could not be noticed.
  const bool indicators_were_on = app.config.show_secret_indicators_in_tree;
  app.report_options = draft;
  records::store_context_settings(app.config, app.report_options);
  if (stop_indicators_when_off) {
    if (!app.report_options.redact_secrets) {
      // The flag is raised before the handle is dropped, because after the reset the running
      // secret scan could no longer be told from here to stop.
      if (app.secret_scan_cancel)
        (*app.secret_scan_cancel)->store(true);
      app.secret_scan_cancel.reset();
      app.secret_scan_running = false;
      app.secret_flagged_paths.clear();
    } else if (app.report_options.show_secret_indicators_in_tree && !indicators_were_on &&
               app.root_folder) {
      // Scans only when the indicators go from off to on with a folder open. Saving again with
      // them already on starts nothing.
      app::push_action(app, app::UiAction{app::UiAction::StartScan{*app.root_folder}});
    }
  }
  // The options are already in effect by now, so a failed save loses them only for later runs. The
  // error is shown for every button, the success text for Save Settings alone.
  support::Result<void> saved = records::save_config(app.config);
  if (!saved.ok()) {
    kLog.error("Failed to save context options: {}", saved.error().message());
    app.status_text = fmt::format("Error saving context options: {}", saved.error().message());
  } else if (stop_indicators_when_off) {
    app.status_text = "Context options saved successfully.";
  }
}

void handle_clicks(app::AppState& app, const Clicks& clicks) {
  // Cancel throws the draft away and returns first, so nothing else is carried out or saved.
  if (clicks.cancel) {
    app.options_draft.reset();
    app.show_options_window = false;
    return;
  }
  // Refresh Tree saves a copy and keeps both the draft and the window, so editing can go on while
  // the tree is scanned again.
  if (clicks.refresh && app.options_draft) {
    commit(app, *app.options_draft, false);
    app::persist_project_state(app);
    // Counted after the commit, since token counts depend on the model, which may just have
    // changed.
    app::recount_selection_tokens(app);
    if (app.root_folder)
      app::push_action(app, app::UiAction{app::UiAction::StartScan{*app.root_folder}});
  }
  if (clicks.save && app.options_draft) {
    // Takes the draft out of the state, so the branches below, which test for it, are skipped in
    // this call.
    records::ReportOptions draft = *std::exchange(app.options_draft, std::nullopt);
    commit(app, draft, true);
    app::persist_project_state(app);
    app::recount_selection_tokens(app);
    app.show_options_window = false;
  }
  if ((clicks.generate || clicks.copy) && app.options_draft) {
    records::ReportOptions draft = *std::exchange(app.options_draft, std::nullopt);
    commit(app, draft, false);
    app::recount_selection_tokens(app);
    // The action gets `app.report_options`, which commit has just set to internal execution; the
    // local draft still has whatever mode it came with. Generate wins if both flags are set.
    if (clicks.generate)
      app::push_action(app, app::UiAction{app::UiAction::GenerateReport{app.report_options}});
    else
      app::push_action(app, app::UiAction{app::UiAction::CopyReport{app.report_options}});
    app.show_options_window = false;
  }
  if (clicks.check_all && app.options_draft) {
    // Tries out the draft without saving it. As commit is not involved, the internal execution
    // mode has to be set here. The window stays open for the level table.
    records::ReportOptions draft = *app.options_draft;
    draft.execution_mode = records::ExecutionMode::Internal;
    app::push_action(app, app::UiAction{app::UiAction::CompareCompressionTokens{draft}});
  }
}

}  // namespace

void OptionsBody(app::AppState& app) {
  // The draft exists only while the options are being edited; without one there is nothing to
  // draw.
  if (!app.options_draft)
    return;
  // Measured before the child window begins, because the buttons are laid out in the outer
  // window's width and not in the scrolling area's.
  const bool two_lines = buttons_need_two_lines();
  // The rows get what the buttons leave over, but at least 220. With 500 available and one line of
  // buttons that is 456; with 200 it is 220 rather than 156.
  const float height = std::max(ImGui::GetContentRegionAvail().y - button_room(two_lines), 220.0f);
  ImGui::BeginChild("##options_scroll", ImVec2(0, height));
  options_grid(app, *app.options_draft);
  ImGui::EndChild();
  widgets::separator();
  // Runs after the grid is finished, because a click may remove the draft that options_grid edits
  // by reference.
  handle_clicks(app, option_buttons(app, two_lines));
}

}  // namespace zarovadav2::ui::dialogs
