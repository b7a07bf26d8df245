/*
 * Turns a queued user request into text for logging. action_name looks the name up by the position
 * of the active variant alternative, and debug_text appends whatever payload_text makes of its
 * data. Payloads are told apart by the members they have, not by their type.
 */
#include "app/ui_action.hpp"

#include <array>

#include <fmt/format.h>

#include "generate/security_section.hpp"
#include "support/paths.hpp"

namespace zarovadav2::app {
namespace {

// The order must match the alternatives of UiAction::payload, since the variant index is used
// directly as the position here.
constexpr std::array<std::string_view, 21> kNames = {"ToggleCheckState",
                                                     "ToggleExpandState",
                                                     "SelectAllNodes",
                                                     "DeselectAllNodes",
                                                     "AutoAddSmartSelection",
                                                     "ExpandAllNodes",
                                                     "CollapseAllNodes",
                                                     "SelectAllChildren",
                                                     "DeselectAllChildren",
                                                     "OpenNodeExternally",
                                                     "SaveSelection",
                                                     "LoadSelection",
                                                     "GenerateReport",
                                                     "CopyReport",
                                                     "CompareCompressionTokens",
                                                     "RefreshLivePreview",
                                                     "StartScan",
                                                     "CancelScan",
                                                     "FocusSearchBox",
                                                     "InstallContextMenu",
                                                     "RemoveContextMenu"};
// Catches an alternative added or removed without its name. It compares only the counts, so
// keeping the order in step is up to whoever edits either list.
static_assert(kNames.size() == std::variant_size_v<decltype(UiAction::payload)>);

// These concepts test for a member of a given name, so a new action with a `node`, `options` or
// `folder` member gets its payload printed without further code here.
template <typename T>
concept HasNode = requires(const T& value) {
  value.node;
};
template <typename T>
concept HasOptions = requires(const T& value) {
  value.options;
};
template <typename T>
concept HasFolder = requires(const T& value) {
  value.folder;
};

// The first matching member decides, and the other branches are not compiled for that type. An
// action with none of the three members yields an empty string, so its debug form is just its
// name.
template <typename T>
std::string payload_text(const T& value) {
  if constexpr (HasNode<T>)
    return fmt::format("({})", value.node);
  else if constexpr (HasOptions<T>)
    return fmt::format("({})", debug_text(value.options));
  else if constexpr (HasFolder<T>)
    return fmt::format("({})",
                       generate::quoted_debug_text(support::path_to_text_lossy(value.folder)));
  else
    return {};
}

}  // namespace

std::string_view action_name(const UiAction& action) {
  // Index 0 gives "ToggleCheckState" and index 20 gives "RemoveContextMenu".
  return kNames[action.payload.index()];
}

std::string debug_text(const UiAction& action) {
  std::string text(action_name(action));
  text += std::visit([](const auto& value) { return payload_text(value); }, action.payload);
  return text;
}

}  // namespace zarovadav2::app
