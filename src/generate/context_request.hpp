#pragma once

// What a generation works on and gives back: the request (the folder and its selected files), the
// generated block with its findings, and the files as loaded for the in-process formatter.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/entry_tokens.hpp"
#include "records/report_options.hpp"
#include "secrets/detection.hpp"
#include "support/text_arena.hpp"

namespace zarovadav2::generate {

// What to pack: the folder and its selected files, folder-relative with forward slashes, sorted
// ascending by bytes and unique.
struct ContextRequest {
  std::filesystem::path root;
  std::vector<std::string> paths;
  // The file system's own bytes of each path, where a name is not valid UTF-8 and its text in
  // `paths` is lossy; empty when every path is its own bytes.
  std::vector<std::string> file_names = {};
};

// A generated block before the prompt is wrapped around it, with the findings gathered on the way.
struct GeneratedContext {
  std::string text;
  std::vector<secrets::SecretFindingRow> findings;
  // What the layout learnt of the block's count (`count_block_tokens`); none when it has to be
  // counted whole.
  std::optional<BlockTokens> tokens = std::nullopt;
};

// The files of a request loaded for the in-process formatter. Every request path lands in exactly
// one of `files` and `binary_paths`.
struct CompatFile {
  std::string path;
  std::string_view content;  // held by the input's storage, or static text
  // The contents' size once escaped for the XML layout, measured by the thread that read them
  // while they were in its cache; none where they were not measured.
  std::optional<size_t> xml_escaped_size = std::nullopt;
};

struct CompatInput {
  // What `file_tokens` were counted for; none when the files were not counted.
  std::optional<records::TokenizerModel> counted_model;
  records::OutputFormat counted_format = records::OutputFormat::Xml;
  std::vector<CompatFile> files;
  // Beside `files` when they were counted: each entry's count uncompressed, made by the thread
  // that read the file; none where it was left to the layout.
  std::vector<std::optional<EntryTokens>> file_tokens;
  std::vector<std::string> binary_paths;
  std::vector<secrets::SecretFindingRow> findings;
  std::vector<support::TextArena> storage;
};

}  // namespace zarovadav2::generate
