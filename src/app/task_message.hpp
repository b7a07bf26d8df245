#pragma once

// The messages background jobs send to the window thread (`TaskMessage`), and the channel ends
// that carry them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "generate/compression_comparison.hpp"
#include "records/enumerations.hpp"
#include "secrets/detection.hpp"
#include "support/channel.hpp"

namespace zarovadav2::app {

using secrets::SecretFindingRow;

// What a background job sends to the window thread.
struct TaskMessage {
  struct Status {
    std::string text;
  };
  struct ContextGenerated {
    std::string text;  // prompt already wrapped
    std::vector<SecretFindingRow> findings;
    bool auto_copy = false;
    bool open_output_window = false;
    // A large block is counted by the job for the model it ran with, so the window thread does
    // not stall on it; counted again there only when the model in force changed meanwhile.
    std::optional<std::uint64_t> counted_tokens;
    records::TokenizerModel counted_model = records::TokenizerModel::Gpt5;
    // Set when the job already put the text on the clipboard for `auto_copy` (handing many
    // megabytes to the clipboard tool would stall the window thread): the window applies the
    // outcome, `copy_error` holding the clipboard's error text on failure.
    bool copied_by_job = false;
    std::optional<std::string> copy_error;
  };
  struct LivePreview {
    std::string text;
    std::vector<SecretFindingRow> findings;
  };
  struct LivePreviewResult {
    std::variant<LivePreview, std::string> result;  // the preview or an error text
  };
  struct CompressionComparisonResult {
    std::variant<std::vector<generate::CompressionRow>, std::string> result;
  };
  struct SecretIndicators {
    std::set<std::string> flagged_paths;  // root-relative, folders above them included
    std::size_t files_scanned = 0;
  };
  struct SecretIndicatorResult {
    std::variant<SecretIndicators, std::string> result;
  };
  struct TaskFinished {
    std::variant<std::filesystem::path, std::string> result;  // the written file or an error
  };

  std::variant<Status, ContextGenerated, LivePreviewResult, CompressionComparisonResult,
               SecretIndicatorResult, TaskFinished>
      payload;
};

using TaskSender = support::Sender<TaskMessage>;
using TaskReceiver = support::Receiver<TaskMessage>;

}  // namespace zarovadav2::app
