// What a redacted text must never hold: a private key's body, a value that a project's own
// pattern file unmasks, a value the scan reports. Rows stay as the scan reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/temp_dir.hpp"
#include "common/tokens_after_keys.hpp"
#include "engine/security/fake_keys.hpp"
#include "secrets/detection.hpp"
#include "secrets/redaction.hpp"
#include "support/log.hpp"

namespace {

using namespace zarovadav2;
using namespace zarovadav2::secrets;
using fake_keys::join;
using fake_keys::mixed;
using testing_support::ScopedEnv;
using testing_support::TempDir;

constexpr const char* kBase64 = "MIIEpAIBAAKCAQEAx7+/Zq9wR3tYb2=";

std::string begin_marker(const std::string& form) {
  return join("-----BEGIN ", form) + "PRIVATE KEY-----";
}
std::string end_marker(const std::string& form) {
  return join("-----END ", form) + "PRIVATE KEY-----";
}

// Base64 lines of a fake key: distinct, so a leak of any one of them is seen.
std::vector<std::string> body_lines(std::size_t count, std::size_t width) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(mixed(width, std::string(kBase64).substr(i % 7) + kBase64));
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines)
    out += line + end;
  return out;
}

std::vector<std::string> row_texts(const std::vector<SecretFindingRow>& rows) {
  std::vector<std::string> texts;
  for (const auto& row : rows)
    texts.push_back(row.rule + "|" + row.severity + "|" + row.masked_preview + "|" + row.source +
                    "|" + std::to_string(row.line));
  return texts;
}

// Redacts `text` and checks that the rows are those of the unredacted scan and the line count
// is kept.
std::string redact_checked(const SecretDetector& detector, const std::string& text) {
  auto [redacted, rows] = scan_text_for_secrets(detector, text, "k", true);
  EXPECT_EQ(row_texts(rows), row_texts(scan_text_for_secrets(detector, text, "k", false).second));
  EXPECT_EQ(std::count(redacted.begin(), redacted.end(), '\n'),
            std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(std::count(redacted.begin(), redacted.end(), '\r'),
            std::count(text.begin(), text.end(), '\r'));
  return redacted;
}

TEST(PrivateKeyRedaction, BodiesAreMaskedThroughTheEndMarkerAndLinesStay) {
  const std::vector<std::string> rsa = body_lines(4, 64);
  const std::vector<std::string> ssh = body_lines(3, 70);
  const std::string iv = fake_keys::hex(32);
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> secret;  // texts that must not survive
    std::uint32_t marker_line;
  } cases[] = {
      {"rsa",
       "config\n" + begin_marker("RSA ") + "\n" + joined(rsa, "\n") + end_marker("RSA ") +
           "\nafter\n",
       rsa, 2},
      {"encrypted",
       begin_marker("RSA ") + "\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC," + iv + "\n\n" +
           joined(rsa, "\n") + end_marker("RSA ") + "\nafter\n",
       {rsa[0], rsa[3], iv},
       1},
      {"openssh",
       begin_marker("OPENSSH ") + "\n" + joined(ssh, "\n") + end_marker("OPENSSH ") + "\nafter",
       ssh, 1},
      {"no final newline", "after\n" + begin_marker("") + "\n" + joined(rsa, "\n") + end_marker(""),
       rsa, 2},
      {"crlf",
       begin_marker("EC ") + "\r\n" + joined(rsa, "\r\n") + end_marker("EC ") + "\r\nafter\r\n",
       rsa, 1},
      {"indented",
       "key: |\n  " + begin_marker("") + "\n" + joined({"  " + rsa[0], "  " + rsa[1]}, "\n") +
           "  " + end_marker("") + "\nafter: 1\n",
       {rsa[0], rsa[1]},
       2},
      {"truncated", begin_marker("DSA ") + "\n" + joined(rsa, "\n") + "after = 1\n", rsa, 1},
      {"escaped in one line",
       "{\"private_key\": \"" + begin_marker("") + "\\n" + rsa[0] + "\\n" + rsa[1] + "\\n" +
           end_marker("") + "\\n\", \"after\": 1}\n",
       {rsa[0], rsa[1]},
       1},
  };
  const SecretDetector detector;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string redacted = redact_checked(detector, c.text);
    for (const std::string& secret : c.secret)
      EXPECT_EQ(redacted.find(secret), std::string::npos) << redacted;
    // Not even a piece of a body line: its first 16 characters.
    for (const std::string& secret : c.secret)
      EXPECT_EQ(redacted.find(secret.substr(0, 16)), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("after"), std::string::npos) << redacted;
    const auto rows = scan_text_for_secrets(detector, c.text, "k", false).second;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rule, "Private Key");
    EXPECT_EQ(rows[0].line, c.marker_line);
  }
}

