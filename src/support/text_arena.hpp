#pragma once

// Bump storage on huge pages for many texts that live and die together, whose pages can be given
// back to the system once read for the last time.

#include <cstddef>
#include <string_view>
#include <vector>

namespace zarovadav2::support {

// Bump storage for many texts that live and die together, such as the files of one generated
// block: a few large mappings advised for huge pages in place of one heap block per file, so that
// reading thousands of files costs few page faults. Texts keep their address for the arena's life;
// moving the arena keeps them valid.
class TextArena {
 public:
  // What becomes of pages no text uses: `GivenBack` returns them to the system as soon as no text
  // can use them (the tail of a mapping a text did not fit in, the rest after the last text);
  // `Kept` keeps every page, for an arena that is `reuse`d window after window.
  enum class SparePages { GivenBack, Kept };

  TextArena() = default;
  explicit TextArena(SparePages spare_pages) : spare_pages_(spare_pages) {}
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;
  ~TextArena();

  // Room for `size` bytes; throws std::bad_alloc when the system has no memory for it.
  char* allocate(std::size_t size);
  // Keeps only the first `kept` bytes of the newest allocation, which `block` must be.
  void shrink_newest(const char* block, std::size_t kept);
  std::string_view copy(std::string_view text);
  // Returns the memory pages that lie whole inside `text` to the system, when the text is held
  // here; they read as zero bytes afterwards. For texts read for the last time, so that a large
  // input need not stay resident beside what is made from it. Thread rules: any number of threads
  // at once, on texts that don't share a page.
  void give_back(std::string_view text) const;
  // Returns the pages after the newest text to the system. A huge page is made resident whole
  // by its first touch, so the one a text ends in is resident beyond the text's end: for an arena
  // that gets no more texts, or only a few. Thread rules: one thread, none allocating meanwhile.
  void give_back_unused() const;

  // Forgets every text (they must not be read again) and keeps the mappings, their pages resident,
  // for the texts that follow: a reader that holds one window of texts at a time reads the next
  // one into memory already resident instead of fresh pages, which the system must clear (and, on
  // a virtual machine, often back) first. A mapping left unused for a whole window goes back.
  void reuse();

  // The arena's mappings, oldest first: each text lies whole in one of them.
  struct Range {
    const char* data;
    std::size_t size;
    bool holds(const char* text) const { return text >= data && text < data + size; }
  };
  std::vector<Range> mapping_ranges() const;
  // Returns every page of the `index`th mapping to the system, for a reader done with all the
  // texts in it; they read as zero bytes afterwards. Thread rules: as `give_back`.
  void give_back_mapping(std::size_t index) const;

 private:
  struct Mapping {
    char* data;
    std::size_t size;
  };
  void release();
  void give_back_after(const Mapping& mapping, std::size_t used) const;
  // A spare mapping of at least `length` bytes, or a new one.
  Mapping take_mapping(std::size_t length);

  SparePages spare_pages_ = SparePages::GivenBack;
  std::vector<Mapping> mappings_;
  std::size_t used_ = 0;  // of mappings_.back()
  // Mappings of texts forgotten by `reuse`, their pages still resident.
  std::vector<Mapping> spare_;
  bool mapped_before_ = false;  // the arena has made a mapping
};

}  // namespace zarovadav2::support
