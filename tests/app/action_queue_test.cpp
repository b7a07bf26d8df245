// The action queue: its order, the debug form it logs, and the busy rule with its texts.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <variant>

#include "app/actions.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::LogLines;
using testing_support::new_state;

// Default options except for the backend. The busy refusals below choose their words by it:
// "context" for Condensa, "report" for Legacy.
records::ReportOptions options_with(records::ContextBackend backend) {
  records::ReportOptions options;
  options.backend = backend;
  return options;
}

// The debug form is the action's name, followed by its payload in parentheses when it has one. A
// folder is put in quotes with a backslash before each inner quote and backslash, so `/a "b"\c`
// logs as `"/a \"b\"\\c"`.
TEST(ActionQueue, DebugForms) {
  EXPECT_EQ(debug_text(UiAction{UiAction::ToggleCheckState{42}}), "ToggleCheckState(42)");
  EXPECT_EQ(debug_text(UiAction{UiAction::CancelScan{}}), "CancelScan");
  EXPECT_EQ(debug_text(UiAction{UiAction::StartScan{"/a \"b\"\\c"}}),
            "StartScan(\"/a \\\"b\\\"\\\\c\")");
  // The inner text comes from the options' own `debug_text`, so this pins only how it is wrapped
  // and stays valid when an option is added.
  EXPECT_EQ(debug_text(UiAction{UiAction::GenerateReport{records::ReportOptions{}}}),
            "GenerateReport(" + debug_text(records::ReportOptions{}) + ")");
  EXPECT_EQ(action_name(UiAction{UiAction::RemoveContextMenu{}}), "RemoveContextMenu");
}

// Asks, for each index of the variant, whether `Handlers` can be called with that alternative by
// const reference, and joins the answers with `&&`. A single alternative without an overload makes
// the whole result false.
template <typename Handlers, typename Variant, std::size_t... I>
constexpr bool handles_each(std::index_sequence<I...>) {
  return (std::is_invocable_v<Handlers, const std::variant_alternative_t<I, Variant>&> && ...);
}

// Every action has its own handler and the dispatcher has no fallback that would take an action
// it does not know (the old one logged "... is not available in this build yet."): adding an
// action without its handler then fails to compile instead of doing nothing at run time.
TEST(ActionQueue, EveryActionHasItsHandlerAndNothingElseIsTaken) {
  using Payload = decltype(UiAction::payload);
  // The second pair of parentheses keeps the commas of the template arguments from being read as
  // separate macro arguments.
  EXPECT_TRUE((handles_each<ActionHandlers, Payload>(
      std::make_index_sequence<std::variant_size_v<Payload>>())));
  // A type outside the variant. A generic `auto` overload among the handlers would accept it and
  // turn this check red.
  struct NotAnAction {};
  EXPECT_FALSE((std::is_invocable_v<ActionHandlers, const NotAnAction&>));
  // The handlers take the payload alternatives, not the action that wraps them.
  EXPECT_FALSE((std::is_invocable_v<ActionHandlers, const UiAction&>));
}

// Three actions that need neither a folder nor a running scan, so the order can be read from the
// log alone. The queue must be empty after one `process_actions`.
TEST(ActionQueue, CarriedOutInOrderAndEmptied) {
  LogLines log;
  auto state = new_state();
  push_action(*state, UiAction{UiAction::FocusSearchBox{}});
  push_action(*state, UiAction{UiAction::ToggleExpandState{7}});
  push_action(*state, UiAction{UiAction::CancelScan{}});
  process_actions(*state);
  EXPECT_TRUE(state->pending_actions.empty());
  EXPECT_TRUE(state->focus_search);
  std::vector<std::string> processed;
  for (const std::string& line : log.lines()) {
    // `rfind` with position 0 can only match at the start, so this is a prefix test. What follows
    // the last ": " is the debug form; none of the three forms contains that pair of characters
    // itself.
    if (line.rfind("debug|zarovadav2::app::actions|Processing action: ", 0) == 0)
      processed.push_back(line.substr(line.rfind(": ") + 2));
  }
  EXPECT_EQ(processed,
            (std::vector<std::string>{"FocusSearchBox", "ToggleExpandState(7)", "CancelScan"}));
  // Cancelling with no scan running is answered with a warning, and the queue is still worked
  // through to its end.
  EXPECT_TRUE(log.contains("warn|zarovadav2::app::actions|No active scan to cancel."));
}

