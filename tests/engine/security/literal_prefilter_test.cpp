#include "condensa/secrets.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "security/builtin_rules.hpp"
#include "security/literal_prefilter_paths.hpp"

namespace {

using condensa::AnchorHit;
using condensa::LiteralPrefilter;
using condensa::ScanPath;

std::vector<condensa::Anchor> sample_anchors() {
  std::vector<condensa::Anchor> anchors = {
      condensa::literal_anchor("token", true, 1),
      condensa::literal_anchor("AKIA", false, 2),
      condensa::literal_anchor("hf_", false, 4),
      condensa::literal_anchor("ab", false, 8),
  };
  condensa::Anchor with_class = condensa::literal_anchor("sk-", false, 16);
  condensa::append_byte_class(with_class, "A-Za-z0-9");
  anchors.push_back(with_class);
  // A class inside the first four bytes, and a case-blind word with a non-letter in it.
  condensa::Anchor early_class = condensa::literal_anchor("gh", false, 32);
  condensa::append_byte_class(early_class, "pousr");
  anchors.push_back(early_class);
  anchors.push_back(condensa::literal_anchor("k_live_", true, 64));
  // A class first: the anchor is a candidate at every byte of it.
  condensa::Anchor class_first;
  class_first.pattern_bits = 128;
  condensa::append_byte_class(class_first, "0-9xy");
  condensa::append_byte_class(class_first, "=");
  anchors.push_back(class_first);
  return anchors;
}

std::vector<AnchorHit> naive_hits(const std::vector<condensa::Anchor>& anchors,
                                  const std::string& text) {
  std::vector<AnchorHit> hits;
  for (std::size_t offset = 0; offset < text.size(); ++offset) {
    std::uint32_t bits = 0;
    for (const auto& anchor : anchors) {
      if (offset + anchor.positions.size() > text.size())
        continue;
      bool match = true;
      for (std::size_t j = 0; j < anchor.positions.size(); ++j)
        match = match && anchor.positions[j].contains(static_cast<unsigned char>(text[offset + j]));
      if (match)
        bits |= anchor.pattern_bits;
    }
    if (bits != 0)
      hits.push_back({offset, bits});
  }
  return hits;
}

TEST(LiteralPrefilter, FindsExactlyWhatANaiveSearchFinds) {
  const auto anchors = sample_anchors();
  const LiteralPrefilter prefilter(anchors);
  std::mt19937 random(7);
  const std::string pieces[] = {
      "token",  "ToKeN", "AKIA",     "akia", "hf_", "ab",    "sk-Q", "sk->", "tok", "x",
      "\n",     "  ",    "\xC3\xA9", "a",    "k_",  "tOKEn", "AKIa", "ghp",  "ghx", "K_LIVE_",
      "k_l1ve", "GHP",   "[",        "{",    "@",   "`",     "7=",   "y=",   "Y=",  "="};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % std::size(pieces)];
    const auto found = prefilter.find_all(text);
    const auto expected = naive_hits(anchors, text);
    ASSERT_EQ(found.size(), expected.size()) << text;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].offset, expected[i].offset) << text;
      EXPECT_EQ(found[i].pattern_bits, expected[i].pattern_bits) << text;
    }
  }
}

TEST(LiteralPrefilter, HitsAtTheVeryEndAndAcrossBlockEdges) {
  const LiteralPrefilter prefilter(sample_anchors());
  for (std::size_t pad = 0; pad < 80; ++pad) {
    const std::string text = std::string(pad, '.') + "hf_";
    const auto hits = prefilter.find_all(text);
    ASSERT_EQ(hits.size(), 1u) << pad;
    EXPECT_EQ(hits[0].offset, pad);
  }
}

// Bytes that make hits and near misses frequent: the letters of the random anchors in both cases,
// the separators of real anchors, digits, a space and the bytes of one two-byte character.
constexpr std::string_view kTextBytes = "abkxABKX_-.09 \xC3\xA9";