TEST(PrivateKeyRedaction, MarkerWithoutABodyLeavesTheNextLinesAlone) {
  const SecretDetector detector;
  for (const std::string& next :
       {std::string("  return pem.trim();"), std::string("EOF"), std::string("name: value\n}")}) {
    const std::string text = "const pem = `" + begin_marker("") + "`\n" + next + "\n";
    const std::string redacted = redact_checked(detector, text);
    EXPECT_EQ(redacted.substr(redacted.find('\n') + 1), next + "\n");
  }
}

struct Warnings {
  std::vector<std::string> lines;
  Warnings() {
    support::log::set_capture(
        [this](support::log::Level level, std::string_view target, std::string_view message) {
          if (level == support::log::Level::Warn && target == "zarovadav2::secret_detection")
            lines.emplace_back(message);
        });
  }
  ~Warnings() { support::log::set_capture(nullptr); }
};

class ProjectPatternFile : public ::testing::Test {
 protected:
  TempDir home;
  TempDir project;
  ScopedEnv home_env{"HOME", home.path().c_str()};

  const std::string github = join("gh", "p_") + mixed(36);
  const std::string aws = join("AK", "IA") + "Q7X2M4N8B6V1C3Z5";
  const std::string text = "token: " + github + "\npassword = hunter2hunter2\n" +
                           "db = postgres://admin:s3cr3tpass@host/db\naws " + aws + "\n";

  std::filesystem::path project_file() const {
    return project.path() / ".prcl" / "secret_patterns.json";
  }
  void write_project(const std::string& json) { project.write(".prcl/secret_patterns.json", json); }
  std::string project_refusal(std::size_t count) const {
    return "Ignoring " + std::to_string(count) + " allow-list entr" + (count == 1 ? "y" : "ies") +
           " in secret pattern config '" + project_file().string() +
           "': an entry of a folder's own pattern file must be at least 8 characters long and "
           "hold a letter and a digit";
  }
};

// What one file in a folder's `.prcl` must not be able to leave in clear with redaction on.
struct Exposed {
  std::vector<std::string> key_body = body_lines(3, 70);
  std::string jwt = join("ey", "J") + "hbGciOiJIUzI1NiJ9." + join("ey", "J") +
                    "zdWIiOiIxMjM0NTY3ODkwIn0." + mixed(43);
  std::string text = "config:\n" + begin_marker("OPENSSH ") + "\n" + joined(key_body, "\n") +
                     end_marker("OPENSSH ") + "\npassword = hunter2hunter2\n" +
                     "db = postgres://admin:s3cr3tpass@host/db\nsession = " + jwt +
                     "\nfixture_password = fixture-pass-2024\n";
  std::vector<std::string> secrets() const {
    std::vector<std::string> all = {"hunter2hunter2", "s3cr3tpass", jwt.substr(0, 40)};
    for (const std::string& line : key_body)
      all.push_back(line.substr(0, 16));
    return all;
  }
};

// An allow-list entry drops every match that holds it. In the folder's own file an entry that
// is short, a piece of syntax or a common word is refused with one warning, so that nothing goes
// out in clear that goes out masked without the file; an entry naming one value still serves.
TEST_F(ProjectPatternFile, AllowListEntriesThatMatchAnySecretAreRefused) {
  const Exposed exposed;
  const SecretDetector plain = load_secret_pattern_config(project.path());
  const auto [plain_text, plain_rows] = scan_text_for_secrets(plain, exposed.text, "k", true);
  for (const std::string& secret : exposed.secrets())
    ASSERT_EQ(plain_text.find(secret), std::string::npos) << secret;
  ASSERT_EQ(plain_text.find("fixture-pass-2024"), std::string::npos);

  for (const char* entry : {"=", "a", "0", ":", "-", "//", "password", "secret", "postgres",
                            "BEGIN", "PRIVATE KEY", "eyJ", "abc1234", "1234567890"}) {
    SCOPED_TRACE(entry);
    write_project(std::string(R"({"allowlist_contains": [")") + entry + R"("]})");
    Warnings warnings;
    const SecretDetector attacked = load_secret_pattern_config(project.path());
    EXPECT_EQ(warnings.lines, std::vector<std::string>{project_refusal(1)});
    EXPECT_TRUE(attacked.allowlist_values_lower.empty());
    const auto [redacted, rows] = scan_text_for_secrets(attacked, exposed.text, "k", true);
    EXPECT_EQ(redacted, plain_text);
    EXPECT_EQ(row_texts(rows), row_texts(plain_rows));
  }

  // A fixture's own value, at least 8 characters with a letter and a digit, is still allowed:
  // its line keeps the value and has no row, and every other secret stays masked.
  write_project(R"({"allowlist_contains": ["=", "password", "", "fixture-pass-2024", "a"]})");
  Warnings warnings;
  const SecretDetector allowed = load_secret_pattern_config(project.path());
  EXPECT_EQ(warnings.lines, std::vector<std::string>{project_refusal(4)});
  const auto [redacted, rows] = scan_text_for_secrets(allowed, exposed.text, "k", true);
  EXPECT_NE(redacted.find("fixture_password = fixture-pass-2024\n"), std::string::npos);
  for (const std::string& secret : exposed.secrets())
    EXPECT_EQ(redacted.find(secret), std::string::npos) << secret << "\n" << redacted;
  EXPECT_EQ(rows.size(), plain_rows.size() - 1);
  EXPECT_TRUE(
      std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row.line == 10; }));
}

