#pragma once

#include <cstddef>

namespace condensa {

// Zeroed memory mapped on its own, by default 2 MiB aligned and asked for huge pages. On this kind
// of machine a first touch of a 4 KiB page costs about as much as merging a hundred bytes, so a
// table of megabytes written at random (or a merge's state of tens of megabytes) would otherwise
// spend as long in page faults as in its work. Small pages suit memory of well under a huge page
// that is only partly written: it holds only the pages it writes, where a huge page is resident
// whole from its first write. Pages stay unbacked until first written, unless made resident for
// writing at once: memory that several threads each write at random, read before written (a
// lookup table), otherwise first maps the shared zero page and then takes a copy-on-write fault,
// which stops every core running the process to flush its mapping, and the threads' faults queue
// on the same page-table locks. Throws std::bad_alloc when the mapping fails.
class MappedMemory {
 public:
  enum class Pages { kHuge, kSmall };
  enum class Residency { kOnFirstWrite, kWritableNow };
  static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

  explicit MappedMemory(std::size_t bytes, Pages pages = Pages::kHuge,
                        Residency residency = Residency::kOnFirstWrite);
  ~MappedMemory();
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;

  void* data() const { return data_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_bytes_ = 0;
  void* data_ = nullptr;
};

// Gives the whole 4 KiB pages inside [data, data + bytes) of an anonymous mapping back: they read
// as zeros again, and are resident only once written again.
void release_pages(void* data, std::size_t bytes);

}  // namespace condensa
