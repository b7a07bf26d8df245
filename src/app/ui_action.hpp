#pragma once

// The queued user requests (`UiAction`, one variant per request), with their names and the debug
// form the dispatcher logs.

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "records/report_options.hpp"

namespace zarovadav2::app {

// One queued user request, carried out after the frame is drawn (`process_actions`). The
// variants keep their declaration order: `payload.index()` names the variant.
struct UiAction {
  struct ToggleCheckState {
    std::size_t node = 0;
  };
  struct ToggleExpandState {
    std::size_t node = 0;
  };
  struct SelectAllNodes {};
  struct DeselectAllNodes {};
  struct AutoAddSmartSelection {};
  struct ExpandAllNodes {};
  struct CollapseAllNodes {};
  struct SelectAllChildren {
    std::size_t node = 0;
  };
  struct DeselectAllChildren {
    std::size_t node = 0;
  };
  struct OpenNodeExternally {
    std::size_t node = 0;
  };
  struct SaveSelection {};
  struct LoadSelection {};
  struct GenerateReport {
    records::ReportOptions options;
  };
  struct CopyReport {
    records::ReportOptions options;
  };
  struct CompareCompressionTokens {
    records::ReportOptions options;
  };
  struct RefreshLivePreview {
    records::ReportOptions options;
  };
  struct StartScan {
    std::filesystem::path folder;
  };
  struct CancelScan {};
  struct FocusSearchBox {};
  struct InstallContextMenu {};
  struct RemoveContextMenu {};

  std::variant<ToggleCheckState, ToggleExpandState, SelectAllNodes, DeselectAllNodes,
               AutoAddSmartSelection, ExpandAllNodes, CollapseAllNodes, SelectAllChildren,
               DeselectAllChildren, OpenNodeExternally, SaveSelection, LoadSelection,
               GenerateReport, CopyReport, CompareCompressionTokens, RefreshLivePreview, StartScan,
               CancelScan, FocusSearchBox, InstallContextMenu, RemoveContextMenu>
      payload;
};

// The variant's name ("ToggleCheckState").
std::string_view action_name(const UiAction& action);

// The debug form logged by the dispatcher: the name, then a payload in parentheses (a node in
// decimal, a folder as a quoted and escaped string, options in their debug form):
// "ToggleCheckState(42)", "StartScan(\"/home/a b\")", "CancelScan".
std::string debug_text(const UiAction& action);

}  // namespace zarovadav2::app