// The capture starts after the state is made, so lines logged while building it do not count here.
TEST(ActionQueue, EmptyQueueLogsNothing) {
  auto state = new_state();
  LogLines log;
  process_actions(*state);
  EXPECT_TRUE(log.lines().empty());
}

// The refusals of the busy rule: log line, status text, and whether the kind is left as it was.
TEST(BusyRule, RefusalsAndTheirTexts) {
  // One refused action and its warning. The status text is not part of the case because it is the
  // same for all of them.
  struct Case {
    UiAction action;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {UiAction{UiAction::GenerateReport{options_with(records::ContextBackend::Condensa)}},
       "Cannot generate context: Another background task is running."},
      {UiAction{UiAction::GenerateReport{options_with(records::ContextBackend::Legacy)}},
       "Cannot generate report: Another background task is running."},
      {UiAction{UiAction::CopyReport{options_with(records::ContextBackend::Condensa)}},
       "Cannot copy context: Another background task is running."},
      {UiAction{UiAction::CopyReport{options_with(records::ContextBackend::Legacy)}},
       "Cannot copy report: Another background task is running."},
      {UiAction{UiAction::CompareCompressionTokens{records::ReportOptions{}}},
       "Cannot compare compression levels: Another background task is running."},
  };
  for (const Case& test : cases) {
    // Either flag alone must be enough to refuse, so each action runs once with `scanning` and
    // once with `busy`, each time on a new state.
    for (bool AppState::*running : {&AppState::scanning, &AppState::busy}) {
      LogLines log;
      auto state = new_state();
      // Smart pointers have no `->*`, so the member pointer is applied to the raw pointer.
      state.get()->*running = true;
      // Error differs from the starting Info and from the Warning a refused scan sets, so a
      // refusal that wrote a kind of its own would show.
      state->status_kind = StatusKind::Error;
      push_action(*state, test.action);
      process_actions(*state);
      EXPECT_TRUE(log.contains("warn|zarovadav2::app::actions|" + test.warning));
      EXPECT_EQ(state->status_text, "Busy with another task (scan/report).");
      EXPECT_EQ(state->status_kind, StatusKind::Error) << "the kind stays as it was";
    }
  }
}

// All three actions are handled in one `process_actions` call. The first scan marks the state as
// running at once, so the second scan and the report that follow it are already refused; no frame
// has to pass in between.
TEST(BusyRule, SecondScanInOneFrameRefusedInWarningColour) {
  testing_support::TempDir first;
  testing_support::TempDir second;
  first.write("a.txt", "one");
  LogLines log;
  auto state = new_state();
  push_action(*state, UiAction{UiAction::StartScan{first.path()}});
  push_action(*state, UiAction{UiAction::StartScan{second.path()}});
  push_action(*state, UiAction{UiAction::GenerateReport{records::ReportOptions{}}});
  process_actions(*state);
  EXPECT_EQ(state->root_folder, first.path()) << "the second folder is not opened";
  EXPECT_TRUE(log.contains(
      "warn|zarovadav2::app::actions|Cannot start scan: Another background task is running."));
  EXPECT_EQ(state->status_text, "Busy with another task (scan/report).");
  // Only the scan refusal sets Warning. The report refused after it rewrites the text and leaves
  // the kind, as in the cases above.
  EXPECT_EQ(state->status_kind, StatusKind::Warning)
      << "the generation refusal keeps the scan refusal's warning kind";
  // The accepted scan still works in the background on `first`. Running it to its end here keeps
  // it from reading a folder that the end of the test removes.
  testing_support::run_frames_until_finished(*state);
}

// A live refresh is not asked for by a click, so its refusal gives no warning and leaves the
// status text alone, unlike the report actions above.
TEST(BusyRule, LiveRefreshSkippedWithoutTrace) {
  auto state = new_state();
  LogLines log;
  state->busy = true;
  state->status_text = "before";
  push_action(*state, UiAction{UiAction::RefreshLivePreview{records::ReportOptions{}}});
  process_actions(*state);
  // Each captured line has to begin with the debug level; a warning or an info line fails and is
  // printed.
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("debug|"), 0u) << "only the dispatcher's debug line: " << line;
  EXPECT_EQ(state->status_text, "before");
}

// The busy rule covers the actions that need the background task. Moving the focus does not, so it
// runs with `busy` set.
TEST(BusyRule, OtherActionsRunWhileBusy) {
  auto state = new_state();
  state->busy = true;
  push_action(*state, UiAction{UiAction::FocusSearchBox{}});
  process_actions(*state);
  EXPECT_TRUE(state->focus_search);
}

}  // namespace
}  // namespace zarovadav2::app
