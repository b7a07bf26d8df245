// The hand-written splitters against PCRE2 running the published split patterns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>
#include <unicode/uchar.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tokenizer/pretokenizer.hpp"

namespace condensa {
namespace {

const char* const kO200kPattern =
    R"([^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+(?:'(?:[sS]|[dD]|[mM]|[tT]|[lL][lL]|[vV][eE]|[rR][eE]))?|[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*(?:'(?:[sS]|[dD]|[mM]|[tT]|[lL][lL]|[vV][eE]|[rR][eE]))?|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+)";
const char* const kCl100kPattern =
    R"('(?:[sS]|[dD]|[mM]|[tT]|[lL][lL]|[vV][eE]|[rR][eE])|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s+$|\s*[\r\n]|\s+(?!\S)|\s)";

// The reference tokenizer runs the patterns with Rust's regular expressions, whose \s is the
// Unicode White_Space property. PCRE2's \s under UCP also holds U+180E, which White_Space lost in
// Unicode 6.3, so the oracle names the property.
std::string with_white_space_property(std::string pattern) {
  auto replace_all = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = pattern.find(from, at)) != std::string::npos; at += to.size())
      pattern.replace(at, from.size(), to);
  };
  replace_all(R"(\s)", R"(\p{White_Space})");
  replace_all(R"(\S)", R"(\P{White_Space})");
  return pattern;
}

class PatternSplitter {
 public:
  explicit PatternSplitter(const char* pattern) {
    const std::string translated = with_white_space_property(pattern);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.c_str()), translated.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (code_ != nullptr)
      data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~PatternSplitter() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  bool ok() const { return code_ != nullptr; }

  std::vector<std::string_view> split(std::string_view text) const {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), pos,
                                 0, data_, nullptr);
      if (rc < 0)
        break;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
      if (ovector[0] != pos || ovector[1] <= pos)
        break;  // a gap or an empty match: a mismatch
      pieces.push_back(text.substr(ovector[0], ovector[1] - ovector[0]));
      pos = ovector[1];
    }
    return pieces;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// PCRE2 here carries Unicode 14 tables; characters assigned later are left out of the corpus.
bool assigned_by_unicode_14(std::uint32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF)
    return false;
  if (u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED)
    return false;
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(cp), age);
  return age[0] < 14 || (age[0] == 14 && age[1] == 0);
}

// Characters that meet every branch of the patterns, weighted towards their boundaries.
const std::vector<std::uint32_t>& interesting_code_points() {
  static const std::vector<std::uint32_t> points = [] {
    std::vector<std::uint32_t> p;
    for (char c : std::string("aZ09 \t\r\n/'.,;:!?\"()[]{}<>\\|-_=+*&^%$#@~`sStTdDmMlLvVeErR"))
      p.push_back(static_cast<unsigned char>(c));
    for (std::uint32_t cp :
         {0x0Bu, 0x0Cu, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu, 0x205Fu,
          0x3000u, 0xFEFFu, 0x200Bu, 0x200Cu, 0x180Eu})
      p.push_back(cp);
    for (std::uint32_t cp : {0xE4u, 0xC4u, 0xDFu, 0x3C3u, 0x3A3u, 0x1C5u, 0x1C8u, 0x2B0u, 0x2B2u,
                             0x4E2Du, 0x3042u, 0x30A2u, 0xAC00u, 0x5D0u, 0x627u, 0x915u, 0xE01u})
      p.push_back(cp);  // letters: lower, upper, title, modifier, other
    for (std::uint32_t cp : {0x301u, 0x308u, 0x327u, 0x20DDu, 0x93Eu, 0x94Du, 0xE31u, 0x64Eu})
      p.push_back(cp);  // marks: non-spacing, enclosing, spacing
    for (std::uint32_t cp : {0x661u, 0xFF11u, 0xBDu, 0x216Bu, 0xB2u, 0x1D7D8u})
      p.push_back(cp);  // numbers of all three kinds
    for (std::uint32_t cp : {0x1F600u, 0x1F44Du, 0x1F3FDu, 0x200Du, 0xFE0Fu, 0x1F1E9u, 0x2764u,
                             0xE000u, 0x1D518u, 0x10437u, 0x0u, 0x1Fu, 0x7Fu})
      p.push_back(cp);
    return p;
  }();
  return points;
}

