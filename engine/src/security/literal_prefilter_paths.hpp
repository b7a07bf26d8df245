#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "condensa/secrets.hpp"

namespace condensa {

// The loops a `LiteralPrefilter` scan can run: `find_all` takes the widest the processor has.
enum class ScanPath : std::uint8_t {
  Scalar,  // one offset at a time
  Avx2,    // 32 offsets at a time, then the scalar loop for the end
  Avx512,  // 64 offsets at a time (with the VBMI byte permutes), then 32, then the scalar loop
};

// Whether this processor can run `path`.
bool scan_path_available(ScanPath path);

// `prefilter.find_all(text)` on the given loop, so that tests can compare the loops; `path` must
// be available.
std::vector<AnchorHit> find_all_on_path(const LiteralPrefilter& prefilter, std::string_view text,
                                        ScanPath path);

}  // namespace condensa
