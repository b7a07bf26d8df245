#include "report/compat_loader.hpp"

#include <cstring>
#include <optional>

#include "support/atomic_file.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::report {
namespace {

bool looks_binary(std::string_view bytes) {
  return std::memchr(bytes.data(), '\0', std::min(bytes.size(), kBinarySniffBytes)) != nullptr;
}

}  // namespace

Result<CompatInput> load_compat_files(const ContextRequest& request, const ReportOptions& options) {
  if (options.format != OutputFormat::Markdown && options.format != OutputFormat::Xml) {
    return Error("Internal compat mode only supports XML <file> and Markdown output right now.");
  }
  std::optional<secret_detection::SecretDetector> detector;
  if (options.security_check || options.redact_secrets) {
    detector = secret_detection::load_secret_pattern_config(request.root);
  }
  CompatInput input;
  input.files.reserve(request.paths.size());
  for (const std::string& path : request.paths) {
    auto bytes = support::read_file_bytes(request.root / path);
    if (!bytes.ok()) {
      input.files.push_back({path, kReadErrorPlaceholder});
      continue;
    }
    if (looks_binary(*bytes)) {
      input.binary_paths.push_back(path);
      continue;
    }
    std::string text =
        support::is_valid_utf8(*bytes) ? std::move(bytes).value() : support::to_utf8_lossy(*bytes);
    if (detector) {
      auto [scanned, rows] =
          secret_detection::scan_text_for_secrets(*detector, text, path, options.redact_secrets);
      text = std::move(scanned);
      for (auto& row : rows)
        input.findings.push_back(std::move(row));
    }
    input.files.push_back({path, std::move(text)});
  }
  return input;
}

}  // namespace zarovadav2::report
