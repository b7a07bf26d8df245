/*
 * Checks the scan of one text in memory: which rows it gives, in what order, and what the redacted
 * text looks like. Rows come from the engine's rules and then from the supplemental patterns; the
 * two differ in line filters and in how they treat the allow list, and several tests pin down that
 * difference. With redaction on, engine matches are masked first and the later passes work on that
 * text, while the rows must equal those of a scan without redaction. The last tests call
 * redact_secret_spans directly to show how overlapping matches are settled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/security/fake_keys.hpp"
#include "secrets/detection.hpp"
#include "secrets/redaction.hpp"

namespace {

using namespace zarovadav2::secrets;
using fake_keys::join;
using fake_keys::mixed;
using zarovadav2::secrets::mask_secret_value;

// Flattens a row to rule/source/line, such as "API Key/engine/1", so a failed comparison prints
// readably; severity and preview are left out.
std::vector<std::string> rules_of(const std::vector<SecretFindingRow>& rows) {
  std::vector<std::string> rules;
  for (const auto& row : rows)
    rules.push_back(row.rule + "/" + row.source + "/" + std::to_string(row.line));
  return rules;
}

// Runs without redaction and returns the rows alone; the path is fixed because it is merely copied
// into them.
std::vector<SecretFindingRow> scan(const SecretDetector& detector, const std::string& text) {
  return scan_text_for_secrets(detector, text, "src/a.txt", false).second;
}

TEST(SupplementalPatterns, ListAndShapes) {
  const auto& list = builtin_secret_patterns();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].name, "Access token");
  EXPECT_EQ(list[1].name, "Provider secret assignment");
  EXPECT_EQ(list[1].severity, "Critical");
  // The same address twice shows that the list is one shared object, not built anew for a caller.
  EXPECT_EQ(&builtin_secret_patterns(), &list);

  const SecretDetector detector;
  // Several cases come in pairs around a smallest length: 20 characters after Bearer match and 19
  // don't, and a provider assignment needs a value of 12. The upper-case TVLY- line shows that
  // this prefix is matched by case. The longer sk-or key adds an engine row to the supplemental
  // one.
  const struct {
    std::string line;
    std::vector<std::string> rules;
  } cases[] = {
      {"Authorization: Bearer " + mixed(20, "aZ.-_"), {"Access token/supplemental/1"}},
      {"Authorization: Bearer " + mixed(19), {}},
      {"x " + join("sk-or", "-v1-") + mixed(20), {"API key/supplemental/1"}},
      {"x " + join("sk-or", "-v1-") + mixed(40), {"API Key/engine/1", "API key/supplemental/1"}},
      {"x " + join("pp", "lx-") + mixed(20), {"API key/supplemental/1"}},
      {"x " + join("pp", "lx-") + mixed(19), {}},
      {"x " + join("tv", "ly-") + mixed(25), {"API key/supplemental/1"}},
      {"x TVLY-" + mixed(25), {}},
      {"DEEPSEEK_API_KEY = abcdefghijkl", {"Provider secret assignment/supplemental/1"}},
      {"DEEPSEEK_API_KEY = abcdefghijk", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rules_of(scan(detector, c.line)), c.rules) << c.line;
}

TEST(ScanText, EngineRowsFirstThenSupplementalWithTheirPreviews) {
  const SecretDetector detector;
  const std::string openai = join("sk-", "") + "Q" + mixed(40);
  const std::string text = "ok\nOPENAI_API_KEY=" + openai + "\n";
  const auto rows = scan(detector, text);
  // The two engine rows share a rule name but differ in severity, so they are not duplicates and
  // both stay.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (SecretFindingRow{"src/a.txt", "API Key", "Critical",
                                       condensa::mask_secret(openai), "engine", 2}));
  EXPECT_EQ(rows[1].rule, "API Key");
  EXPECT_EQ(rows[1].severity, "High");
  // The supplemental match covers the variable name as well as the value, so its preview starts
  // with OPEN and not with the start of the key.
  EXPECT_EQ(rows[2],
            (SecretFindingRow{"src/a.txt", "Provider secret assignment", "Critical",
                              mask_secret_value("OPENAI_API_KEY=" + openai), "supplemental", 2}));
  EXPECT_EQ(rows[2].masked_preview.substr(0, 4), "OPEN");
}

TEST(ScanText, DuplicateRowsAreDropped) {
  const SecretDetector detector;
  // Rules 7 and 8 match the same text: one row.
  const std::string anthropic = join("sk-", "ant-") + mixed(45, "aB3-");
  EXPECT_EQ(scan(detector, "k " + anthropic).size(), 1u);
  // The same token twice on a line: one row per rule; on two lines: two rows.
  const std::string github = join("gh", "p_") + mixed(36);
  // Both tokens give the same rule, preview and line number, so the rows are equal and one is
  // kept; on two lines the line number sets them apart.
  EXPECT_EQ(scan(detector, github + " " + github).size(), 1u);
  EXPECT_EQ(scan(detector, github + "\n" + github).size(), 2u);
}

TEST(ScanText, SupplementalPassHasNoLineFiltersButHonoursTheAllowListInAnyCase) {
  SecretDetector detector;
  // A leading # keeps the engine from reporting the line, but the supplemental pattern still does.
  EXPECT_EQ(rules_of(scan(detector, "# GITHUB_TOKEN=abcdefghijklmnop")),
            std::vector<std::string>{"Provider secret assignment/supplemental/1"});
  EXPECT_EQ(scan(detector, "example: Bearer " + mixed(30)).size(), 1u);

  // The supplemental pass ignores case here, so FIXTURE in the line matches this entry and its
  // Provider secret assignment row disappears.
  detector.add_allowlist_entry("Fixture");
  const std::string line = "FIXTURE GITHUB_TOKEN=" + join("gh", "p_") + mixed(36);
  // The engine match does not contain "Fixture" as written, so it stays.
  EXPECT_EQ(rules_of(scan(detector, line)),
            (std::vector<std::string>{"GitHub Token/engine/1", "Generic Secret/engine/1"}));
}

TEST(ScanText, WindowsLineEndsGiveTheSameRowsAndRedactionKeepsCarriageReturns) {
  const SecretDetector detector;
  const std::string unix_text = "a\npassword = hunter2hunter2\nBearer " + mixed(24) + "\n";
  std::string windows_text;
  for (char c : unix_text)
    windows_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Rows are compared whole, previews included, so a carriage return that slipped into a match
  // would show up here.
  EXPECT_EQ(scan(detector, windows_text), scan(detector, unix_text));
  const auto redacted = scan_text_for_secrets(detector, windows_text, "p", true).first;
  // The text has three lines, so three carriage returns must survive; a mask that ran over a line
  // end would lose one.
  EXPECT_EQ(std::count(redacted.begin(), redacted.end(), '\r'), 3);
}

TEST(ScanText, RedactionMasksEngineSpansBeforeThePassesAndPreviewsStayRaw) {
  const SecretDetector detector;
  EXPECT_EQ(scan_text_for_secrets(detector, "", "p", true).first, "");
  EXPECT_TRUE(scan_text_for_secrets(detector, "", "p", true).second.empty());

  const std::string github = join("gh", "p_") + mixed(36);
  const std::string text = "# password = " + github + "\nplain";
  const auto [unchanged, rows] = scan_text_for_secrets(detector, text, "p", false);
  EXPECT_EQ(unchanged, text);
  const auto [redacted, redacted_rows] = scan_text_for_secrets(detector, text, "p", true);
  // The previews are made from the text as it was given: masked input would yield other previews,
  // or no match at all.
  EXPECT_EQ(redacted_rows, rows);
  // The comment line is still redacted; the token is the shorter span, so the key name stays.
  EXPECT_EQ(redacted, "# password = " + condensa::mask_secret(github) + "\nplain");
}

// The redacting scan walks the rules once, comment lines included, and takes its findings from
// that walk: they must be the rows of the scan that skips comment lines.
TEST(ScanText, RedactingScanFindsWhatTheFindingsOnlyScanFinds) {
  // This entry goes to the scanner's own allow list, not through the detector as in the test
  // above, so it is the engine's filter that is exercised.
  SecretDetector with_user_rule;
  ASSERT_TRUE(with_user_rule.scanner.add_custom_pattern("internal-[0-9]{6}"));
  with_user_rule.scanner.add_allowlist_entry("allowedvalue1");
  const std::string github = join("gh", "p_") + mixed(36);
  // The texts set the same token on comment and ordinary lines, on one line twice, and inside a
  // key body, where a walk that skips comments and one that doesn't could come apart.
  const std::string texts[] = {
      "# password = " + github + "\npassword = hunter2hunter2\n",
      "// " + github + "\n" + github + "\n  * " + github + "\r\n/* " + github + " */",
      "example password = hunter2hunter2\n# internal-123456\ninternal-654321 internal-654321",
      "password = allowedvalue1x\n# token = " + github + "\n" + github + " " + github,
      "-----BEGIN " + std::string("RSA PRIVATE KEY-----\n") + mixed(64) + "\n# " + mixed(64) +
          "\n-----END RSA PRIVATE KEY-----\n",
      "OPENAI_API_KEY=" + join("sk-", "") + "Q" + mixed(40) + "\n# Bearer " + mixed(30),
      "password = \"x" + join("sk-", "proj-") + mixed(24) + "\"\nsecret: " + join("AI", "za") +
          mixed(35) + " Bearer " + mixed(24),
  };
  const SecretDetector plain;
  // The cast gives both pointers one type, which a braced list in a range-for needs, as one
  // detector is const and the other is not.
  for (const SecretDetector* detector :
       {static_cast<const SecretDetector*>(&with_user_rule), &plain}) {
    std::size_t rows = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      const auto found = scan_text_for_secrets(*detector, text, "p", false).second;
      EXPECT_EQ(scan_text_for_secrets(*detector, text, "p", true).second, found);
      rows += found.size();
    }
    // Over the seven texts at least seven rows must turn up, so the equality above isn't just
    // between empty lists.
    EXPECT_GE(rows, std::size(texts));
  }
  // The passes learn which of their patterns can match from the text before the rules' matches
  // were masked; the text they give is the one they give when they look for themselves.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The right side runs the two steps by hand, engine spans first and then the passes, without a
    // hint about which patterns can match.
    EXPECT_EQ(scan_text_for_secrets(plain, text, "p", true).first,
              apply_redaction(redact_secret_spans(plain.scanner, text)));
  }
}