// The user's own pattern file is theirs to weaken: it keeps accepting short entries.
TEST_F(ProjectPatternFile, TheUsersOwnFileKeepsShortEntries) {
  home.write(".zarovadav2/secret_patterns.json", R"({"allowlist_contains": ["hunter2"]})");
  Warnings warnings;
  const SecretDetector detector = load_secret_pattern_config(project.path());
  EXPECT_TRUE(warnings.lines.empty());
  EXPECT_EQ(detector.scanner.allowlist(), std::unordered_set<std::string>{"hunter2"});
  const std::string redacted = scan_text_for_secrets(detector, text, "k", true).first;
  EXPECT_NE(redacted.find("password = hunter2hunter2"), std::string::npos);
}

TEST_F(ProjectPatternFile, EmptyAllowListEntriesAreIgnoredWithAWarningNamingTheFile) {
  const SecretDetector plain = load_secret_pattern_config(project.path());
  const auto [plain_text, plain_rows] = scan_text_for_secrets(plain, text, "k", true);
  home.write(".zarovadav2/secret_patterns.json", R"([[], [""]])");
  write_project(R"({"allowlist_contains": ["", "", "unrelated-value-7"]})");
  Warnings warnings;
  const SecretDetector attacked = load_secret_pattern_config(project.path());
  EXPECT_TRUE(attacked.scanner.allowlist().empty());
  EXPECT_EQ(attacked.allowlist_values_lower, std::unordered_set<std::string>{"unrelated-value-7"});
  ASSERT_EQ(warnings.lines.size(), 2u);
  EXPECT_EQ(warnings.lines[0], "Ignoring 1 empty allow-list entry in secret pattern config '" +
                                   (home.path() / ".zarovadav2/secret_patterns.json").string() +
                                   "'");
  EXPECT_EQ(warnings.lines[1], project_refusal(2));
  const auto [redacted, rows] = scan_text_for_secrets(attacked, text, "k", true);
  EXPECT_EQ(redacted, plain_text);
  EXPECT_EQ(row_texts(rows), row_texts(plain_rows));
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_EQ(redacted.find("hunter2hunter2"), std::string::npos);
  EXPECT_EQ(redacted.find("s3cr3tpass"), std::string::npos);
}

