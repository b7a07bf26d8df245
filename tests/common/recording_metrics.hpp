#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/temp_dir.hpp"
#include "metrics/client.hpp"
#include "metrics/transport.hpp"

namespace testing_support {

// A collector that is never reached: every upload fails, so recorded events stay queued.
class FailingTransport final : public zarovadav2::metrics::MetricsTransport {
 public:
  zarovadav2::support::Result<std::uint16_t> post_json(const std::string&, const std::string&,
                                                       std::chrono::milliseconds) override {
    return zarovadav2::support::Error("offline");
  }
};

// A metrics client that records, with its queue file at `state_path`, whatever switches the
// shell or the test runner set: both environment switches are cleared while it is made.
inline std::shared_ptr<zarovadav2::metrics::MetricsClient> recording_metrics(
    const std::filesystem::path& state_path) {
  ScopedEnv test_mode("PARCELON_TEST_MODE", nullptr);
  ScopedEnv no_metrics("PARCELON_NO_METRICS", nullptr);
  zarovadav2::metrics::MetricsClientSetup setup;
  setup.ui_mode = "desktop";
  setup.state_path = state_path;
  setup.endpoint = "http://127.0.0.1:9/";
  setup.transport = std::make_shared<FailingTransport>();
  setup.analytics_enabled = true;
  setup.now = std::chrono::system_clock::now();
  return zarovadav2::metrics::open_metrics_client(setup);
}

}  // namespace testing_support
