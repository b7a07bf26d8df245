#include "generate/compat_loader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "condensa/walk.hpp"
#include "generate/compat_entry.hpp"
#include "generate/entry_tokens.hpp"
#include "secrets/redaction.hpp"
#include "secrets/scan_parts.hpp"
#include "support/escape.hpp"
#include "support/file_descriptor.hpp"
#include "support/folder_file.hpp"
#include "support/parallel_for.hpp"
#include "support/text_arena.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::generate {
namespace {

enum class FileRead { Text, Binary, Unreadable };

// A text longer than this is scanned in parts after every file is read, so that a few large
// files keep every core busy; shorter ones are scanned by the thread that read them.
constexpr size_t kScannedWhole = size_t{768} << 10;

// A text no longer than this is counted by the thread that read it, while it is in that core's
// cache; a longer one is counted in the block, on several threads.
constexpr size_t kCountedAtRead = kScannedWhole;

// A file larger than this is read after the window's smaller ones, in parts on every thread, so
// that a few large files do not keep the other threads waiting. (Texts this large are scanned in
// parts too.)
constexpr size_t kReadInPartsAbove = kScannedWhole;
constexpr size_t kReadPartBytes = size_t{1} << 20;
// Each pending file holds a descriptor open: past this many (a whole folder read at once may hold
// thousands of large files), large files are read whole as they come.
constexpr size_t kMostPendingFiles = 256;

// A large file between its first bytes and the rest: its block (in the arena of the thread that
// opened it) holds the first `used` bytes, and room for one byte past the size it reported.
struct PendingRead {
  support::FileDescriptor fd;
  char* block = nullptr;
  size_t used = 0;
  size_t expected = 0;
  size_t capacity = 0;
  unsigned worker = 0;
};

// One request file as a worker left it. Small: a folder may hold a million files, each with one
// of these beside its name and its entry in the input while the input is put together.
struct LoadedFile {
  FileRead read = FileRead::Unreadable;
  bool scan_in_parts = false;
  std::string_view text;
  std::optional<size_t> xml_escaped_size;  // see CompatFile
  // A large file's rest, still to read.
  std::unique_ptr<PendingRead> pending;
  // Its findings, where it has any (most files have none).
  std::unique_ptr<std::vector<secrets::SecretFindingRow>> findings;