std::string random_interesting_text(std::mt19937& rng, std::size_t length) {
  const auto& points = interesting_code_points();
  std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
  std::uniform_int_distribution<int> run(1, 6);
  std::string text;
  while (text.size() < length) {
    const std::uint32_t cp = points[pick(rng)];
    for (int i = run(rng); i > 0; --i)
      append_utf8(text, cp);
  }
  return text;
}

std::string random_unicode_text(std::mt19937& rng, std::size_t characters) {
  std::uniform_int_distribution<std::uint32_t> plane0(0, 0xFFFF);
  std::uniform_int_distribution<std::uint32_t> any(0, 0x10FFFF);
  std::uniform_int_distribution<int> coin(0, 3);
  std::string text;
  for (std::size_t n = 0; n < characters;) {
    const std::uint32_t cp = coin(rng) == 0   ? any(rng)
                             : coin(rng) == 0 ? plane0(rng) % 0x80
                                              : plane0(rng);
    if (!assigned_by_unicode_14(cp))
      continue;
    append_utf8(text, cp);
    ++n;
  }
  return text;
}

std::vector<std::string> repository_texts() {
  std::vector<std::string> texts;
  for (const char* folder : {"engine", "tests", "scripts", "src"}) {
    const std::filesystem::path root = std::filesystem::path(PARCELON_SOURCE_DIR) / folder;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error || !it->is_regular_file())
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      texts.push_back(content.str());
    }
  }
  return texts;
}

std::string describe(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    out += buffer;
  }
  return out;
}

void expect_same_pieces(const PatternSplitter& oracle, PretokenizerKind kind, std::string_view text,
                        int& failures) {
  const auto expected = oracle.split(text);
  const auto actual = split_pieces(kind, text);
  if (expected == actual)
    return;
  if (++failures > 5)
    return;
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
    ++i;
  ADD_FAILURE() << "pieces differ at piece " << i
                << "\n pattern: " << (i < expected.size() ? describe(expected[i]) : "(end)")
                << "\n ours:    " << (i < actual.size() ? describe(actual[i]) : "(end)")
                << "\n after:   " << (i > 0 ? describe(expected[i - 1]) : "(start)");
}

struct Encoding {
  const char* name;
  const char* pattern;
  PretokenizerKind kind;
};

void PrintTo(const Encoding& encoding, std::ostream* out) {
  *out << encoding.name;
}

class SplitterAgainstPattern : public ::testing::TestWithParam<Encoding> {};

TEST_P(SplitterAgainstPattern, SamePiecesOnAGeneratedCorpus) {
  const PatternSplitter oracle(GetParam().pattern);
  ASSERT_TRUE(oracle.ok());
  const PretokenizerKind kind = GetParam().kind;
  std::mt19937 rng(20240611);
  int failures = 0;
  for (int i = 0; i < 20000; ++i)
    expect_same_pieces(oracle, kind, random_interesting_text(rng, 1 + i % 120), failures);
  for (int i = 0; i < 3000; ++i)
    expect_same_pieces(oracle, kind, random_unicode_text(rng, 1 + i % 200), failures);
  for (const std::string& text : repository_texts())
    expect_same_pieces(oracle, kind, text, failures);
  EXPECT_EQ(failures, 0);
}

