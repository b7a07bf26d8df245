#include "generate/generation.hpp"

#include <optional>

#include "generate/budget_fitting.hpp"
#include "generate/compat_loader.hpp"
#include "generate/context_summary.hpp"
#include "generate/external_tool.hpp"
#include "support/log.hpp"

namespace zarovadav2::generate {
namespace {

constexpr support::log::Logger kLog("zarovadav2::report::condensa");

}  // namespace

support::Result<GeneratedContext> generate_with_engine(const ContextRequest& request,
                                                       const records::ReportOptions& options,
                                                       BlockStream* stream, CompatInput* loaded) {
  if (support::log::would_log(support::log::Level::Info, kLog.target())) {
    kLog.info("Generating context with execution={}, compression={}, token_budget={}",
              records::lower_case_word(options.execution_mode),
              records::lower_case_word(options.compression),
              token_budget_label(options.max_tokens));
  }
  if (options.execution_mode == records::ExecutionMode::Cli) {
    return generate_with_tool(request, options);
  }
  std::optional<CompatInput> read;
  if (loaded == nullptr) {
    auto input = load_compat_files(request, options);
    if (!input.ok())
      return std::move(input).error();
    read = std::move(input).value();
    loaded = &*read;
  }
  GeneratedContext generated;
  generated.findings = loaded->findings;
  // The input is rendered for the last time here: its pages go back as the block is written.
  auto text =
      fit_token_budget(request, *loaded, options, &loaded->storage, stream, &generated.tokens);
  if (!text.ok())
    return std::move(text).error();
  generated.text = std::move(text).value();
  return generated;
}

}  // namespace zarovadav2::generate
