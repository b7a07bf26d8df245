/*
 * Reads the lists of files that an agent writes and produces the skill file that tells agents how
 * to write them. read_file_list first tries to read a bare array straight into the list, then
 * falls back to a generic JSON value that file_list_from_value checks by shape. That function
 * steps through an array with next_file_list_entry and hands an object to list_from_object.
 * Entries are kept as written; none of these readers calls normalize_list_entry, so code that
 * needs clean paths must do so itself.
 */
#include "records/agent_file_list.hpp"

#include <algorithm>

#include "records/prcl_folder.hpp"
#include "support/atomic_file.hpp"
#include "support/json.hpp"
#include "support/paths.hpp"
#include "support/unicode.hpp"

namespace zarovadav2::records {

namespace {

constexpr std::string_view kOnlyStrings = "file list arrays must contain only strings";

// A raw string, written out byte for byte, so its line breaks and indentation are part of the
// skill file. The two formats it shows must remain ones that file_list_from_value accepts.
constexpr std::string_view kSkillText = R"(# Parcelon File List Skill

When a user wants a focused context block, write a JSON file containing repo-relative file paths.

Use one of these formats:

```json
{
  "files": [
    "src/main.cpp",
    "src/report/generator.cpp"
  ],
  "prompt": "Explain how context generation works."
}
```

or:

```json
[
  "src/main.cpp",
  "CMakeLists.txt"
]
```

Rules:
- Use paths relative to the project root.
- Use forward slashes.
- Include only files, not folders.
- Do not include secrets, private keys, `.env`, dependency folders, build output, or `.prcl/`.
- After writing the file, run:

```bash
parcelon-fast pack <project-root> --file-list <path-to-json>
```
)";

// The object form, read from the generic value as a record: the messages carry no position.
support::Result<AgentFileList> list_from_object(const nlohmann::json& object) {
  // Looks up only "files" and "prompt", so other keys are ignored. "files" is required but may be
  // empty, and duplicates are kept in order. The first entry of the wrong type ends the reading,
  // and the partly filled list is dropped.
  AgentFileList list;
  auto files = object.find("files");
  if (files == object.end())
    return support::Error("missing field `files`");
  if (!files->is_array())
    return support::json::invalid_type(*files, "a sequence").to_error();
  for (const nlohmann::json& entry : *files) {
    if (!entry.is_string())
      return support::json::invalid_type(entry, "a string").to_error();
    list.files.push_back(entry.get<std::string>());
  }
  auto prompt = object.find("prompt");
  // A null prompt counts the same as a missing one; an empty string is kept as a prompt.
  if (prompt != object.end() && !prompt->is_null()) {
    if (!prompt->is_string())
      return support::json::invalid_type(*prompt, "a string").to_error();
    list.prompt = prompt->get<std::string>();
  }
  return list;
}

}  // namespace

// The order matters: only once backslashes are slashes can a Windows-style prefix be recognised,
// and only once blanks are trimmed does the prefix stand at the front. " .\src\main.cpp" becomes "
// ./src/main.cpp", then "./src/main.cpp", then "src/main.cpp".
std::string normalize_list_entry(std::string_view entry) {
  std::string text = support::backslashes_to_slashes(entry);
  std::string_view rest = support::trim(text);
  // Loops because prefixes can repeat: ".//a" loses "./" here and the slash left over in the next
  // loop, leaving "a".
  while (rest.starts_with("./"))
    rest.remove_prefix(2);
  while (rest.starts_with('/'))
    rest.remove_prefix(1);
  // The view points into the local text, so the result has to be a copy.
  return std::string(rest);
}

// An empty return means either the end of the array or a bad element, and only the error tells
// them apart, so callers must check it after their loop. The error is never cleared here, so it
// should be empty on entry.
std::optional<std::string> next_file_list_entry(const nlohmann::json& elements,
                                                std::size_t& position,
                                                std::optional<support::Error>& error) {
  if (!elements.is_array() || position >= elements.size())
    return std::nullopt;
  const nlohmann::json& element = elements[position];
  if (!element.is_string()) {
    error = support::Error(std::string(kOnlyStrings));
    return std::nullopt;
  }
  // Moves on only past a string. At a bad element the position stays put and names the element
  // that stopped the walk.
  ++position;
  return element.get<std::string>();
}

// Accepts a bare array, which carries no prompt, or an object. For ["a", "b", 3] two entries are
// collected, then the number sets the error and the whole list is given up. An empty array is a
// valid, empty list.
support::Result<AgentFileList> file_list_from_value(const nlohmann::json& value) {
  if (value.is_array()) {
    AgentFileList list;
    std::size_t position = 0;
    std::optional<support::Error> error;
    while (std::optional<std::string> entry = next_file_list_entry(value, position, error))
      list.files.push_back(std::move(*entry));
    if (error)
      return std::move(*error);
    return list;
  }
  if (value.is_object())
    return list_from_object(value);
  return support::json::invalid_type(value, "struct AgentFileList").to_error();
}

support::Result<AgentFileList> read_file_list(const std::filesystem::path& path) {
  std::string shown = support::path_to_text_lossy(path);
  support::Result<std::string> text = support::read_named_input_utf8(path);
  if (!text)
    return std::move(text).error();
  // A bare array of paths, the usual form, is read straight into the list; anything else, or an
  // array that does not read so, takes the generic road below, which words every error.
  const std::size_t first = text->find_first_not_of(" \t\r\n");
  // Kept apart from the result of the generic road, so entries read before a failed attempt cannot
  // leak into it. The parser returns an error or nothing, which is why the negated call means
  // success. For a blank file the search gives npos, which is not below the size, and the attempt
  // is skipped.
  AgentFileList direct;
  if (first < text->size() && (*text)[first] == '[' &&
      !support::json::parse(
          *text, support::json::Source::Text,
          [&direct](support::json::Reader& reader) { return reader.read(direct.files); }))
    return direct;
  support::json::ReadError parse_error;
  std::optional<nlohmann::json> value = support::json::parse_value(*text, &parse_error);
  if (!value)
    return parse_error.to_error().context(fmt::format("Failed to parse {}", shown));
  support::Result<AgentFileList> list = file_list_from_value(*value);
  // Only values that are not arrays get the hint about the two accepted shapes. An array already
  // has the right shape, so its error about non-string entries is returned without it.
  if (!list && !value->is_array())
    return std::move(list).error().context(fmt::format(
        "{} must be either a JSON array of paths or an object with a files array", shown));
  return list;
}

std::string_view agent_skill_text() {
  return kSkillText;
}

// The folder must exist before the write, since the file is written through the folder handle and
// not by its full path. The returned path is put together only once the write has succeeded.
support::Result<std::filesystem::path> write_agent_skill(const std::filesystem::path& root) {
  support::Result<support::WriteFolder> folder = ensure_prcl_folder(root);
  if (!folder)
    return std::move(folder).error();
  constexpr std::string_view kName = "SKILL.md";
  support::Result<void> written = support::write_file_atomically(*folder, kName, kSkillText);
  if (!written)
    return std::move(written).error();
  return folder->path() / kName;
}

}  // namespace zarovadav2::records
