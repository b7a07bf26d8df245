/*
 * Checks the reading of JSON file lists and the writing of the skill text that explains them to an
 * agent. A list is either a bare array of paths or an object with files and an optional prompt,
 * and the exact error texts for other input are fixed here. The two halves meet where the examples
 * inside the skill text are cut out and put through the list parser.
 */
#include "records/agent_file_list.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"

namespace {

using namespace zarovadav2;
using records::AgentFileList;
using testing_support::TempDir;

// Joins the message with its first cause, so one comparison covers both. An error without causes
// ends in " / ".
std::string describe(const support::Error& error) {
  return error.message() + " / " + (error.causes().empty() ? "" : error.causes().front());
}

TEST(AgentFileList, NormalizeEntries) {
  // The entry is trimmed, also of white space outside ASCII, and backslashes become slashes. Then
  // leading "./" are removed as often as they occur, and after them leading slashes. The order
  // shows in "/./a": the slash goes last and "./" is not tried again, so "./a" remains. Nothing
  // inside the path is tidied.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" .\\src\\main.c ", "src/main.c"},
      {"././a", "a"},
      {"//a", "a"},
      {".//a", "a"},
      {"/./a", "./a"},
      {"./", ""},
      {" \t\n", ""},
      {"../x", "../x"},
      {"a//b/./c", "a//b/./c"},
      {"\xC2\xA0\xE3\x80\x80src/x\xE2\x80\xA8", "src/x"},
  };
  for (const auto& [entry, expected] : cases)
    EXPECT_EQ(records::normalize_list_entry(entry), expected) << entry;
}

TEST(AgentFileList, NextEntryStopsAtTheFirstNonString) {
  nlohmann::json elements = nlohmann::json::array({"a", 5, "b"});
  std::size_t position = 0;
  std::optional<support::Error> error;
  EXPECT_EQ(records::next_file_list_entry(elements, position, error), "a");
  // The end of the walk is told from a bad element by the error, so a caller has to look at it
  // after nullopt. The "b" behind the number is not returned.
  EXPECT_EQ(records::next_file_list_entry(elements, position, error), std::nullopt);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "file list arrays must contain only strings");
}

// Each read writes the same list.json again, so path() gives the name that appears in the messages
// of every case.
class FileListTest : public ::testing::Test {
 protected:
  support::Result<AgentFileList> read(std::string_view content) {
    return records::read_file_list(folder.write("list.json", content));
  }
  std::string path() const { return (folder.path() / "list.json").string(); }
  TempDir folder;
};

TEST_F(FileListTest, AcceptedShapes) {
  // Order and repeats are kept as written; the reader does not remove duplicates.
  EXPECT_EQ(*read(R"(["b.rs", "a.rs", "b.rs"])"), (AgentFileList{{"b.rs", "a.rs", "b.rs"}, {}}));
  // Unknown keys are skipped, and a null prompt counts as none.
  EXPECT_EQ(*read(R"({"files": ["a"], "notes": {"x": 1}, "prompt": null})"),
            (AgentFileList{{"a"}, {}}));
  EXPECT_EQ(*read(R"({"prompt": "Do it", "files": []})"), (AgentFileList{{}, "Do it"}));
  // A repeated key is no error here and the last one wins, whereas the settings reader refuses
  // repeats.
  EXPECT_EQ(*read(R"({"files": ["a"], "files": ["b"]})"), (AgentFileList{{"b"}, {}}));
}