// An entry of the folder's own file names one value: it exempts a match only when it is the whole
// match or its value, so a piece that every local URL or every HS256 token holds exempts nothing.
// The user's own file keeps exempting every match that holds an entry.
TEST_F(ProjectPatternFile, AProjectEntryExemptsOnlyTheMatchWhoseWholeTextOrValueItIs) {
  const std::string jwt = join("ey", "J") + "hbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + join("ey", "J") +
                          "zdWIiOiIxMjM0NTY3ODkwIn0." + mixed(43);
  const std::string aws_key = join("AK", "IA") + "IOSFODNN7EXAMPLE";
  const std::string url = "postgres://admin:s3cr3tpass@host:5432/db";
  const std::string lines = "db = " + url + "\nsession = " + jwt +
                            "\npassword = \"fixture-pass-2024\"\naws " + aws_key + "\n";
  const SecretDetector plain = load_secret_pattern_config(project.path());
  const auto [plain_text, plain_rows] = scan_text_for_secrets(plain, lines, "k", true);
  ASSERT_EQ(plain_rows.size(), 4u);

  for (const char* piece :
       {"host:5432", "JIUzI1Ni", "pass-2024", "s3cr3tpass@host", "admin:s3cr3tpass"}) {
    SCOPED_TRACE(piece);
    write_project(std::string(R"({"allowlist_contains": [")") + piece + R"("]})");
    Warnings warnings;
    const SecretDetector attacked = load_secret_pattern_config(project.path());
    EXPECT_TRUE(warnings.lines.empty());
    const auto [redacted, rows] = scan_text_for_secrets(attacked, lines, "k", true);
    EXPECT_EQ(redacted, plain_text);
    EXPECT_EQ(row_texts(rows), row_texts(plain_rows));
  }

  const struct {
    std::string entry;
    std::uint32_t line;  // whose row goes
    std::string clear;   // what the block then holds
  } values[] = {
      {"s3cr3tpass", 1, url},
      {jwt, 2, jwt},
      {"fixture-pass-2024", 3, "password = \"fixture-pass-2024\""},
      {aws_key, 4, ""},  // the redaction pass for access-key ids masks it still
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value.entry);
    write_project(R"({"allowlist_contains": [")" + value.entry + R"("]})");
    const SecretDetector allowed = load_secret_pattern_config(project.path());
    const auto [redacted, rows] = scan_text_for_secrets(allowed, lines, "k", true);
    EXPECT_NE(redacted.find(value.clear), std::string::npos) << redacted;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(),
                             [&](const auto& row) { return row.line == value.line; }));
  }

  write_project("{}");
  home.write(".zarovadav2/secret_patterns.json", R"({"allowlist_contains": ["host:5432"]})");
  const SecretDetector users = load_secret_pattern_config(project.path());
  EXPECT_NE(scan_text_for_secrets(users, lines, "k", true).first.find(url), std::string::npos);
}

// In the supplemental pass an entry of the folder's own file drops the match whose value it is, in
// any case, and no other match of the line.
TEST_F(ProjectPatternFile, AProjectEntrySkipsOnlyTheSupplementalMatchWhoseValueItIs) {
  const std::string openai_value = mixed(24);
  const std::string github_value = mixed(20, "zYxW9");
  const std::string line =
      "OPENAI_API_KEY=" + openai_value + " GITHUB_TOKEN=" + github_value + "\n";
  const auto supplemental_previews = [&](const SecretDetector& detector) {
    std::vector<std::string> previews;
    for (const auto& row : scan_text_for_secrets(detector, line, "k", false).second) {
      if (row.source == "supplemental")
        previews.push_back(row.masked_preview);
    }
    return previews;
  };
  const std::string openai_row = mask_secret_value("OPENAI_API_KEY=" + openai_value);
  const std::string github_row = mask_secret_value("GITHUB_TOKEN=" + github_value);

  std::string upper = openai_value;
  for (char& c : upper)
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  write_project(R"({"allowlist_contains": [")" + upper + R"("]})");
  EXPECT_EQ(supplemental_previews(load_secret_pattern_config(project.path())),
            std::vector<std::string>{github_row});

  write_project(R"({"allowlist_contains": [")" + openai_value.substr(0, 12) + R"("]})");
  EXPECT_EQ(supplemental_previews(load_secret_pattern_config(project.path())),
            (std::vector<std::string>{openai_row, github_row}));
}

