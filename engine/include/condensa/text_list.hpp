#pragma once

// A list of texts kept side by side in one buffer: hundreds of thousands of short texts (allow-list
// entries) cost one allocation and read as one run of memory, where a string each costs an
// allocation each and scatters them over the heap.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts)
      push_back(text);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of every text together.
  std::size_t total_bytes() const { return bytes_.size(); }

  // Valid until the list is next changed.
  std::string_view operator[](std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(start, ends_[index] - start);
  }

  void push_back(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
  }
  // Appends the texts of `other` after these.
  void append(const TextList& other) {
    const std::size_t offset = bytes_.size();
    bytes_.append(other.bytes_);
    ends_.reserve(ends_.size() + other.ends_.size());
    for (const std::size_t end : other.ends_)
      ends_.push_back(offset + end);
  }
  // Keeps the first `count` texts.
  void truncate(std::size_t count) {
    if (count >= ends_.size())
      return;
    ends_.resize(count);
    bytes_.resize(count == 0 ? 0 : ends_.back());
  }

  // For a text written in place: append its bytes to `open_bytes()`, then end it with `end_text`,
  // or drop what was appended since the last text with `drop_unended`.
  std::string& open_bytes() { return bytes_; }
  void end_text() { ends_.push_back(bytes_.size()); }
  void drop_unended() { bytes_.resize(ends_.empty() ? 0 : ends_.back()); }

  bool operator==(const TextList&) const = default;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;  // one past each text's last byte in `bytes_`
};

}  // namespace condensa