TEST_F(FileListTest, Failures) {
  std::string either =
      path() + " must be either a JSON array of paths or an object with a files array";
  // A non-string in a bare array gives a message of its own without a cause, hence the trailing
  // separator. For wrong shapes the general message comes first and the precise reason is the
  // cause. Broken syntax is a parse failure with its position, such as column 4 for the second
  // bracket of "[] []", and invalid UTF-8 is a read failure.
  const std::pair<std::string_view, std::string> cases[] = {
      {R"(["a", 1])", "file list arrays must contain only strings / "},
      {R"({"prompt": "p"})", either + " / missing field `files`"},
      {R"({"files": "a"})", either + " / invalid type: string \"a\", expected a sequence"},
      {R"({"files": [1]})", either + " / invalid type: integer `1`, expected a string"},
      {R"({"files": [], "prompt": 3})", either + " / invalid type: integer `3`, expected a string"},
      {R"("src/a.rs")",
       either + " / invalid type: string \"src/a.rs\", expected struct AgentFileList"},
      {"null", either + " / invalid type: null, expected struct AgentFileList"},
      {"", "Failed to parse " + path() + " / EOF while parsing a value at line 1 column 0"},
      {"[] []", "Failed to parse " + path() + " / trailing characters at line 1 column 4"},
      {"[\"\xff\"]", "Failed to read " + path() + " / stream did not contain valid UTF-8"},
  };
  for (const auto& [content, expected] : cases) {
    support::Result<AgentFileList> list = read(content);
    ASSERT_FALSE(list) << content;
    EXPECT_EQ(describe(list.error()), expected) << content;
  }
  support::Result<AgentFileList> missing = records::read_file_list(folder.path() / "missing.json");
  ASSERT_FALSE(missing);
  // Just the message is compared here, not the system's reason behind it.
  EXPECT_EQ(missing.error().message(),
            "Failed to read " + (folder.path() / "missing.json").string());
}

TEST(AgentSkill, WritesTheFixedText) {
  TempDir root;
  // A file already in place is replaced as a whole; the comparison below would show any rest of
  // it.
  root.write(".prcl/SKILL.md", "something else, and longer than the skill text would be? no");
  support::Result<std::filesystem::path> written = records::write_agent_skill(root.path());
  ASSERT_TRUE(written) << describe(written.error());
  EXPECT_EQ(*written, root.path() / ".prcl" / "SKILL.md");
  std::string text = testing_support::read_file(*written);
  EXPECT_EQ(text, records::agent_skill_text());
  // Together with the final line feed this fixes the text at 35 complete lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 35);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // Searching backwards from position 0 can match at the start alone, so this tests a prefix.
  EXPECT_EQ(text.rfind("# Parcelon File List Skill\n\nWhen a user", 0), 0u);
  EXPECT_NE(
      text.find("\n```bash\nparcelon-fast pack <project-root> --file-list <path-to-json>\n```\n"),
      std::string::npos);
  // The two examples are valid file lists.
  std::size_t object_at = text.find("```json\n") + 8;
  std::size_t array_at = text.find("```json\n", object_at) + 8;
  for (std::size_t at : {object_at, array_at}) {
    std::string body = text.substr(at, text.find("```", at) - at);
    EXPECT_TRUE(records::file_list_from_value(nlohmann::json::parse(body))) << body;
  }
}

TEST(AgentSkill, RefusesAFileOrLinkInPlaceOfTheFolder) {
  TempDir root;
  // An empty file occupies the folder's name, so the folder cannot be made.
  root.write(".prcl", "");
  support::Result<std::filesystem::path> written = records::write_agent_skill(root.path());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "Failed to create " + (root.path() / ".prcl").string());

  TempDir outside;
  // The file has to go before a real folder can take its name; the next refusal then concerns
  // SKILL.md alone.
  std::filesystem::remove(root.path() / ".prcl");
  std::filesystem::create_directory(root.path() / ".prcl");
  std::filesystem::path target = outside.write("SKILL.md", "kept");
  std::filesystem::create_symlink(target, root.path() / ".prcl" / "SKILL.md");
  written = records::write_agent_skill(root.path());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(),
            "Failed to write " + (root.path() / ".prcl" / "SKILL.md").string());
  // The write must not follow the link, so the file outside keeps its content.
  EXPECT_EQ(testing_support::read_file(target), "kept");
}

}  // namespace
