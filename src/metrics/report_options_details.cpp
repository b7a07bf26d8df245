/*
 * Turns report options into event details. The keys, words and value types must agree with the
 * tables behind as_recorded, which removes whatever does not fit.
 */
#include "metrics/report_options_details.hpp"

#include <string>

namespace zarovadav2::metrics {

MetricDetails report_options_details(const records::ReportOptions& options) {
  MetricDetails details;
  details["format"] = std::string(records::lower_case_word(options.format));
  details["compression"] = std::string(records::lower_case_word(options.compression));
  details["model"] = std::string(records::lower_case_word(options.model));
  // Both branches are json because the conditional needs one common type. A budget of 0 stays 0;
  // only an absent one becomes null.
  details["token_cap"] =
      options.max_tokens ? nlohmann::json(*options.max_tokens) : nlohmann::json(nullptr);
  details["security_check"] = options.security_check;
  details["redact_secrets"] = options.redact_secrets;
  return details;
}

}  // namespace zarovadav2::metrics
