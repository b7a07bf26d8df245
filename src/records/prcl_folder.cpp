#include "records/prcl_folder.hpp"

#include <system_error>

#include "support/atomic_file.hpp"
#include "support/paths.hpp"

namespace zarovadav2::records {

support::Result<std::filesystem::path> ensure_prcl_folder(const std::filesystem::path& root) {
  std::filesystem::path folder = root / ".prcl";
  auto failure = [&folder](std::string cause) {
    return support::Error(std::move(cause))
        .context(fmt::format("Failed to create {}", support::path_to_text_lossy(folder)));
  };
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, error)))
    return failure("Refusing to write through a symbolic link");
  std::filesystem::create_directories(folder, error);
  if (error)
    return failure(support::system_error_text(error.value()));
  // create_directories reports success on an existing file of that name on some libraries.
  if (!std::filesystem::is_directory(folder, error))
    return failure(support::system_error_text(error ? error.value() : ENOTDIR));
  // A run killed mid-write leaves its temporary file behind; nothing else ever removes it.
  support::remove_stale_temp_files(folder);
  return folder;
}

}  // namespace zarovadav2::records