  void set_findings(std::vector<secrets::SecretFindingRow> rows) {
    findings = rows.empty()
                   ? nullptr
                   : std::make_unique<std::vector<secrets::SecretFindingRow>>(std::move(rows));
  }
};

// How the reading threads count the entries: with `encoder`, as the layout writes them in
// `format`; no counting without an encoder.
struct EntryCounting {
  const condensa::TokenEncoder* encoder = nullptr;
  records::OutputFormat format = records::OutputFormat::Xml;
  // Whether each entry's escaped size is measured as it is read: only the XML layout of
  // uncompressed text uses it.
  bool measures_escaped_size = false;
};

// A part of a large text for the secret scan.
struct PartOfFile {
  size_t file = 0;
  size_t start = 0;
  size_t end = 0;
  // Once scanned: the part's text (redacted when asked) is the `length` bytes at its start, or
  // `grown` where its redaction came out longer than the part.
  size_t length = 0;
  bool changed = false;
  std::optional<std::string> grown = std::nullopt;
};

bool has_nul(const char* bytes, size_t size) {
  return std::memchr(bytes, '\0', size) != nullptr;
}

// Fills `buffer` from `fd` until the end of the file or until `used` reaches `capacity`.
bool read_into(int fd, char* buffer, size_t capacity, size_t& used) {
  while (used < capacity) {
    ssize_t got = ::read(fd, buffer + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      break;
    used += static_cast<size_t>(got);
  }
  return true;
}

// The rest of a file that outgrew the size it reported, after the `used` bytes already in hand.
bool read_grown_rest(int fd, std::string& whole) {
  size_t used = whole.size();
  while (true) {
    whole.resize(std::max<size_t>(used * 2, 64 * 1024));
    if (!read_into(fd, whole.data(), whole.size(), used))
      return false;
    if (used < whole.size())
      break;
  }
  whole.resize(used);
  return true;
}

// Reads the file whole unless its leading bytes already mark it binary, so a large disk image
// or a sparse file is never read beyond them. A file too large to hold in memory is unreadable.
// A large file is left open in `pending` (when given), its first bytes read, for
// `finish_pending_reads`.
FileRead read_request_file(const support::FolderFileOpener& opener,
                           const std::filesystem::path& path, support::TextArena& arena,
                           std::string_view& text, std::unique_ptr<PendingRead>* pending) {
  uint64_t opened_size = 0;
  support::FileDescriptor closer = opener.open(path, &opened_size);
  if (!closer.is_open())
    return FileRead::Unreadable;
  const int fd = closer.get();
  char sniff[condensa::kBinarySniffLength];
  size_t used = 0;
  if (!read_into(fd, sniff, sizeof sniff, used))
    return FileRead::Unreadable;
  if (has_nul(sniff, used))
    return FileRead::Binary;
  // The size the opener saw: a file that changed since is read to its end all the same.
  size_t expected = used;
  if (used == sizeof sniff && opened_size > used)
    expected = static_cast<size_t>(opened_size);
  // One byte past the reported size lets the read that sees the end fit without growing.
  const size_t capacity = used == sizeof sniff ? expected + 1 : used;
  char* block = arena.allocate(capacity);
  std::memcpy(block, sniff, used);
  const bool more = used == sizeof sniff;
  if (more && pending != nullptr && expected > kReadInPartsAbove) {
    *pending = std::make_unique<PendingRead>(
        PendingRead{std::move(closer), block, used, expected, capacity, 0});
    text = std::string_view(block, used);
    return FileRead::Text;
  }
  if (more && !read_into(fd, block, capacity, used)) {
    arena.shrink_newest(block, 0);
    return FileRead::Unreadable;
  }
  if (used == capacity && used == expected + 1) {
    std::string whole(block, used);
    arena.shrink_newest(block, 0);
    if (!read_grown_rest(fd, whole))
      return FileRead::Unreadable;
    text = arena.copy(whole);
    return FileRead::Text;
  }
  arena.shrink_newest(block, used);
  text = std::string_view(block, used);
  return FileRead::Text;
}

// The newest text in `arena` replaced by `changed` when they differ.
std::string_view replace_newest(support::TextArena& arena, std::string_view current,
                                std::string_view changed) {
  if (changed == current)
    return current;
  arena.shrink_newest(current.data(), 0);
  return arena.copy(changed);
}

// `tokens`: where the file's entry's count goes, when the entries are counted. A large file is
// left pending when `may_defer`, its rest to read, check and scan in parts (see
// `finish_pending_reads`).
LoadedFile load_one(const support::FolderFileOpener& opener, const std::filesystem::path& path,
                    const std::string& rel, const secrets::SecretDetector* detector, bool redact,
                    const EntryCounting& counting, std::optional<EntryTokens>* tokens,
                    support::TextArena& arena, unsigned worker, bool may_defer,
                    secrets::RedactionBuffers& buffers) {
  LoadedFile loaded;
  try {
    loaded.read =
        read_request_file(opener, path, arena, loaded.text, may_defer ? &loaded.pending : nullptr);
    if (loaded.read != FileRead::Text)
      return loaded;
    if (loaded.pending) {
      loaded.pending->worker = worker;
      loaded.scan_in_parts = detector != nullptr;
      return loaded;
    }
    if (!support::is_valid_utf8(loaded.text))
      loaded.text = replace_newest(arena, loaded.text, support::to_utf8_lossy(loaded.text));
    if (detector && loaded.text.size() > kScannedWhole) {
      loaded.scan_in_parts = true;
    } else if (detector && redact) {
      std::vector<secrets::SecretFindingRow> rows;
      loaded.text = replace_newest(
          arena, loaded.text,
          secrets::find_and_redact_secrets(*detector, loaded.text, rel, rows, buffers));
      loaded.set_findings(std::move(rows));
    } else if (detector) {
      loaded.set_findings(secrets::find_secret_rows(*detector, loaded.text, rel));
    }
    if (tokens && counting.encoder && !loaded.scan_in_parts &&
        loaded.text.size() <= kCountedAtRead) {
      *tokens = count_entry_tokens(*counting.encoder, entry_frame(rel, counting.format),
                                   loaded.text, counting.format);
    }
    // The layout needs each entry's size before it writes any: measured here, the text is not
    // read from memory once more for it.
    if (counting.measures_escaped_size && !loaded.scan_in_parts)
      loaded.xml_escaped_size = support::escaped_xml_text_size(loaded.text);
  } catch (const std::bad_alloc&) {
    loaded = LoadedFile{};
  }
  return loaded;
}

// The file's text from its parts, each already at its own start (`PartOfFile::length` bytes) or,
// where its redaction came out longer than the part (no pass does that today), in
// `PartOfFile::grown`.
std::string_view join_redacted_parts(std::string_view text, std::span<const PartOfFile> parts,
                                     support::TextArena& arena) {
  bool changed = false;
  bool grew = false;
  for (const PartOfFile& part : parts) {
    changed = changed || part.changed;
    grew = grew || part.grown.has_value();
  }
  if (!changed)
    return text;
  char* base = const_cast<char*>(text.data());
  auto part_text = [&](size_t i) -> std::string_view {
    if (parts[i].grown)
      return *parts[i].grown;
    return std::string_view(base + parts[i].start, parts[i].length);
  };
  if (grew) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
      joined += part_text(i);
    return arena.copy(joined);
  }
  // Each part moves to or before its own start, so no part is written over before it is moved.
  size_t used = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view piece = part_text(i);
    if (base + used != piece.data())
      std::memmove(base + used, piece.data(), piece.size());
    used += piece.size();
  }
  return std::string_view(base, used);
}

