#pragma once

// The HTTP POST the metrics upload needs, as an interface the tests can replace, and its libcurl
// implementation.

#include <chrono>
#include <cstdint>
#include <string>

#include "support/error.hpp"

namespace zarovadav2::metrics {

// The one HTTP operation the upload needs.
class MetricsTransport {
 public:
  virtual ~MetricsTransport() = default;

  // POSTs `body` as JSON to `url` within `timeout` for the whole exchange. Any HTTP response
  // gives its status code; only an exchange that does not complete gives an error.
  virtual support::Result<std::uint16_t> post_json(const std::string& url, const std::string& body,
                                                   std::chrono::milliseconds timeout) = 0;
};

// On libcurl: one fresh connection per request, http and https only, peers always verified, no
// redirects followed, the response body discarded.
class HttpMetricsTransport final : public MetricsTransport {
 public:
  support::Result<std::uint16_t> post_json(const std::string& url, const std::string& body,
                                           std::chrono::milliseconds timeout) override;
};

}  // namespace zarovadav2::metrics
