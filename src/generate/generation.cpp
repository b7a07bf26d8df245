#include "generate/generation.hpp"

#include <cstdint>
#include <optional>

#include "generate/budget_fitting.hpp"
#include "generate/compat_format.hpp"
#include "generate/compat_loader.hpp"
#include "generate/context_summary.hpp"
#include "generate/external_tool.hpp"
#include "support/log.hpp"
#include "support/parallel_for.hpp"

namespace zarovadav2::generate {
namespace {

constexpr support::log::Logger kLog("zarovadav2::report::condensa");

void log_generation(const records::ReportOptions& options) {
  if (support::log::would_log(support::log::Level::Info, kLog.target())) {
    kLog.info("Generating context with execution={}, compression={}, token_budget={}",
              records::lower_case_word(options.execution_mode),
              records::lower_case_word(options.compression),
              token_budget_label(options.max_tokens));
  }
}

// `loaded` when given, else the request's files loaded into `read`.
support::Result<CompatInput*> given_or_loaded(const ContextRequest& request,
                                              const records::ReportOptions& options,
                                              CompatInput* loaded,
                                              std::optional<CompatInput>& read) {
  if (loaded != nullptr)
    return loaded;
  auto input = load_compat_files(request, options);
  if (!input.ok())
    return std::move(input).error();
  read = std::move(input).value();
  return &*read;
}

// Reads and lays out the request's files a window at a time, every window read into the memory
// of the one before: the input of a large folder is never held whole, and its pages are made
// resident once. Without the Security Check section only, whose findings go in front of the files.
support::Result<StreamedBlock> stream_in_windows(const ContextRequest& request,
                                                 const records::ReportOptions& options,
                                                 std::string_view after, BlockSink& sink) {
  auto reader = CompatWindowReader::open(request, options);
  if (!reader.ok())
    return std::move(reader).error();
  // Every core, however few the files: one large file is laid out and counted in parts.
  support::WorkerPool pool(support::worker_threads(SIZE_MAX, 1), "pack_files");
  StreamedLayout layout(nullptr, context_summary(request, options), options.format,
                        options.compression, options.model, pool, sink);
  // A window's large texts go back as they are written, so that a large file is not held whole
  // beside its block's rounds; the small ones stay for the next window.
  while (std::optional<CompatInput> window = reader->next(pool))
    layout.add(*window, &reader->storage(), reader->expected_text_bytes());
  return layout.finish(after);
}

}  // namespace

support::Result<GeneratedContext> generate_with_engine(const ContextRequest& request,
                                                       const records::ReportOptions& options,
                                                       CompatInput* loaded) {
  log_generation(options);
  if (options.execution_mode == records::ExecutionMode::Cli) {
    return generate_with_tool(request, options);
  }
  std::optional<CompatInput> read;
  auto input = given_or_loaded(request, options, loaded, read);
  if (!input.ok())
    return std::move(input).error();
  loaded = *input;
  GeneratedContext generated;
  generated.findings = loaded->findings;
  // The input is rendered for the last time here: its pages go back as the block is written.
  auto text = fit_token_budget(request, *loaded, options, &loaded->storage, &generated.tokens);
  if (!text.ok())
    return std::move(text).error();
  generated.text = std::move(text).value();
  return generated;
}

support::Result<StreamedBlock> stream_with_engine(const ContextRequest& request,
                                                  const records::ReportOptions& options,
                                                  std::string_view after, BlockSink& sink,
                                                  CompatInput* loaded) {
  log_generation(options);
  if (loaded == nullptr && !options.security_check)
    return stream_in_windows(request, options, after, sink);
  std::optional<CompatInput> read;
  auto input = given_or_loaded(request, options, loaded, read);
  if (!input.ok())
    return std::move(input).error();
  loaded = *input;
  // The input is rendered for the last time here: its large texts go back as they are written.
  return stream_compat(*loaded, options.security_check, options.format, options.compression,
                       &loaded->storage, options.model, context_summary(request, options), after,
                       sink);
}

}  // namespace zarovadav2::generate
