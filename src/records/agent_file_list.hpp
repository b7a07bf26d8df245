#pragma once

// Agent file lists (the files a coding agent asks the pack command to take) and the skill file
// `<folder>/.prcl/SKILL.md` that teaches agents to write them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.hpp"

namespace zarovadav2::records {

struct AgentFileList {
  std::vector<std::string> files;  // relative to the project folder, as written
  std::optional<std::string> prompt;

  bool operator==(const AgentFileList&) const = default;
};

// The entry with backslashes turned into slashes, surrounding White_Space removed, then every
// leading "./" and after that every leading "/" removed. May be empty; ".." stays.
std::string normalize_list_entry(std::string_view entry);

// One step over the elements of a JSON array from `position`: the next element when it is a
// string; at a non-string element, stores "file list arrays must contain only strings" in
// `error` and ends, as it does at the end of the array.
std::optional<std::string> next_file_list_entry(const nlohmann::json& elements,
                                                std::size_t& position,
                                                std::optional<support::Error>& error);

// The list from a parsed file: an array of strings, or an object with "files" and an optional
// "prompt". Errors: "file list arrays must contain only strings", or the reader's message for an
// object or other value that is not a list.
support::Result<AgentFileList> file_list_from_value(const nlohmann::json& value);

// Reads a file list file, as `support::read_named_input_utf8` reads it (a regular file or a FIFO,
// at most 64 MiB). Errors: "Failed to read {path}", "Failed to parse {path}",
// "file list arrays must contain only strings", "{path} must be either a JSON array of paths or
// an object with a files array", each over its cause.
support::Result<AgentFileList> read_file_list(const std::filesystem::path& path);

// The fixed text of the skill file.
std::string_view agent_skill_text();

// Writes `<root>/.prcl/SKILL.md` (through a temporary file) and returns its path.
// Errors: "Failed to create {folder}", "Failed to write {file}", each over its cause.
support::Result<std::filesystem::path> write_agent_skill(const std::filesystem::path& root);

}  // namespace zarovadav2::records