// Scans one part of `text`, redacting it in the thread's `buffers`. The redacted part goes over
// the part's own bytes at once (no other part reads them), so that a file's redacted copy is
// never held whole beside it.
secrets::ScannedPart scan_part(const secrets::SecretDetector& detector, std::string_view text,
                               std::string_view path, bool redact, PartOfFile& part,
                               secrets::RedactionBuffers& buffers) {
  secrets::ScannedPart result = secrets::scan_text_part(
      detector, text.substr(part.start, part.end - part.start), path, redact, buffers);
  part.length = part.end - part.start;
  if (result.redacted) {
    part.changed = true;
    if (result.redacted->size() <= part.length) {
      std::memcpy(const_cast<char*>(text.data()) + part.start, result.redacted->data(),
                  result.redacted->size());
      part.length = result.redacted->size();
    } else {
      part.grown = std::string(*result.redacted);
    }
    result.redacted.reset();
  }
  return result;
}

// Scans the texts marked for it in parts spread over every core, then sets each one's findings
// and redacted text as one scan of the whole text would. `paths[first_path + i]` is the path of
// `loaded[i]`.
template <typename Run>
void scan_large_texts(std::vector<LoadedFile>& loaded, const std::vector<std::string>& paths,
                      size_t first_path, const secrets::SecretDetector& detector, bool redact,
                      support::TextArena& arena, const Run& run,
                      std::vector<secrets::RedactionBuffers>& buffers) {
  std::vector<PartOfFile> parts;
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (!loaded[i].scan_in_parts)
      continue;
    size_t start = 0;
    for (size_t cut : secrets::secret_scan_cuts(loaded[i].text, secrets::kSecretScanPartBytes)) {
      parts.push_back({i, start, cut});
      start = cut;
    }
    parts.push_back({i, start, loaded[i].text.size()});
  }
  if (parts.empty())
    return;
  std::vector<secrets::ScannedPart> scanned(parts.size());
  std::vector<char> done(parts.size(), 0);
  run(parts.size(), [&](size_t index, unsigned worker) {
    PartOfFile& part = parts[index];
    try {
      scanned[index] = scan_part(detector, loaded[part.file].text, paths[first_path + part.file],
                                 redact, part, buffers[worker]);
      done[index] = 1;
    } catch (const std::bad_alloc&) {
    }
  });
  for (size_t first = 0; first < parts.size();) {
    size_t last = first;
    while (last < parts.size() && parts[last].file == parts[first].file)
      ++last;
    LoadedFile& file = loaded[parts[first].file];
    // A part that could not be scanned would leave its secrets in clear: as for a whole file
    // that cannot be held, the file becomes unreadable.
    if (std::find(done.begin() + first, done.begin() + last, 0) != done.begin() + last) {
      file = LoadedFile{};
      first = last;
      continue;
    }
    std::vector<secrets::ScannedPart> own_scans(std::make_move_iterator(scanned.begin() + first),
                                                std::make_move_iterator(scanned.begin() + last));
    file.set_findings(secrets::merge_part_rows(own_scans));
    if (redact) {
      file.text = join_redacted_parts(
          file.text, std::span<const PartOfFile>(parts).subspan(first, last - first), arena);
    }
    first = last;
  }
}