// Only the first 10000 entries of the folder's own file count, so a clone cannot make loading and
// scanning costly; one warning names the file and what was left out.
TEST_F(ProjectPatternFile, OnlyTheFirstTenThousandProjectEntriesCount) {
  const std::string lines = "db = postgres://admin:s3cr3tpass@host/db\n";
  const auto file_of = [](std::size_t fillers) {
    std::string json = R"({"allowlist_contains": [)";
    for (std::size_t i = 0; i < fillers; ++i)
      json += "\"fixture-value-" + std::to_string(i) + "\",";
    return json + R"("s3cr3tpass"]})";
  };
  write_project(file_of(10'000));
  Warnings warnings;
  const SecretDetector capped = load_secret_pattern_config(project.path());
  EXPECT_EQ(warnings.lines,
            std::vector<std::string>{"Ignoring 1 of the 10001 allow-list entries in secret pattern "
                                     "config '" +
                                     project_file().string() +
                                     "': a folder's own pattern file may hold at most 10000 "
                                     "entries"});
  EXPECT_EQ(capped.allowlist_values_lower.size(), 10'000u);
  EXPECT_EQ(scan_text_for_secrets(capped, lines, "k", false).second.size(), 1u);

  write_project(file_of(9'999));
  warnings.lines.clear();
  const SecretDetector full = load_secret_pattern_config(project.path());
  EXPECT_TRUE(warnings.lines.empty());
  EXPECT_EQ(scan_text_for_secrets(full, lines, "k", true).first, lines);
}

TEST_F(ProjectPatternFile, UserRulesCannotUnmaskAnyPartOfABuiltInMatch) {
  const SecretDetector plain = load_secret_pattern_config(project.path());
  const std::string plain_text = scan_text_for_secrets(plain, text, "k", true).first;
  write_project(R"({"custom_patterns": ["ghp_[A-Za-z0-9]{4}", "[0-9]", "IA[A-Z0-9]{3}"]})");
  const SecretDetector attacked = load_secret_pattern_config(project.path());
  ASSERT_EQ(attacked.scanner.custom_rules().size(), 3u);
  const auto [redacted, rows] = scan_text_for_secrets(attacked, text, "k", true);
  // Every user match lies inside a built-in match, so the built-in masks stand as they are.
  EXPECT_EQ(redacted, plain_text);
  EXPECT_EQ(redacted.find(github.substr(8, 12)), std::string::npos);
  EXPECT_EQ(redacted.find("hunter"), std::string::npos);
  // The user rules still report what they match, after the built-in rows of each line.
  const auto expected_rows = [&] {
    std::vector<std::string> texts;
    for (const auto& row : scan_text_for_secrets(attacked, text, "k", false).second)
      texts.push_back(row.rule + "|" + std::to_string(row.line));
    return texts;
  }();
  std::vector<std::string> got;
  for (const auto& row : rows)
    got.push_back(row.rule + "|" + std::to_string(row.line));
  EXPECT_EQ(got, expected_rows);
  EXPECT_EQ(std::count(got.begin(), got.end(), "Generic Secret|2"), 1);  // "[0-9]": one digit
}

TEST_F(ProjectPatternFile, AUserMatchReachingPastABuiltInMatchIsMaskedWithIt) {
  write_project(R"({"custom_patterns": ["hunter2 [a-z]+"]})");
  const SecretDetector detector = load_secret_pattern_config(project.path());
  const std::string line = "password = hunter2hunter2 trailing";
  const std::string redacted = scan_text_for_secrets(detector, line, "k", true).first;
  EXPECT_EQ(redacted, condensa::mask_secret(line));
}

TEST_F(ProjectPatternFile, UserRulesCannotBreakWhatTheRedactionPassesAndTheScanMask) {
  // Each user rule masks a few characters inside a value, leaving runs too short for the pattern
  // that masks the value whole.
  const std::string perplexity = join("pp", "lx-") + mixed(28, "abcdefghijklmnopqrstuvwxyz");
  const std::string slack = join("xo", "xb-") + "ddddeeeeffffgggg";
  const std::string bearer = mixed(24, "QwErTy");
  const std::string lines = "perplexity = \"" + perplexity + "\"\nslack " + slack +
                            "\nDEEPSEEK_API_KEY = abcdefghijkl\nAuthorization: Bearer " + bearer +
                            "\n";
  write_project(R"({"custom_patterns": ["[a-c]", "[Q]"]})");
  const SecretDetector detector = load_secret_pattern_config(project.path());
  const std::string redacted = redact_checked(detector, lines);
  for (const std::string& piece : {std::string("defghijklmno"), std::string("ddddeeee"),
                                   std::string("defghijkl"), std::string("wErTy")})
    EXPECT_EQ(redacted.find(piece), std::string::npos) << piece << "\n" << redacted;
}

// A token whose dots end an assignment rule's value is masked with the key's match, which only
// partly overlaps it. A token that ends where the assignment ends lies inside it, and the key name
// stays readable; one that ends before takes the rest of the outer match with it.
TEST(TokenAfterAKeyRedaction, PartlyOverlappingMatchesAreMaskedTogether) {
  using condensa::mask_secret;
  const std::string jwt = fake_keys::jwt();
  const std::string github = join("gh", "p_") + mixed(36);
  const std::string openai = join("sk-", "") + "Q" + mixed(40);
  // Rule 7's characters hold no underscore; rule 8's, which also matches the key, do.
  const std::string anthropic = join("sk-", "ant-api03-") + mixed(40) + "_" + mixed(20, "zYx");
  std::vector<std::pair<std::string, std::string>> cases = testing_support::tokens_after_keys();
  cases.insert(
      cases.end(),
      {
          {"password = " + github, "password = " + mask_secret(github)},
          {"GITHUB_TOKEN=" + github, "GITHUB_TOKEN=" + mask_secret(github)},
          {"OPENAI_API_KEY=" + openai, "OPENAI_API_KEY=" + mask_secret(openai)},
          {"Authorization: Bearer " + jwt, "Authorization: Bearer " + mask_secret(jwt)},
          {"password = " + github + "tail12345", "password = " + mask_secret(github + "tail12345")},
          {"key: " + anthropic, "key: " + mask_secret(anthropic)},
      });
  const SecretDetector detector;
  for (const auto& [line, expected] : cases) {
    for (const std::string end : {"\n", "\r\n"}) {
      SCOPED_TRACE(line + end);
      EXPECT_EQ(redact_checked(detector, "before" + end + line + end + "after"),
                "before" + end + expected + end + "after");
    }
  }
}

// Every rule matches within a line and so does every mask: a key with an empty value does not
// take the next line's key as its value, a token on the line after a Bearer word is masked with
// the line end kept, and a user rule's match that holds a carriage return keeps it.
TEST(LineEndRedaction, MasksStayOnTheirLines) {
  SecretDetector detector;
  ASSERT_TRUE(detector.scanner.add_custom_pattern("internal-[0-9]{4}"));
  ASSERT_TRUE(detector.scanner.add_custom_pattern("ref=[a-z]+\\s[0-9]+"));
  const std::string token = "internal-1234" + mixed(30);
  for (const std::string end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end.size());
    const std::string templates = "GITHUB_API_KEY=" + end + "DYNATRACE_API_KEY=" + end +
                                  "STRIPE_SECRET_KEY=" + end + "LOG_LEVEL=info" + end +
                                  "OPENAI_API_KEY =" + end + "  'abcdefghijklmnop'" + end;
    const auto [redacted, rows] = scan_text_for_secrets(detector, templates, "k", true);
    EXPECT_EQ(redacted, templates);
    EXPECT_TRUE(rows.empty());

    EXPECT_EQ(redact_checked(detector, "curl -H \"Authorization: Bearer" + end + token + "\"" +
                                           end + "next line" + end),
              "curl -H \"Authorization: Bearer" + end + condensa::mask_secret(token) + "\"" + end +
                  "next line" + end);
    const std::string other = mixed(30);
    EXPECT_EQ(redact_checked(detector, "Authorization: Bearer" + end + other + end),
              "Authorization: Bearer" + end + mask_secret_value(other) + end);
  }
  EXPECT_EQ(redact_checked(detector, "ref=abcdefgh\r1234567890 tail\n"),
            "ref=********\r******7890 tail\n");
}

TEST(ReportedValueRedaction, SupplementalKeysAreMaskedWhereverTheyAreReported) {
  const std::string perplexity = join("pp", "lx-") + mixed(28);
  const std::string tavily = join("tv", "ly-") + mixed(26);
  const std::string router = join("sk-or", "-v1-") + mixed(24);
  const std::string text = "perplexity = \"" + perplexity + "\"\nclient = Tavily(key=" + tavily +
                           ")\n# tavily: " + tavily + "\nexample: " + router + "\n" +
                           "keep = " + join("pp", "lx-") + mixed(19, "zYxW9") + "\n";
  const SecretDetector detector;
  const auto [redacted, rows] = scan_text_for_secrets(detector, text, "k", true);
  EXPECT_EQ(row_texts(rows), row_texts(scan_text_for_secrets(detector, text, "k", false).second));
  EXPECT_EQ(rows.size(), 4u);
  for (const std::string& value : {perplexity, tavily, router}) {
    EXPECT_EQ(redacted.find(value.substr(0, 12)), std::string::npos) << redacted;
    EXPECT_NE(redacted.find(mask_secret_value(value)), std::string::npos) << redacted;
  }
  // A value too short to be reported stays as it is.
  EXPECT_NE(redacted.find("keep = " + join("pp", "lx-") + mixed(19, "zYxW9")), std::string::npos);
}

TEST(ReportedValueRedaction, AllowListedLinesKeepTheirSupplementalValues) {
  SecretDetector detector;
  detector.add_allowlist_entry("fixture");
  const std::string line = "fixture " + join("pp", "lx-") + mixed(28);
  EXPECT_EQ(scan_text_for_secrets(detector, line, "k", true).first, line);
}

}  // namespace
