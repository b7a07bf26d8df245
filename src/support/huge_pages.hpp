#pragma once

// Large buffers backed by huge pages and made resident ahead of their first writes, so they cost
// few page faults.

#include <cstddef>
#include <string>

namespace zarovadav2::support {

// Asks the kernel to back the 2 MiB-aligned part of [data, data + size) with huge pages. Where
// page faults are dear (a virtual machine with shadow paging), first writes to a large buffer
// then cost a few hundred faults instead of one per 4 KiB. A no-op for small ranges and where the
// kernel refuses; it never changes what the memory holds.
void advise_huge_pages(const void* data, std::size_t size);

// Makes the pages of [data, data + size) resident and writable now, as writing to each would, so
// that several threads can share the cost of a large buffer's first touch. Contents stay as they
// are; a no-op where the kernel can't do it.
void prefault_for_writing(void* data, std::size_t size);

// `text.reserve(capacity)` with the new room advised for huge pages before anything touches it.
void reserve_huge(std::string& text, std::size_t capacity);

}  // namespace zarovadav2::support