TEST(ScanText, SkippedLinesKeepEngineMatchesForThePassesOnly) {
  const SecretDetector detector;
  // The same assignment without the word "example" is reported as a secret; with it the line comes
  // back unmasked even when redacting, unlike the # line tested above.
  const std::string line = "example password = hunter2hunter2";
  EXPECT_EQ(scan_text_for_secrets(detector, line, "p", true).first, line);
}

TEST(RedactSpans, ShorterSpanWinsAndEmptyUserMatchesReplaceNothing) {
  condensa::SecretScanner scanner;
  // This pattern can match nothing at all at a position; such an empty match must not insert a
  // mask or push aside a real one.
  ASSERT_TRUE(scanner.add_custom_pattern("z*"));
  // The token rule matches the token and the generic rule the whole assignment; the shorter span
  // is masked, so "token = " stays readable.
  const std::string github = join("gh", "p_") + mixed(36);
  EXPECT_EQ(redact_secret_spans(scanner, "token = " + github),
            "token = " + condensa::mask_secret(github));
}

// Of two spans that only partly overlap neither wins: the text from the first start to the last
// end is masked as one span. A span inside another still wins over it.
TEST(RedactSpans, PartlyOverlappingSpansAreMaskedAsOne) {
  condensa::SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("cdefgh"));
  ASSERT_TRUE(scanner.add_custom_pattern("abcdef"));
  ASSERT_TRUE(scanner.add_custom_pattern("xy"));
  ASSERT_TRUE(scanner.add_custom_pattern("klmnopqrst"));
  ASSERT_TRUE(scanner.add_custom_pattern("qrstuvwxyz12"));
  ASSERT_TRUE(scanner.add_custom_pattern("=[0-9]{9,}"));
  ASSERT_TRUE(scanner.add_custom_pattern("key=[0-9]{9,}"));
  // In abcdefgh one pattern covers bytes 0 to 6 and another 2 to 8, so all eight are masked
  // together. Masking either span alone would leave two letters of the other in view.
  EXPECT_EQ(redact_secret_spans(scanner, "abcdefgh xy\nxy"), "******** **\n**");
  // The long patterns cover bytes 0 to 10 and 6 to 18 and share qrst, so the 18 bytes get one
  // mask: four kept at either end and ten asterisks between. In the second word one match lies
  // wholly inside the other, so the inner one is masked and "key" stays.
  EXPECT_EQ(redact_secret_spans(scanner, "klmnopqrstuvwxyz12 key=123456789"),
            "klmn**********yz12 key" + condensa::mask_secret("=123456789"));
}

}  // namespace
