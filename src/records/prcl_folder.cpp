#include "records/prcl_folder.hpp"

namespace zarovadav2::records {

support::Result<support::WriteFolder> ensure_prcl_folder(const std::filesystem::path& root) {
  support::Result<support::WriteFolder> folder = support::create_folder_for_writing(root / ".prcl");
  if (!folder.ok())
    return folder;
  // A run killed mid-write leaves its temporary file behind; nothing else ever removes it.
  support::remove_stale_temp_files(*folder);
  return folder;
}

}  // namespace zarovadav2::records
