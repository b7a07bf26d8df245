#pragma once

#include <cstddef>

namespace condensa {

// Zeroed memory mapped on its own, 2 MiB aligned and asked for huge pages. On this kind of
// machine a first touch of a 4 KiB page costs about as much as merging a hundred bytes, so a
// table of megabytes written at random (or a merge's state of tens of megabytes) would otherwise
// spend as long in page faults as in its work. Pages stay unbacked until first written. Throws
// std::bad_alloc when the mapping fails.
class MappedMemory {
 public:
  explicit MappedMemory(std::size_t bytes);
  ~MappedMemory();
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;

  void* data() const { return data_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mapped_bytes_ = 0;
  void* data_ = nullptr;
};

}  // namespace condensa