// A random anchor of 1 to 9 positions: mostly single bytes or letters in either case, sometimes a
// class of several bytes (a range, bytes past ASCII).
condensa::Anchor random_anchor(std::mt19937& random, std::uint32_t bits) {
  const std::size_t length = random() % 3 == 0 ? 1 + random() % 3 : 1 + random() % 9;
  std::string literal;
  for (std::size_t j = 0; j < length; ++j)
    literal.push_back(kTextBytes[random() % kTextBytes.size()]);
  const bool any_case = random() % 2 == 0;
  const std::size_t class_at = random() % 4 == 0 ? random() % length : length;
  condensa::Anchor anchor = condensa::literal_anchor(literal.substr(0, class_at), any_case, bits);
  if (class_at == length)
    return anchor;
  const char* classes[] = {"a-k", "0-9AB", "_.\xA9", "\x80-\xFF", "xX-"};
  condensa::append_byte_class(anchor, classes[random() % std::size(classes)]);
  const condensa::Anchor rest =
      condensa::literal_anchor(literal.substr(class_at + 1), any_case, bits);
  anchor.positions.insert(anchor.positions.end(), rest.positions.begin(), rest.positions.end());
  return anchor;
}

// Up to 40 anchors, a few of them twice with other bits.
std::vector<condensa::Anchor> random_anchors(std::mt19937& random) {
  std::vector<condensa::Anchor> anchors;
  const std::size_t count = 1 + random() % 40;
  for (std::size_t i = 0; i < count; ++i) {
    const auto bits = std::uint32_t{1} << (random() % 32);
    if (!anchors.empty() && random() % 8 == 0) {
      anchors.push_back(anchors[random() % anchors.size()]);
      anchors.back().pattern_bits = bits;
    } else {
      anchors.push_back(random_anchor(random, bits));
    }
  }
  return anchors;
}

std::string random_text(std::mt19937& random, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(kTextBytes[random() % kTextBytes.size()]);
  return text;
}

std::vector<ScanPath> available_paths() {
  std::vector<ScanPath> paths;
  for (const ScanPath path : {ScanPath::Scalar, ScanPath::Avx2, ScanPath::Avx512}) {
    if (condensa::scan_path_available(path))
      paths.push_back(path);
  }
  return paths;
}

void expect_same_hits(const std::vector<AnchorHit>& found, const std::vector<AnchorHit>& expected,
                      const std::string& text, ScanPath path) {
  ASSERT_EQ(found.size(), expected.size()) << "path " << int(path) << " on " << text;
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_EQ(found[i].offset, expected[i].offset) << "path " << int(path) << " on " << text;
    ASSERT_EQ(found[i].pattern_bits, expected[i].pattern_bits)
        << "path " << int(path) << " at " << found[i].offset << " on " << text;
  }
}

// Every loop on every text length up to a few blocks of 64, so that each block edge and each
// end that cuts an anchor is met by each loop.
TEST(LiteralPrefilter, EveryLoopFindsWhatABruteForceSearchFinds) {
  const std::vector<ScanPath> paths = available_paths();
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    for (int set = 0; set < 25; ++set) {
      const std::vector<condensa::Anchor> anchors = random_anchors(random);
      const LiteralPrefilter prefilter(anchors);
      for (std::size_t length = 0; length <= 320; length += length < 100 ? 1 : 1 + random() % 23) {
        const std::string text = random_text(random, length);
        const std::vector<AnchorHit> expected = naive_hits(anchors, text);
        for (const ScanPath path : paths)
          expect_same_hits(condensa::find_all_on_path(prefilter, text, path), expected, text, path);
        expect_same_hits(prefilter.find_all(text), expected, text, paths.back());
      }
    }
  }
}

TEST(LiteralPrefilter, EveryLoopFindsTheBuiltInAnchorsAsABruteForceSearchDoes) {
  const std::vector<condensa::Anchor> anchors = condensa::builtin_rule_anchors();
  const LiteralPrefilter& prefilter = condensa::builtin_rule_prefilter();
  // Anchors, their beginnings and their neighbours in either case among code-like bytes.
  const std::string pieces[] = {"AKIA",
                                "AKI",
                                "secret",
                                "SeCrEt",
                                "ghp_",
                                "gho",
                                "ghx",
                                "github_pat_",
                                "PRIVATE KEY-----",
                                "PRIVATE KEY--",
                                "sk-a",
                                "sk-",
                                "pk_test_",
                                "K_LIVE_",
                                "AIza",
                                "xoxb",
                                "xox",
                                "eyJ",
                                "hf_",
                                "dop_v1_",
                                "SG.",
                                "SKab",
                                "SK0",
                                "apikey",
                                "API_KEY",
                                "Api-Key",
                                "token",
                                "TOK",
                                "password",
                                "mongodb",
                                "MySQL",
                                "cockroachdb",
                                "char",
                                " ",
                                "\n",
                                "_",
                                "(",
                                "0",
                                "\xC3\xA9"};
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t count = random() % 60;
    for (std::size_t i = 0; i < count; ++i)
      text += pieces[random() % std::size(pieces)];
    // Cut the last piece short at times, so that the text ends inside an anchor.
    if (!text.empty() && random() % 2 == 0)
      text.resize(text.size() - random() % std::min<std::size_t>(text.size(), 5));
    const std::vector<AnchorHit> expected = naive_hits(anchors, text);
    for (const ScanPath path : available_paths())
      expect_same_hits(condensa::find_all_on_path(prefilter, text, path), expected, text, path);
  }
}

