#include "tokenizer/mapped_memory.hpp"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace condensa {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

MappedMemory::MappedMemory(std::size_t bytes)
    : mapped_bytes_((bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage) {
  // Whole huge pages and one more, so that the block can start on a huge-page boundary: only
  // whole aligned 2 MiB ranges get huge pages, its end included.
  mapping_ =
      mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  data_ = reinterpret_cast<void*>((start + kHugePage - 1) & ~(kHugePage - 1));
#if defined(MADV_HUGEPAGE)
  madvise(data_, mapped_bytes_ - kHugePage, MADV_HUGEPAGE);
#endif
}

MappedMemory::~MappedMemory() {
  munmap(mapping_, mapped_bytes_);
}

}  // namespace condensa
