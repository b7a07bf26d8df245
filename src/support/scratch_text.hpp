#pragma once

// A reusable working text in a memory mapping of its own.

#include <cstddef>
#include <string_view>

namespace zarovadav2::support {

// A growable text in a mapping of its own, for the working copies one thread makes again and
// again (a redaction pass's output for part after part): reused, it costs no allocation and no
// page fault after its first use; destroyed, its pages go back to the system at once, where the
// heap would keep them in the arena of the thread that freed them. Thread rules: one thread at a
// time.
class ScratchText {
 public:
  ScratchText() = default;
  ScratchText(ScratchText&& other) noexcept;
  ScratchText& operator=(ScratchText&& other) noexcept;
  ScratchText(const ScratchText&) = delete;
  ScratchText& operator=(const ScratchText&) = delete;
  ~ScratchText();

  // Empties the text; the mapping is kept for the next use.
  void clear() { size_ = 0; }
  // Throws std::bad_alloc when the system has no memory for the longer text. `piece` must not lie
  // in this text.
  void append(std::string_view piece);
  // Makes the text `size` bytes long and returns its start, for the caller to write every byte:
  // unlike a string's resize, nothing is filled first. Throws std::bad_alloc as `append` does.
  char* overwrite(std::size_t size);
  std::string_view view() const { return {data_, size_}; }
  // Whether `text` lies in this text's mapping (an empty text never does).
  bool holds(std::string_view text) const;

 private:
  void reserve(std::size_t size);
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zarovadav2::support
