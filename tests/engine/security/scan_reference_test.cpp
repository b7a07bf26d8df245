// The scanner searches only lines where a rule's anchors occur; this checks it against a plain
// walk that runs every rule on every line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "condensa/secrets.hpp"
#include "engine/security/fake_keys.hpp"
#include "security/builtin_rules.hpp"
#include "security/unicode_text.hpp"

namespace {

using condensa::SecretFinding;
using fake_keys::join;
using fake_keys::mixed;

std::vector<SecretFinding> reference_scan(const std::string& text) {
  std::vector<SecretFinding> findings;
  std::uint32_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    const bool has_feed = feed != std::string::npos;
    if (!has_feed)
      feed = text.size();
    std::string_view line(text.data() + start, feed - start);
    if (has_feed && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    ++number;
    start = feed + 1;
    const std::string_view trimmed = condensa::unicode_text::trim_white_space(line);
    if (condensa::is_comment_line(trimmed) || condensa::is_example_or_placeholder_line(trimmed))
      continue;
    for (const condensa::SecretRule& rule : condensa::builtin_rules()) {
      rule.pattern->get().for_each_match(line, [&](condensa::MatchSpan span) {
        findings.push_back({"f", condensa::mask_secret(line.substr(span.start, span.length())),
                            number, rule.severity, rule.kind});
      });
    }
  }
  return findings;
}

TEST(SecretScannerReference, SameFindingsAsSearchingEveryLineWithEveryRule) {
  const std::vector<std::string> pieces = {
      join("AK", "IA") + "ABCDEFGHIJKLMNOP",
      join("gh", "p_") + mixed(36),
      join("gh", "u_") + mixed(40),
      join("sk-", "ant-") + mixed(44, "a-B"),
      join("sk-", "Z") + mixed(33, "_x-"),
      join("sk", "_test_") + mixed(26),
      join("AI", "za") + mixed(35),
      join("xox", "a-") + "1234567890-9876543210-" + mixed(24),
      join("ey", "Jx.") + "eyJy.z",
      "postgres://u:p@h/db",
      join("hf", "_") + mixed(40),
      join("dop", "_v1_") + fake_keys::hex(64),
      join("SG", ".") + mixed(22) + "." + mixed(43),
      join("S", "K") + fake_keys::hex(32),
      "api_key=",
      "secret: ",
      "TOKEN = ",
      "password=",
      "\"",
      "'",
      " ",
      "\t",
      "\xC2\xA0",
      "\n",
      "\r\n",
      "# ",
      "* ",
      "example ",
      "placeholder",
      "xxxxx",
      "\xC3\xA9",
      mixed(25),
      "sk->next",
      "MASK_",
      "-----BEGIN RSA PRIVATE KEY-----",
      "DefaultEndpointsProtocol=https;AccountName=a;AccountKey=" + mixed(44),
      "aws_secret_access_key=" + mixed(40),
      "ghp",
      "_pat_",
      "AKI",
      "mysql:",
      "//",
  };
  const condensa::SecretScanner scanner;
  std::mt19937 random(11);
  std::size_t total = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % pieces.size()];
    const std::vector<SecretFinding> expected = reference_scan(text);
    ASSERT_EQ(scanner.scan_secrets(text, "f"), expected) << text;
    total += expected.size();
  }
  EXPECT_GT(total, 400u);  // the mix must exercise the rules, not only the empty case
}

}  // namespace
