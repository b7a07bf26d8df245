/*
 * Checks that a text may be cut into parts, scanned part by part and merged without changing the
 * outcome. Texts are strung together from pieces by a seeded generator, secret_scan_cuts picks the
 * cuts, scan_text_part handles the stretches between them, and merge_part_rows joins their rows.
 * The result is compared with one scan_text_for_secrets call over the whole text. A separate test
 * checks the cuts themselves, since the comparison rests on no match running across one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "engine/security/fake_keys.hpp"
#include "secrets/detection.hpp"
#include "secrets/scan_parts.hpp"

namespace zarovadav2::secret_detection {
namespace {

using fake_keys::join;
using fake_keys::mixed;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Pieces of text that hold secrets of every shape, the ones whose matches run over line feeds
// (Bearer and assignments broken after the word, private key bodies with and without their END
// marker) among them, and ordinary lines on which a cut may fall.
std::vector<std::string> pieces() {
  // One line of a key body: 64 characters and a line feed. Key prefixes and BEGIN markers below
  // are joined at run time, so the source itself holds no whole key.
  const std::string body = mixed(64, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef0123456789+/") + "\n";
  return {
      "int x = 1;\n",
      "}\n",
      "call(a, b);\r\n",
      "\n",
      "  return value\n",
      "Authorization: Bearer\n" + mixed(30, "aZ.-_9") + "\n",
      "headers = {'Bearer'\n\n   " + mixed(24) + "'};\n",
      "Bearer \n" + mixed(25) + ";\n",
      "OPENAI_API_KEY =\n  '" + mixed(20) + "';\n",
      "GITHUB_TOKEN\n: " + mixed(16) + ";\n",
      "DEEPSEEK_API_KEY=\n\n" + mixed(14) + ";\n",
      "key = \"" + join("gh", "p_") + mixed(36) + "\";\n",
      "aws = " + join("AK", "IA") + "ABCDEFGHIJKLMNOP;\n",
      "x = " + join("sk-or", "-v1-") + mixed(40) + ";\n",
      "y = " + join("pp", "lx-") + mixed(22) + "; // " + join("tv", "ly-") + mixed(21) + ";\n",
      "password = \"" + mixed(22) + "\";\n",
      "token = CUSTOM-123456;\n",
      "ALLOWME1 " + join("gh", "p_") + mixed(30) + ";\n",
      "-----BEGIN RSA " + std::string("PRIVATE KEY-----\n") + body + body + "\n" + body +
          "-----END RSA PRIVATE KEY-----\n",
      "-----BEGIN " + std::string("PRIVATE KEY-----\n") + "Proc-Type: 4,ENCRYPTED\n" + body + body +
          "x = 2;\n",
      "pem = \"-----BEGIN " + std::string("PRIVATE KEY-----\\n") + mixed(40) +
          "\\n-----END PRIVATE KEY-----\";\n",
      "caf\xc3\xa9 Bearer\xc2\xa0" + mixed(22) + ";\n",
  };
}

std::string generated_text(unsigned seed, std::size_t count) {
  const std::vector<std::string> all = pieces();
  // The standard fixes the output of mt19937, and a plain remainder is used instead of a
  // distribution, so a seed picks the same pieces with any standard library.
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += all[random() % all.size()];
  return text;
}

struct WholeResult {
  std::string text;
  std::vector<secrets::SecretFindingRow> rows;
};

// Adding 0 and the text's size turns the cuts into part borders: cuts 40 and 90 in 120 bytes give
// 0-40, 40-90 and 90-120. With no cuts the whole text is one part.
WholeResult scanned_in_parts(const secrets::SecretDetector& detector, const std::string& text,
                             std::size_t part_bytes, bool redact) {
  std::vector<std::size_t> bounds = secrets::secret_scan_cuts(text, part_bytes);
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(text.size());
  std::vector<secrets::ScannedPart> parts;
  WholeResult result;
  // One pair of buffers for every part, as one thread of the loader uses them.
  secrets::RedactionBuffers buffers;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::string_view part =
        std::string_view(text).substr(bounds[i], bounds[i + 1] - bounds[i]);
    parts.push_back(secrets::scan_text_part(detector, part, "a.txt", redact, buffers));
    // When a part carries no redacted text, its own bytes are appended, so the joined text is
    // complete in both modes.
    result.text += parts.back().redacted ? *parts.back().redacted : part;
    // The redacted text has been copied by now, and the merge works without it.
    parts.back().redacted.reset();
  }
  // scan_text_part is given no position in the whole text, so the parts have to be handed over in
  // text order for the lines to come out right.
  result.rows = secrets::merge_part_rows(parts);
  return result;
}

class ScanParts : public ::testing::Test {
 protected:
  TempDir home;
  TempDir project;
  ScopedEnv home_env{"HOME", home.path().c_str()};
};

TEST_F(ScanParts, CutsFallAtLineStartsAfterLinesNoMatchRunsThrough) {
  const std::string text = generated_text(7, 400);
  const std::vector<std::size_t> cuts = secrets::secret_scan_cuts(text, 100);
  // Without enough cuts the loop below would check next to nothing.
  ASSERT_GT(cuts.size(), 20u);
  for (std::size_t cut : cuts) {
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, text.size());
    EXPECT_EQ(text[cut - 1], '\n');
    // The byte at cut - 1 is the line feed that ends the line, so the search for the one before it
    // starts at cut - 2. In "ab\ncd\n" with a cut at 6 it finds index 2, and the line is the two
    // bytes from 3. With none found, the line starts the text.
    const std::size_t start = text.rfind('\n', cut - 2);
    const std::string line = text.substr(start == std::string::npos ? 0 : start + 1,
                                         cut - 1 - (start == std::string::npos ? 0 : start + 1));
    // A line such as "Authorization: Bearer" or a key's BEGIN marker can open a match that goes on
    // below it, so no cut may follow it.
    EXPECT_EQ(line.find(':'), std::string::npos) << line;
    EXPECT_EQ(line.find("-----"), std::string::npos) << line;
  }
  EXPECT_TRUE(secrets::secret_scan_cuts("short\n", 100).empty());
  EXPECT_TRUE(secrets::secret_scan_cuts(std::string(1000, 'a'), 100).empty());  // one line: no cut
}

// Scanning and redacting part by part gives exactly what one call over the whole text gives:
// the same text byte for byte and the same rows in the same order, for cuts placed next to every
// kind of secret.
TEST_F(ScanParts, PartsGiveWhatTheWholeTextGives) {
  // The custom rule and the allow-list entry fit two of the pieces, so both settings take part in
  // the comparison.
  project.write(".prcl/secret_patterns.json",
                R"({"custom_patterns": ["CUSTOM-[0-9]{6}"], "allowlist_contains": ["ALLOWME1"]})");
  const secrets::SecretDetector detector = secrets::load_secret_pattern_config(project.path());
  // Shows that the pattern file was really loaded; otherwise both sides could agree without the
  // custom rule.
  ASSERT_EQ(detector.scanner.custom_rules().size(), 1u);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::string text = generated_text(seed, 300);
    for (const bool redact : {true, false}) {
      const auto [whole_text, whole_rows] =
          secrets::scan_text_for_secrets(detector, text, "a.txt", redact);
      // Two empty results would be equal too, so the whole scan must find plenty first.
      ASSERT_GT(whole_rows.size(), 50u);
      // The sizes run from one byte, which asks for very dense cuts, to 1000, which spans many
      // pieces.
      for (std::size_t part_bytes : {1, 40, 150, 1000}) {
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " redact " << redact << " part " << part_bytes);
        const WholeResult parts = scanned_in_parts(detector, text, part_bytes, redact);
        // The form with both ends stops at the shorter text, so a length difference can't make it
        // read past an end. It serves the failure message alone.
        const auto differ = std::mismatch(parts.text.begin(), parts.text.end(), whole_text.begin(),
                                          whole_text.end());
        EXPECT_TRUE(parts.text == whole_text)
            << "first difference at byte " << (differ.first - parts.text.begin());
        EXPECT_TRUE(parts.rows == whole_rows)
            << parts.rows.size() << " rows against " << whole_rows.size();
      }
    }
  }
}

}  // namespace
}  // namespace zarovadav2::secret_detection
