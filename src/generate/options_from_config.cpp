/*
 * Turns the stored settings into the options of one generation. Enumerations stored as words are
 * parsed with a fallback, and the other settings are copied as they are. The format is settled
 * last of the three linked choices, because what it may be depends on the backend and execution
 * mode already parsed.
 */
#include "generate/options_from_config.hpp"

namespace zarovadav2::generate {

namespace {

// `E{}` is the enumerator with the value zero, so reordering an enumeration changes what an
// unknown or empty word falls back to.
template <typename E>
E from_word_or_first(std::string_view word) {
  return records::from_lower_case_word<E>(word).value_or(E{});
}

}  // namespace

records::OutputFormat supported_format(records::ContextBackend backend, records::ExecutionMode mode,
                                       records::OutputFormat format) {
  using F = records::OutputFormat;
  // The mode plays no part for this backend: Xml, Json and Toon all become Markdown, whichever
  // mode is set.
  if (backend == records::ContextBackend::Legacy) {
    bool kept = format == F::Markdown || format == F::Html || format == F::Text;
    return kept ? format : F::Markdown;
  }
  // In process only Markdown and Xml are kept; the rest, Json for example, become Xml.
  if (mode == records::ExecutionMode::Internal)
    return format == F::Markdown || format == F::Xml ? format : F::Xml;
  // Html and Text are the two formats `tool_format_name` refuses, so replacing them here keeps a
  // run through the tool from ending in that error. Json and Toon pass through.
  return format == F::Html || format == F::Text ? F::Markdown : format;
}

records::ReportOptions report_options_from_config(const records::AppConfig& config) {
  records::ReportOptions options;
  options.backend = from_word_or_first<records::ContextBackend>(config.context_backend);
  options.execution_mode =
      from_word_or_first<records::ExecutionMode>(config.context_execution_mode);
  // Reads the backend and mode from `options`, so both must be assigned before this.
  options.format =
      supported_format(options.backend, options.execution_mode,
                       from_word_or_first<records::OutputFormat>(config.export_format));
  options.include_stats = config.export_include_stats;
  options.include_contents = config.export_include_contents;
  options.include_hidden = config.show_hidden_files;
  options.respect_gitignore = config.respect_gitignore;
  options.use_default_ignores = config.use_default_ignores;
  options.include_tests = config.include_tests;
  options.include_docs = config.include_docs;
  options.max_file_size_preview = config.max_file_size_preview;
  // Set here rather than read from `config`, as is `live_mode` below: a caller who wants either
  // turns it on in the returned options.
  options.security_check = false;
  options.redact_secrets = config.context_redact_secrets;
  options.show_secret_findings_window = config.show_secret_findings_window;
  options.write_secret_findings_file = config.write_secret_findings_file;
  options.show_secret_indicators_in_tree = config.show_secret_indicators_in_tree;
  options.model = from_word_or_first<records::TokenizerModel>(config.context_model);
  options.compression = from_word_or_first<records::CompressionLevel>(config.context_compression);
  options.max_tokens = config.context_max_tokens;
  options.include_prompt_above = config.context_include_prompt_above;
  options.include_prompt_below = config.context_include_prompt_below;
  options.convert_json_to_toon = config.context_convert_json_to_toon;
  options.live_mode = false;
  options.auto_copy_to_clipboard = config.context_auto_copy_to_clipboard;
  options.open_generated_output_window = config.context_open_generated_output_window;
  return options;
}

}  // namespace zarovadav2::generate
