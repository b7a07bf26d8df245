#include "tokenizer/mapped_memory.hpp"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace condensa {
namespace {

constexpr std::uintptr_t kPageBytes = 4096;

// Makes every page of [data, data + bytes) resident and writable: in one call where the system
// has it, else by writing a zero into each page (the memory reads as zeros either way).
void make_writable_now(void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (madvise(data, bytes, MADV_POPULATE_WRITE) == 0)
    return;
#endif
  auto* bytes_of = static_cast<volatile unsigned char*>(data);
  for (std::size_t at = 0; at < bytes; at += kPageBytes)
    bytes_of[at] = 0;
}

}  // namespace

MappedMemory::MappedMemory(std::size_t bytes, Pages pages, Residency residency) {
  const std::size_t used = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
  if (pages == Pages::kSmall) {
    mapped_bytes_ = bytes == 0 ? 1 : bytes;
    mapping_ =
        mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED)
      throw std::bad_alloc();
    data_ = mapping_;
#if defined(MADV_NOHUGEPAGE)
    // Where the system gives huge pages unasked, a mapping of more than one would get them.
    madvise(mapping_, mapped_bytes_, MADV_NOHUGEPAGE);
#endif
    if (residency == Residency::kWritableNow && bytes > 0)
      make_writable_now(data_, used);
    return;
  }
  // Whole huge pages and one more, so that the block can start on a huge-page boundary: only
  // whole aligned 2 MiB ranges get huge pages, its end included.
  mapped_bytes_ = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes + kHugePageBytes;
  mapping_ =
      mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<void*>((start + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
#if defined(MADV_HUGEPAGE)
  madvise(data_, mapped_bytes_ - kHugePageBytes, MADV_HUGEPAGE);
#endif
  if (residency == Residency::kWritableNow && bytes > 0)
    make_writable_now(data_, used);
}

MappedMemory::~MappedMemory() {
  munmap(mapping_, mapped_bytes_);
}

void release_pages(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t last = (start + bytes) & ~(kPageBytes - 1);
  if (last > first)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace condensa
