// Build-time tool: packs the grammar table, the grammar files and the theme files into the one blob
// the core library embeds, and checks them on the way (a defect fails the build).
//
//   zarovadav2_highlight_pack <grammars.tsv> <grammar folder> <out blob> <theme.json>...
//
// Blob: the line "zarovadav2-highlight 1", then "grammars N" and N lines
// "name\tdisplay\tscope\textensions\toffset\tsize", then "themes M" and M lines
// "name\toffset\tsize", then one NUL byte; offsets count from the byte after the NUL.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct Entry {
  std::string header;  // the fields before offset and size
  std::string bytes;
};

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

int fail(const std::string& message) {
  std::cerr << "zarovadav2_highlight_pack: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5)
    return fail("usage: zarovadav2_highlight_pack <grammars.tsv> <folder> <out> <theme.json>...");
  std::string table;
  if (!read_file(argv[1], table))
    return fail(std::string("cannot read ") + argv[1]);
  std::vector<Entry> grammars;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty())
      continue;
    std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != 5)
      return fail("grammars.tsv: expected 5 fields in: " + line);
    Entry entry;
    std::string path = std::string(argv[2]) + "/" + fields[3];
    if (!read_file(path, entry.bytes))
      return fail("cannot read " + path);
    nlohmann::json grammar = nlohmann::json::parse(entry.bytes, nullptr, false);
    if (grammar.is_discarded() || !grammar.is_object())
      return fail(path + " is not a JSON object");
    if (!grammar.contains("scopeName") || grammar["scopeName"] != fields[2])
      return fail(path + ": scopeName differs from the table's " + fields[2]);
    entry.header = fields[0] + "\t" + fields[1] + "\t" + fields[2] + "\t" + fields[4];
    grammars.push_back(std::move(entry));
  }
  std::vector<Entry> themes;
  for (int i = 4; i < argc; ++i) {
    Entry entry;
    if (!read_file(argv[i], entry.bytes))
      return fail(std::string("cannot read ") + argv[i]);
    nlohmann::json theme = nlohmann::json::parse(entry.bytes, nullptr, false);
    if (theme.is_discarded() || !theme.contains("name") || !theme["name"].is_string() ||
        !theme.contains("settings") || !theme["settings"].is_array())
      return fail(std::string(argv[i]) + " is not a theme with a name and settings");
    entry.header = theme["name"].get<std::string>();
    themes.push_back(std::move(entry));
  }
  std::string header = "zarovadav2-highlight 1\n";
  std::string data;
  auto add = [&](const std::vector<Entry>& entries, const char* kind) {
    header += std::string(kind) + " " + std::to_string(entries.size()) + "\n";
    for (const Entry& entry : entries) {
      header += entry.header + "\t" + std::to_string(data.size()) + "\t" +
                std::to_string(entry.bytes.size()) + "\n";
      data += entry.bytes;
    }
  };
  add(grammars, "grammars");
  add(themes, "themes");
  std::ofstream out(argv[3], std::ios::binary);
  out << header << '\0' << data;
  if (!out)
    return fail(std::string("cannot write ") + argv[3]);
  return 0;
}
