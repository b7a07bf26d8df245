/*
 * Rounds byte ranges to whole pages and passes them to madvise as hints, whose results are
 * ignored: a refused hint changes only speed.
 */
#include "support/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace zarovadav2::support {
namespace {

// A power of two, as the rounding masks below need.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(const void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end down, so no neighbouring memory is touched: 0x300000 with size
  // 0x500000 gives 0x400000 to 0x800000, two huge pages.
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last <= first)
    return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void prefault_for_writing(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (start + size) & ~(kPage - 1);
  if (last > first)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void reserve_huge(std::string& text, std::size_t capacity) {
  // Room already held may be in use and keeps its pages as they are.
  if (capacity <= text.capacity())
    return;
  text.reserve(capacity);
  // The old contents were copied into the start of the new room; only the rest is untouched.
  advise_huge_pages(text.data() + text.size(), text.capacity() - text.size());
}

}  // namespace zarovadav2::support
