#pragma once

// The project's own `.prcl` folder inside an opened folder, made when missing.

#include <filesystem>

#include "support/atomic_file.hpp"
#include "support/error.hpp"

namespace zarovadav2::records {

// `<root>/.prcl`, created with its missing parents and opened once for the writes in it, with a
// killed run's temporary files swept from it. A symbolic link there is refused, also one swapped
// in later: every write through the returned folder lands in the folder that was opened, so files
// written for the project never land outside it.
// Error: "Failed to create {folder}" with "Refusing to write through a symbolic link" or the
// system's error text as cause.
support::Result<support::WriteFolder> ensure_prcl_folder(const std::filesystem::path& root);

}  // namespace zarovadav2::records
