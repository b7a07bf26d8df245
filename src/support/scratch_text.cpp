/*
 * Keeps a growable run of bytes in its own anonymous memory mapping. append and overwrite both go
 * through reserve, which maps on first use and later enlarges with mremap, so growth may move the
 * bytes and leave earlier pointers stale. Moving hands the mapping over and leaves the source
 * empty.
 */
#include "support/scratch_text.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace zarovadav2::support {
namespace {

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
constexpr std::size_t kPageBytes = 4096;

}  // namespace

ScratchText::ScratchText(ScratchText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ScratchText& ScratchText::operator=(ScratchText&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ScratchText::~ScratchText() {
  release();
}

void ScratchText::release() {
  if (data_ != nullptr)
    ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void ScratchText::reserve(std::size_t size) {
  if (size <= capacity_)
    return;
  if (size > SIZE_MAX / 2)
    throw std::bad_alloc();
  std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
  // The check above keeps the doubling from overflowing. From empty, 200,000 bytes go through
  // 65,536 and 131,072 to 262,144.
  while (capacity < size)
    capacity *= 2;
  capacity = (capacity + kPageBytes - 1) / kPageBytes * kPageBytes;
  void* data = data_ == nullptr ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  // A failed mremap leaves the old mapping intact, and the members still describe it.
  if (data == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<char*>(data);
  capacity_ = capacity;
}

void ScratchText::append(std::string_view piece) {
  if (piece.empty())
    return;
  if (piece.size() > SIZE_MAX - size_)
    throw std::bad_alloc();
  reserve(size_ + piece.size());
  std::memcpy(data_ + size_, piece.data(), piece.size());
  size_ += piece.size();
}

// Zeroing the size first means a throwing reserve leaves an empty text. The returned bytes are not
// cleared; the caller fills them.
char* ScratchText::overwrite(std::size_t size) {
  size_ = 0;
  reserve(size);
  size_ = size;
  return data_;
}

bool ScratchText::holds(std::string_view text) const {
  if (data_ == nullptr || text.empty())
    return false;
  // Compared as integers, since ordering pointers into unrelated blocks is unspecified. The whole
  // capacity counts, not just the used size.
  const auto start = reinterpret_cast<std::uintptr_t>(data_);
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  return at >= start && at < start + capacity_;
}

}  // namespace zarovadav2::support