// Every match of a built-in rule must lie on a line where the rule's anchors hit; otherwise the
// prefilter would hide findings.
TEST(BuiltinRuleAnchors, EveryRuleMatchHasItsAnchorOnTheLine) {
  const std::vector<std::string> lines = {
      std::string("AK") + "IAABCDEFGHIJKLMNOP",
      "x_Aws-SecretAccess_KEY = \"" + std::string(40, 'Q') + "\"",
      std::string("gh") + "p_" + std::string(36, 'a'),
      std::string("github") + "_pat_" + std::string(22, 'a') + "_" + std::string(59, 'b'),
      std::string("gh") + "r_" + std::string(40, 'z'),
      "-----BEGIN EC PRIVATE KEY-----",
      std::string("sk-") + "ant-" + std::string(45, 'x'),
      std::string("sk-") + "9" + std::string(40, '_'),
      std::string("pk") + "_live_" + std::string(24, '1'),
      std::string("AI") + "za" + std::string(35, '-'),
      "DEFAULTENDPOINTSPROTOCOL=https;ACCOUNTNAME=n;ACCOUNTKEY=" + std::string(44, '+'),
      std::string("xox") + "s-1234567890-1234567890-" + std::string(24, 'k'),
      std::string("ey") + "J." + "eyJ.",
      "CockroachDB://u@h",
      std::string("hf") + "_" + std::string(34, 'H'),
      std::string("dop") + "_v1_" + std::string(64, 'e'),
      std::string("SG") + "." + std::string(22, 'a') + "." + std::string(43, 'b'),
      std::string("(S") + "K" + std::string(32, 'f') + ")",
      "x_API-key : '" + std::string(20, 'k') + "'",
      "Secret\xE2\x80\x83= " + std::string(20, 's'),
      "PassWord=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
  };
  const auto& rules = condensa::builtin_rules();
  for (const std::string& line : lines) {
    std::uint32_t bits = 0;
    for (const AnchorHit& hit : condensa::builtin_rule_prefilter().find_all(line))
      bits |= hit.pattern_bits;
    int matched_rules = 0;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (!rules[i].pattern->get().matches_anywhere(line))
        continue;
      ++matched_rules;
      EXPECT_TRUE((bits >> i) & 1) << "rule " << i + 1 << " on " << line;
    }
    EXPECT_GT(matched_rules, 0) << line;
  }
}

TEST(LineWalk, NumbersEveryLineAndVisitsOnlyHitLines) {
  const std::string text = "a\r\nb hit\n\nc\nhit d";
  const std::vector<AnchorHit> hits = {{4, 1}, {12, 2}};
  std::vector<std::pair<std::uint32_t, std::string>> seen;
  condensa::for_each_line(text, hits, false, [&](const condensa::TextLine& line) {
    seen.emplace_back(line.number, std::string(line.text));
  });
  const std::vector<std::pair<std::uint32_t, std::string>> hit_lines = {{2, "b hit"}, {5, "hit d"}};
  EXPECT_EQ(seen, hit_lines);

  seen.clear();
  condensa::for_each_line(text, hits, true, [&](const condensa::TextLine& line) {
    seen.emplace_back(line.number, std::string(line.text));
  });
  const std::vector<std::pair<std::uint32_t, std::string>> all_lines = {
      {1, "a"}, {2, "b hit"}, {3, ""}, {4, "c"}, {5, "hit d"}};
  EXPECT_EQ(seen, all_lines);

  seen.clear();
  condensa::for_each_line("x\n\r", {}, true, [&](const condensa::TextLine& line) {
    seen.emplace_back(line.number, std::string(line.text));
  });
  const std::vector<std::pair<std::uint32_t, std::string>> bare_return = {{1, "x"}, {2, "\r"}};
  EXPECT_EQ(seen, bare_return);
}

}  // namespace