// One part of a pending file's rest: bytes `from` to `to` of `loaded[file]`'s block.
struct ReadPart {
  size_t file = 0;
  size_t from = 0;
  size_t to = 0;
};

// The parts of every pending file's bytes from `from(pending)` to `to(pending)`, in file order.
template <typename From, typename To>
std::vector<ReadPart> parts_of_pending(const std::vector<LoadedFile>& loaded, From from, To to) {
  std::vector<ReadPart> parts;
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (!loaded[i].pending)
      continue;
    const size_t end = to(*loaded[i].pending);
    for (size_t at = from(*loaded[i].pending); at < end; at += kReadPartBytes)
      parts.push_back({i, at, std::min(end, at + kReadPartBytes)});
  }
  return parts;
}

// Fills a part with positioned reads; false when it came short (the file shrank, or a read failed).
bool read_part(const PendingRead& pending, const ReadPart& part) {
  size_t done = part.from;
  while (done < part.to) {
    const ssize_t got =
        ::pread(pending.fd.get(), pending.block + done, part.to - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The first code point's start at or after `at`, a continuation byte or three on: where a part of
// a text can be checked from.
size_t code_point_start(std::string_view text, size_t at) {
  for (int step = 0; step < 3 && at < text.size() && (text[at] & 0xC0) == 0x80; ++step)
    ++at;
  return at;
}

// Ends a pending read as a plain read of the whole file would: the rest after its parts (the end,
// or what the file grew by), or, when a part came short, the plain read from where the parts
// began. Returns the file's text, or nothing when it is unreadable.
std::optional<std::string_view> end_pending_read(PendingRead& pending, bool parts_whole,
                                                 support::TextArena& arena) {
  const int fd = pending.fd.get();
  if (parts_whole && ::lseek(fd, static_cast<off_t>(pending.expected), SEEK_SET) ==
                         static_cast<off_t>(pending.expected))
    pending.used = pending.expected;
  if (!read_into(fd, pending.block, pending.capacity, pending.used))
    return std::nullopt;
  if (pending.used == pending.capacity) {
    std::string whole(pending.block, pending.used);
    if (!read_grown_rest(fd, whole))
      return std::nullopt;
    return arena.copy(whole);
  }
  return std::string_view(pending.block, pending.used);
}

// Reads the rest of every pending file in parts on the reading threads (`run`, as in
// `read_files`), ends each read, and checks each text for UTF-8 in parts too, a text that is not
// made valid as a whole read's would be. A file that cannot be read or held becomes unreadable.
template <typename Run>
void finish_pending_reads(std::vector<LoadedFile>& loaded, const Run& run,
                          std::vector<support::TextArena>& storage) {
  std::vector<ReadPart> reads = parts_of_pending(
      loaded, [](const PendingRead& p) { return p.used; },
      [](const PendingRead& p) { return p.expected; });
  std::vector<char> whole(reads.size(), 0);
  run(reads.size(), [&](size_t k, unsigned) {
    whole[k] = read_part(*loaded[reads[k].file].pending, reads[k]) ? 1 : 0;
  });
  for (size_t first = 0, i = 0; i < loaded.size(); ++i) {
    if (!loaded[i].pending)
      continue;
    size_t last = first;
    while (last < reads.size() && reads[last].file == i)
      ++last;
    const bool parts_whole =
        std::find(whole.begin() + first, whole.begin() + last, 0) == whole.begin() + last;
    first = last;
    PendingRead& pending = *loaded[i].pending;
    try {
      std::optional<std::string_view> text =
          end_pending_read(pending, parts_whole, storage[pending.worker]);
      if (text) {
        loaded[i].text = *text;
        pending.used = text->size();
        continue;
      }
    } catch (const std::bad_alloc&) {
    }
    loaded[i] = LoadedFile{};
  }
  std::vector<ReadPart> checks = parts_of_pending(
      loaded, [](const PendingRead&) { return size_t{0}; },
      [](const PendingRead& p) { return p.used; });
  std::vector<char> valid(checks.size(), 0);
  run(checks.size(), [&](size_t k, unsigned) {
    const std::string_view text = loaded[checks[k].file].text;
    const size_t from = checks[k].from == 0 ? 0 : code_point_start(text, checks[k].from);
    const size_t to = code_point_start(text, checks[k].to);
    valid[k] = support::is_valid_utf8(text.substr(from, to - from)) ? 1 : 0;
  });
  for (size_t k = 0; k < checks.size(); ++k) {
    LoadedFile& file = loaded[checks[k].file];
    if (!file.pending)
      continue;
    const unsigned worker = file.pending->worker;
    if (!valid[k]) {
      try {
        file.text = storage[worker].copy(support::to_utf8_lossy(file.text));
      } catch (const std::bad_alloc&) {
        file = LoadedFile{};
        continue;
      }
    }
    // The file's other parts are checked for nothing more.
    if (k + 1 == checks.size() || checks[k + 1].file != checks[k].file || !valid[k])
      file.pending.reset();
  }
}

// What reading one request's files needs, window after window.
struct RequestReading {
  RequestReading(const ContextRequest& request, const records::ReportOptions& options,
                 bool count_entries)
      : request(request), redact(options.redact_secrets), opener(request.root) {
    if (options.security_check || options.redact_secrets)
      detector = secrets::load_secret_pattern_config(request.root);
    // With a budget, the entries are counted as read: the uncompressed layout is the first one
    // tried, and its count is needed before the next. Without one the block is counted as it is
    // laid out, unless the caller asks.
    if (options.max_tokens || count_entries)
      counting.encoder = entry_encoder(options.model);
    counting.format = options.format;
    counting.measures_escaped_size = options.format == records::OutputFormat::Xml &&
                                     options.compression == records::CompressionLevel::None;
    model = options.model;
  }

  const ContextRequest& request;
  bool redact;
  std::optional<secrets::SecretDetector> detector;
  support::FolderFileOpener opener;
  EntryCounting counting;
  records::TokenizerModel model;
};

support::Result<void> check_loaded_format(const records::ReportOptions& options) {
  if (options.format != records::OutputFormat::Markdown &&
      options.format != records::OutputFormat::Xml) {
    return support::Error(
        "Internal compat mode only supports XML <file> and Markdown output right now.");
  }
  return {};
}

// Reads the request's files from `first` on into `input`, up to `last` or, once the texts read
// reach `byte_budget`, fewer: returns one past the last file taken. `run(count, each)` calls
// `each(index, worker)` for every index below `count` on the reading threads. Each worker fills
// its own arena of `storage` and reuses its own redaction `buffers` (one of each for every
// worker), and the results keep the request's order.
template <typename Run>
size_t read_files(const RequestReading& reading, size_t first, size_t last, size_t byte_budget,
                  const Run& run, std::vector<support::TextArena>& storage,
                  std::vector<secrets::RedactionBuffers>& buffers, CompatInput& input) {
  const ContextRequest& request = reading.request;
  const secrets::SecretDetector* scanner = reading.detector ? &*reading.detector : nullptr;
  const EntryCounting& counting = reading.counting;
  size_t count = last - first;
  std::vector<LoadedFile> loaded(count);
  if (counting.encoder) {
    input.counted_model = reading.model;
    input.counted_format = counting.format;
  }
  // Each file's entry's count, when they are counted.
  std::vector<std::optional<EntryTokens>> tokens(counting.encoder ? count : 0);
  // The files are handed out in order, so every file before the first one skipped was read;
  // those read after it (a few, started before the budget was met) are dropped with it. The first
  // is never skipped, so that every call takes a file.
  std::atomic<size_t> bytes_read{0};
  std::atomic<size_t> first_skipped{count};
  std::atomic<size_t> pending_files{0};
  run(count, [&](size_t index, unsigned worker) {
    if (index > 0 && bytes_read.load(std::memory_order_relaxed) >= byte_budget) {
      size_t skipped = first_skipped.load(std::memory_order_relaxed);
      while (index < skipped && !first_skipped.compare_exchange_weak(skipped, index)) {
      }
      return;
    }
    const std::string& rel = request.paths[first + index];
    const std::string& name = request.file_names.empty() ? rel : request.file_names[first + index];
    const bool may_defer = pending_files.load(std::memory_order_relaxed) < kMostPendingFiles;
    loaded[index] = load_one(reading.opener, request.root / name, rel, scanner, reading.redact,
                             counting, counting.encoder ? &tokens[index] : nullptr, storage[worker],
                             worker, may_defer, buffers[worker]);
    const LoadedFile& file = loaded[index];
    if (file.pending)
      pending_files.fetch_add(1, std::memory_order_relaxed);
    bytes_read.fetch_add(file.pending ? file.pending->expected : file.text.size(),
                         std::memory_order_relaxed);
  });
  count = first_skipped.load();
  loaded.resize(count);
  finish_pending_reads(loaded, run, storage);
  if (scanner) {
    try {
      scan_large_texts(loaded, request.paths, first, *scanner, reading.redact, storage.front(), run,
                       buffers);
    } catch (const std::bad_alloc&) {
      // As for a whole file that cannot be held: the files being scanned become unreadable.
      for (LoadedFile& file : loaded) {
        if (file.scan_in_parts)
          file = LoadedFile{};
      }
    }
  }

  input.files.reserve(count);
  if (input.counted_model)
    input.file_tokens.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    LoadedFile& file = loaded[i];
    const std::string& path = request.paths[first + i];
    switch (file.read) {
      case FileRead::Unreadable:
        input.files.push_back({path, kReadErrorPlaceholder});
        if (input.counted_model)
          input.file_tokens.emplace_back();
        break;
      case FileRead::Binary:
        input.binary_paths.push_back(path);
        break;
      case FileRead::Text:
        input.files.push_back({path, file.text, file.xml_escaped_size});
        if (input.counted_model)
          input.file_tokens.push_back(tokens[i]);
        if (file.findings) {
          for (auto& row : *file.findings)
            input.findings.push_back(std::move(row));
        }
        break;
    }
  }
  return first + count;
}

// A window holds at least and at most this many files (unless its text ends it first): enough
// for every thread's share to be large beside the round's start and end, and a small part of a
// large folder.
constexpr size_t kLeastFilesRead = 256;
constexpr size_t kMostFilesRead = 16384;

}  // namespace

support::Result<CompatInput> load_compat_files(const ContextRequest& request,
                                               const records::ReportOptions& options,
                                               bool count_entries) {
  auto format = check_loaded_format(options);
  if (!format.ok())
    return std::move(format).error();
  const RequestReading reading(request, options, count_entries);
  CompatInput input;
  // One thread per file up to the cores: a few large files are read side by side.
  const unsigned threads = support::worker_threads(request.paths.size(), 1);
  input.storage.resize(threads);
  // Each worker's redaction buffers, reused file after file and part after part; they go back to
  // the system when the files are loaded, before the block is written beside them.
  std::vector<secrets::RedactionBuffers> buffers(threads);
  auto run = [&](size_t count, const std::function<void(size_t, unsigned)>& each) {
    support::parallel_for_each_index(count, threads, "pack_file_read", each);
  };
  read_files(reading, 0, request.paths.size(), SIZE_MAX, run, input.storage, buffers, input);
  // No more texts go into the storage: the huge pages the texts end in are resident past them.
  for (const support::TextArena& arena : input.storage)
    arena.give_back_unused();
  return input;
}

struct CompatWindowReader::State {
  State(const ContextRequest& request, const records::ReportOptions& options,
        size_t window_text_bytes)
      : reading(request, options, false), window_text_bytes(window_text_bytes) {}

  RequestReading reading;
  size_t window_text_bytes;
  size_t next_file = 0;
  size_t text_bytes_read = 0;
  std::vector<support::TextArena> storage;
  std::vector<secrets::RedactionBuffers> buffers;
};

support::Result<CompatWindowReader> CompatWindowReader::open(const ContextRequest& request,
                                                             const records::ReportOptions& options,
                                                             size_t window_text_bytes) {
  auto format = check_loaded_format(options);
  if (!format.ok())
    return std::move(format).error();
  CompatWindowReader reader;
  reader.state_ = std::make_unique<State>(request, options, std::max<size_t>(window_text_bytes, 1));
  return reader;
}

CompatWindowReader::CompatWindowReader() = default;
CompatWindowReader::CompatWindowReader(CompatWindowReader&&) noexcept = default;
CompatWindowReader& CompatWindowReader::operator=(CompatWindowReader&&) noexcept = default;
CompatWindowReader::~CompatWindowReader() = default;

const std::vector<support::TextArena>& CompatWindowReader::storage() const {
  return state_->storage;
}

size_t CompatWindowReader::expected_text_bytes() const {
  const State& state = *state_;
  if (state.next_file == 0)
    return 0;
  const double per_file =
      static_cast<double>(state.text_bytes_read) / static_cast<double>(state.next_file);
  return static_cast<size_t>(per_file * static_cast<double>(state.reading.request.paths.size()));
}

std::optional<CompatInput> CompatWindowReader::next(support::WorkerPool& pool) {
  State& state = *state_;
  const size_t total = state.reading.request.paths.size();
  if (state.next_file >= total)
    return std::nullopt;
  for (support::TextArena& arena : state.storage)
    arena.reuse();
  while (state.storage.size() < pool.threads())
    state.storage.emplace_back(support::TextArena::SparePages::Kept);
  state.buffers.resize(pool.threads());
  // Twice as many files as held a window's text among the files read so far, the window ending
  // where its text reaches a window's worth (larger files than before end it sooner).
  const size_t first = state.next_file;
  size_t files = kLeastFilesRead;
  if (state.text_bytes_read > 0)
    files = 2 * state.window_text_bytes * first / state.text_bytes_read;
  files = std::clamp(files, kLeastFilesRead, kMostFilesRead);
  CompatInput input;
  auto run = [&](size_t count, const std::function<void(size_t, unsigned)>& each) {
    pool.for_each_index(count, each);
  };
  const size_t last = read_files(state.reading, first, std::min(total, first + files),
                                 state.window_text_bytes, run, state.storage, state.buffers, input);
  for (const CompatFile& file : input.files)
    state.text_bytes_read += file.content.size();
  state.next_file = last;
  // No window follows the last: the pages past its texts go back, as after a whole read.
  if (last == total) {
    for (const support::TextArena& arena : state.storage)
      arena.give_back_unused();
  }
  return input;
}

}  // namespace zarovadav2::generate
