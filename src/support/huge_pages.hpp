#pragma once

#include <cstddef>
#include <string>

namespace zarovadav2::support {

// Asks the kernel to back the 2 MiB-aligned part of [data, data + size) with huge pages. Where
// page faults are dear (a virtual machine with shadow paging), first writes to a large buffer
// then cost a few hundred faults instead of one per 4 KiB. A no-op for small ranges and where the
// kernel refuses; it never changes what the memory holds.
void advise_huge_pages(const void* data, std::size_t size);

// `text.reserve(capacity)` with the new room advised for huge pages before anything touches it.
void reserve_huge(std::string& text, std::size_t capacity);

}  // namespace zarovadav2::support
