#pragma once

#include <chrono>
#include <vector>

#include "scan/condensa_scan.hpp"

namespace testing_support {

// Every message of one scan, up to and including Finished (or the channel's end).
inline std::vector<zarovadav2::scan::ScanMessage> drain_scan(
    zarovadav2::scan::ScanReceiver& receiver) {
  std::vector<zarovadav2::scan::ScanMessage> messages;
  while (auto message = receiver.receive()) {
    const bool finished =
        std::holds_alternative<zarovadav2::scan::ScanMessage::Finished>(message->payload);
    messages.push_back(std::move(*message));
    if (finished)
      break;
  }
  return messages;
}

}  // namespace testing_support
