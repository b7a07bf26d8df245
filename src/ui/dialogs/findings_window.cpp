/*
 * Shows the secret findings grouped by file, with buttons to open the report, copy the list of
 * files and clear everything. The window regroups the findings on every draw and then draws one
 * box per file. A group holds positions in `app.secret_findings` rather than copies, so it is
 * valid only while that list stays unchanged. Revealing a file works on the shared application
 * state: it opens the way to the node in the tree and makes it the preview.
 */
#include "ui/dialogs/findings_window.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/preview_loading.hpp"
#include "platform/opener.hpp"
#include "ui/bodies.hpp"
#include "ui/widgets/group_box.hpp"
#include "ui/widgets/items.hpp"
#include "ui/window_context.hpp"

namespace zarovadav2::ui::dialogs {
namespace {

// `positions` must come from group_findings over the current `app.secret_findings`; they index it
// unchecked.
void draw_group(app::AppState& app, const std::string& path,
                const std::vector<std::size_t>& positions) {
  widgets::begin_group_box();
  widgets::strong_label(path);
  ImGui::SameLine();
  // Every box has a button with the same caption, so the path, unique among the groups, keeps
  // their ImGui IDs apart.
  ImGui::PushID(path.c_str());
  const bool reveal = widgets::button("Reveal in tree");
  ImGui::PopID();
  ImFont* mono = window_context().fonts.monospace;
  if (mono)
    ImGui::PushFont(mono);
  for (std::size_t position : positions) {
    const app::SecretFindingRow& row = app.secret_findings[position];
    widgets::label(fmt::format("line {} | {} | {} | {}", row.line, row.severity, row.rule,
                               row.masked_preview));
  }
  if (mono)
    ImGui::PopFont();
  widgets::end_group_box(path);
  widgets::space(6);
  // The click is acted on only after the box is finished, so the tree and preview do not change
  // halfway through drawing it.
  if (reveal)
    reveal_in_tree(app, path);
}

}  // namespace

std::map<std::string, std::vector<std::size_t>> group_findings(
    const std::vector<app::SecretFindingRow>& findings) {
  std::map<std::string, std::vector<std::size_t>> groups;
  // Positions are added in rising order, which keeps list order within a file. Findings in b, a, b
  // give a: {1} and b: {0, 2}.
  for (std::size_t i = 0; i < findings.size(); ++i)
    groups[findings[i].path].push_back(i);
  return groups;
}

std::string findings_file_list(const std::vector<app::SecretFindingRow>& findings) {
  std::string list;
  for (const auto& [path, positions] : group_findings(findings)) {
    if (!list.empty())
      list += '\n';
    list += path;
  }
  return list;
}

void reveal_in_tree(app::AppState& app, const std::string& path) {
  // The finding's path is relative to the opened folder, so it is joined to the root before the
  // lookup. Without a folder the lookup is skipped.
  if (const std::size_t* found =
          app.root_folder ? app.path_index.find(*app.root_folder / path) : nullptr) {
    const std::size_t index = *found;
    std::optional<std::size_t> parent = tree::parent_node_index(app, index);
    while (parent) {
      if (*parent < app.tree.size())
        app.tree[*parent].expanded = true;
      parent = tree::parent_node_index(app, *parent);
    }
    app.preview_node = index;
  }
  // Also when nothing was found: the node chosen before keeps its preview, or gets it back when
  // it was dropped (a stored preview that still fits is kept, nothing is loaded twice).
  if (app.preview_node)
    app::start_preview_load(app, *app.preview_node);
}

void SecretFindingsWindow(app::AppState& app) {
  const auto groups = group_findings(app.secret_findings);
  widgets::small_note(
      fmt::format("{} finding(s) across {} file(s)", app.secret_findings.size(), groups.size()));
  if (app.findings_report_path) {
    ImGui::SameLine();
    widgets::small_note(fmt::format("Saved: {}", app.findings_report_path->string()));
  }
  const bool any = !app.secret_findings.empty();
  // The button is enabled only when a report path is stored, and the path is read only after a
  // click.
  if (widgets::button("Open Findings File", app.findings_report_path.has_value()))
    (void)platform::open_with_default_application(app.findings_report_path->string());
  ImGui::SameLine();
  if (widgets::button("Copy List", any)) {
    ImGui::SetClipboardText(findings_file_list(app.secret_findings).c_str());
    app.status_text = "Secret findings file list copied.";
  }
  ImGui::SameLine();
  const bool clear = widgets::button("Clear", any);
  widgets::separator();
  // The return is needed: `groups` still holds positions in the list just emptied, and drawing
  // them would read past its end.
  if (clear) {
    app.secret_findings.clear();
    app.findings_report_path.reset();
    app.show_findings_window = false;
    return;
  }
  if (!any) {
    widgets::label_in_middle("No secret findings are currently loaded.");
    return;
  }
  ImGui::BeginChild("##findings_scroll");
  for (const auto& [path, positions] : groups)
    draw_group(app, path, positions);
  // ImGui wants EndChild after every BeginChild, even when the child is not visible.
  ImGui::EndChild();
}

}  // namespace zarovadav2::ui::dialogs