TEST_P(SplitterAgainstPattern, SamePiecesOnLongRuns) {
  const PatternSplitter oracle(GetParam().pattern);
  ASSERT_TRUE(oracle.ok());
  int failures = 0;
  for (const std::string run :
       {"a", "A", " ", "\n", "\r\n", "1", ".", "\xCC\x81", "\xE4\xB8\xAD"}) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
      text += run;
    for (const std::string& around :
         {std::string(), std::string("x"), std::string(" "), std::string("\n"), std::string("Ab")})
      expect_same_pieces(oracle, GetParam().kind, around + text + around, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Source-like text built from the constructs cl100k's inline path decides: words of every
// length and case, contractions, digit runs, runs of spaces and line breaks, symbol runs before
// line breaks, and non-ASCII letters, digits and spaces right after each of them.
std::string random_source_like_text(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> parts = {
      "'s",           "'T",       "'re",      "'VE",      "'ll",          "'d",
      "'M",           "'x",       "'",        "\r\n",     "\r",           "\n",
      "\t",           "\x0B",     ";\n",      "});\r\n",  "->",           "::",
      "/*",           "*/",       "#",        "\xC3\xA9", "\xE4\xB8\xAD", "\xC2\xA0",
      "\xE2\x80\xA8", "\xD9\xA1", "\xCC\x81", "\xFF",     "\xC2\x85",     "\xEF\xBB\xBF"};
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> count(1, 20);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> part(0, parts.size() - 1);
  std::string text;
  while (text.size() < length) {
    const int n = count(rng);
    switch (kind(rng)) {
      case 0:
        for (int i = 0; i < n; ++i)
          text.push_back(static_cast<char>((byte(rng) % 2 ? 'a' : 'A') + byte(rng) % 26));
        break;
      case 1:
        for (int i = 0; i < 1 + n % 7; ++i)
          text.push_back(static_cast<char>('0' + byte(rng) % 10));
        break;
      case 2:
        text.append(static_cast<std::size_t>(n % 12 + 1), ' ');
        break;
      case 3:
        text += parts[part(rng)];
        break;
      case 4:
        text.push_back(static_cast<char>(byte(rng) % 0x80));
        break;
      default:
        text.append(static_cast<std::size_t>(n % 4 + 1), "!=(.,"[n % 5]);
        text.append(static_cast<std::size_t>(n % 3), n % 2 ? '\n' : '\r');
        break;
    }
  }
  return text;
}

std::vector<std::string_view> split_one_piece_at_a_time(PretokenizerKind kind,
                                                        std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = kind == PretokenizerKind::O200k
                                ? next_piece_o200k(bytes, pos, text.size())
                                : next_piece_cl100k(bytes, pos, text.size());
    pieces.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

TEST(Splitter, Cl100kInlinePathCutsLikeTheFullSplitter) {
  const PatternSplitter oracle(kCl100kPattern);
  ASSERT_TRUE(oracle.ok());
  std::mt19937 rng(20261216);
  int failures = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string text = random_source_like_text(rng, 1 + i % 300);
    // Every cut of the shorter texts ends it inside a word, a run or a contraction.
    for (std::size_t cut = i < 400 ? 1 : text.size(); cut <= text.size(); ++cut) {
      const std::string_view part(text.data(), cut);
      if (split_pieces(PretokenizerKind::Cl100k, part) !=
              split_one_piece_at_a_time(PretokenizerKind::Cl100k, part) &&
          ++failures <= 5)
        ADD_FAILURE() << "cut differently: " << describe(part);
    }
    if (text.find('\xFF') == std::string::npos)  // the pattern matcher wants valid UTF-8
      expect_same_pieces(oracle, PretokenizerKind::Cl100k, text, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Mostly ASCII source, so that blocks of 64 bytes split many pieces each and stop where a run
// crosses their end: words, digit runs of 1 to 7 (and longer), runs of spaces, tabs, CR and LF
// (some longer than a block), blank and indented lines, spaces before a line break, symbol runs
// with line breaks and slashes after them, lone symbols before words, words of capitals and small
// letters in every order, control bytes; once in a while a
// contraction, a non-ASCII letter, mark, digit or space (U+0085 among them, and U+FEFF, which is
// not one), or an invalid byte.
std::string random_ascii_source(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> rare = {
      "'s",       "'T",   "'re",      "'VE",          "'ll",         "'d",           "'M",
      "'x",       "'",    "\xC3\xA9", "\xE4\xB8\xAD", "\xC2\xA0",    "\xE2\x80\xA8", "\xD9\xA1",
      "\xCC\x81", "\xFF", "\xBF",     "\xC2\x85",     "\xEF\xBB\xBF"};
  static const std::vector<std::string> common = {
      "\n",       "\r\n",   "\n\n",      "\r", "\t",  "\t\t",  "\x0B",   "\f",  "  \n",
      "\n    \n", ";\n",    "});",       ".",  "_",   "::",    "->",     "/*",  "*/",
      "\x01",     "\x7F",   " (",        " _", "\t.", ",",     "#",      " .",  " \n ",
      "\"",       "\n\t\t", "=\r\n\r\n", "//", "\n/", ";\n//", "*/\n/*", "/\n/"};
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> count(1, 20);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text;
  while (text.size() < length) {
    const int n = count(rng);
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2:
        for (int i = 0; i < n; ++i)
          text.push_back(static_cast<char>((byte(rng) % 2 ? 'a' : 'A') + byte(rng) % 26));
        break;
      case 3:
        for (int i = 0; i < (n == 20 ? 9 + byte(rng) % 30 : 1 + n % 7); ++i)
          text.push_back(static_cast<char>('0' + byte(rng) % 10));
        break;
      case 4:
        text.append(static_cast<std::size_t>(n == 20 ? 60 + byte(rng) % 20 : n % 12 + 1),
                    " \t\n"[byte(rng) % 8 / 6]);
        break;
      case 5:
      case 6:
        text += common[static_cast<std::size_t>(byte(rng)) % common.size()];
        break;
      case 7:
        text.push_back(static_cast<char>(byte(rng) % 0x80));
        break;
      case 8:
        text.append(static_cast<std::size_t>(n % 4 + 1), "!=(.,"[n % 5]);
        text.append(static_cast<std::size_t>(n % 3), n % 2 ? '\n' : '\r');
        break;
      default:
        if (n == 1)
          text += rare[static_cast<std::size_t>(byte(rng)) % rare.size()];
        else
          text.push_back(' ');
        break;
    }
  }
  return text;
}

TEST_P(SplitterAgainstPattern, BlocksCutLikeTheFullSplitter) {
  const PatternSplitter oracle(GetParam().pattern);
  ASSERT_TRUE(oracle.ok());
  const PretokenizerKind kind = GetParam().kind;
  std::mt19937 rng(64);
  int failures = 0;
  auto check = [&](std::string_view part) {
    if (split_pieces(kind, part) != split_one_piece_at_a_time(kind, part) && ++failures <= 5)
      ADD_FAILURE() << "cut differently: " << describe(part);
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string text = random_ascii_source(rng, 64 + static_cast<std::size_t>(i) % 640);
    // For the first texts, every prefix ends the text inside every construct, and every suffix
    // puts the blocks' ends at other bytes.
    for (std::size_t cut = i < 300 ? 1 : text.size(); cut <= text.size(); ++cut) {
      check(std::string_view(text).substr(0, cut));
      if (i < 300)
        check(std::string_view(text).substr(cut - 1));
    }
    if (text.find_first_of("\xFF\xBF") == std::string::npos)  // the matcher wants valid UTF-8
      expect_same_pieces(oracle, kind, text, failures);
  }
  std::string long_text;
  while (long_text.size() < 200000)
    long_text += random_ascii_source(rng, 1000);
  check(long_text);
  EXPECT_EQ(failures, 0);
}

// The constructs whose cut depends on a byte before or after them, at every offset from a block
// start and after each kind of byte: a capital after a small letter, slashes among the line
// breaks after a symbol run and a symbol after them, a lone symbol or a space before a word,
// blanks before a line break, digit groups and contractions.
TEST_P(SplitterAgainstPattern, BlocksCutEachConstructAtEveryOffset) {
  const PatternSplitter oracle(GetParam().pattern);
  ASSERT_TRUE(oracle.ok());
  const PretokenizerKind kind = GetParam().kind;
  const char* const constructs[] = {
      "fooBarBAZQux",     "ABCdefGHIjKL", ";\n//x",        ";\r\n/\n/*y", "x /\n/z",
      "  \n\t//a",        "*/\n/**/\nq",  "(a((b (c",      "a'sB'T'll",   "1234567a89",
      "\t\tFoo  \n  Bar", "x;\n\n/\n",    "/\n/\n/\n/\nw", "_Ab_aB__AB"};
  int failures = 0;
  for (const char* construct : constructs) {
    for (const char* filler : {"a", "A", " ", "\n", ";", "/", "7"}) {
      for (std::size_t offset = 0; offset < 70; ++offset) {
        std::string text;
        for (std::size_t i = 0; i < offset; ++i)
          text += filler;
        text += construct;
        text += std::string(70, 'z');
        if (split_pieces(kind, text) != split_one_piece_at_a_time(kind, text) && ++failures <= 5)
          ADD_FAILURE() << "cut differently: " << describe(text);
        expect_same_pieces(oracle, kind, text, failures);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Splitter, InvalidBytesStandAloneAndEveryByteIsCovered) {
  const std::string text = "ab\xFF\xC3(\x80 \xED\xA0\x80x\xF4\x90\x80\x80 'S\xE2\x82";
  for (PretokenizerKind kind : {PretokenizerKind::O200k, PretokenizerKind::Cl100k}) {
    std::size_t covered = 0;
    for (std::string_view piece : split_pieces(kind, text)) {
      EXPECT_EQ(piece.data(), text.data() + covered);
      EXPECT_FALSE(piece.empty());
      covered += piece.size();
    }
    EXPECT_EQ(covered, text.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SplitterAgainstPattern,
    ::testing::Values(Encoding{"o200k", kO200kPattern, PretokenizerKind::O200k},
                      Encoding{"cl100k", kCl100kPattern, PretokenizerKind::Cl100k}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace condensa
