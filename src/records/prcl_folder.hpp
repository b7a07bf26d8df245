#pragma once

// The project's own `.prcl` folder inside an opened folder, made when missing.

#include <filesystem>

#include "support/error.hpp"

namespace zarovadav2::records {

// `<root>/.prcl`, created with its missing parents. A symbolic link there is refused, so that
// files written for the project never land outside it.
// Error: "Failed to create {folder}" with the system's error text as cause.
support::Result<std::filesystem::path> ensure_prcl_folder(const std::filesystem::path& root);

}  // namespace zarovadav2::records
