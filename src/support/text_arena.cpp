#include "support/text_arena.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "support/huge_pages.hpp"

namespace zarovadav2::support {
namespace {

// Small enough that a reader done with the texts of the first files can give their mappings
// back while later files are still in use (each reading thread fills its own arena, so a
// mapping's texts spread over a stretch of the files eight mappings long).
constexpr std::size_t kMappingSize = std::size_t{8} << 20;
// Mappings start on a huge-page bound, so that all of one can be backed by huge pages.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// `length` bytes of fresh memory starting on a huge-page bound; null when the system has none.
char* map_aligned(std::size_t length) {
  void* raw = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  if (aligned > start)
    ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + length + kHugePageBytes;
  if (end > aligned + length)
    ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

TextArena::TextArena(TextArena&& other) noexcept
    : spare_pages_(other.spare_pages_),
      mappings_(std::move(other.mappings_)),
      used_(std::exchange(other.used_, 0)),
      spare_(std::move(other.spare_)),
      mapped_before_(other.mapped_before_) {
  other.mappings_.clear();
  other.spare_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    release();
    spare_pages_ = other.spare_pages_;
    mappings_ = std::move(other.mappings_);
    other.mappings_.clear();
    used_ = std::exchange(other.used_, 0);
    spare_ = std::move(other.spare_);
    mapped_before_ = other.mapped_before_;
    other.spare_.clear();
  }
  return *this;
}

TextArena::~TextArena() {
  release();
}

void TextArena::release() {
  for (const Mapping& mapping : mappings_)
    ::munmap(mapping.data, mapping.size);
  for (const Mapping& mapping : spare_)
    ::munmap(mapping.data, mapping.size);
  mappings_.clear();
  spare_.clear();
  used_ = 0;
}

TextArena::Mapping TextArena::take_mapping(std::size_t length) {
  for (std::size_t i = 0; i < spare_.size(); ++i) {
    if (spare_[i].size >= length) {
      const Mapping spare = spare_[i];
      spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(i));
      return spare;
    }
  }
  char* data = map_aligned(length);
  if (data == nullptr)
    throw std::bad_alloc();
  // An arena's first mapping's worth stays in small pages, made resident only as far as its texts
  // reach: the arenas of a small folder (one per reading thread, a few megabytes each) would
  // otherwise each keep the huge page their texts end in resident, and one that a thread's
  // texts only just reach. Larger reads take huge pages past it.
  const std::size_t small = mapped_before_ ? 0 : std::min(length, kMappingSize);
  mapped_before_ = true;
  advise_huge_pages(data + small, length - small);
  return {data, length};
}

void TextArena::reuse() {
  for (const Mapping& mapping : spare_)
    ::munmap(mapping.data, mapping.size);
  spare_ = std::move(mappings_);
  mappings_.clear();
  used_ = 0;
}

char* TextArena::allocate(std::size_t size) {
  if (!mappings_.empty() && mappings_.back().size - used_ >= size) {
    char* block = mappings_.back().data + used_;
    used_ += size;
    return block;
  }
  // A text larger than a mapping gets one of its own; the rest of the old mapping is left unused
  // (and given back, unless pages are kept).
  if (!mappings_.empty() && spare_pages_ == SparePages::GivenBack)
    give_back_after(mappings_.back(), used_);
  const std::size_t length = size > kMappingSize ? size : kMappingSize;
  mappings_.reserve(mappings_.size() + 1);
  const Mapping mapping = take_mapping(length);
  mappings_.push_back(mapping);
  used_ = size;
  return mapping.data;
}

void TextArena::shrink_newest(const char* block, std::size_t kept) {
  used_ = static_cast<std::size_t>(block - mappings_.back().data) + kept;
}

void TextArena::give_back(std::string_view text) const {
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t end = begin + text.size();
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  if (first >= last)
    return;
  for (const Mapping& mapping : mappings_) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping.data);
    if (begin >= start && end <= start + mapping.size) {
      ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
      return;
    }
  }
}

void TextArena::give_back_unused() const {
  if (!mappings_.empty())
    give_back_after(mappings_.back(), used_);
}

std::vector<TextArena::Range> TextArena::mapping_ranges() const {
  std::vector<Range> ranges;
  for (const Mapping& mapping : mappings_)
    ranges.push_back({mapping.data, mapping.size});
  return ranges;
}

void TextArena::give_back_mapping(std::size_t index) const {
  if (index < mappings_.size())
    ::madvise(mappings_[index].data, mappings_[index].size, MADV_DONTNEED);
}

void TextArena::give_back_after(const Mapping& mapping, std::size_t used) const {
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(mapping.data);
  const std::uintptr_t first = (start + used + page - 1) / page * page;
  const std::uintptr_t last = start + mapping.size;
  if (first < last)
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

std::string_view TextArena::copy(std::string_view text) {
  char* block = allocate(text.size());
  std::memcpy(block, text.data(), text.size());
  return {block, text.size()};
}

}  // namespace zarovadav2::support
