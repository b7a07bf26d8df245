#include "condensa/secrets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/security/fake_keys.hpp"

namespace {

using condensa::SecretFinding;
using condensa::SecretKind;
using condensa::SecretScanner;
using condensa::Severity;
using fake_keys::hex;
using fake_keys::join;
using fake_keys::mixed;
using fake_keys::run;

struct RuleCase {
  const char* name;
  std::string line;
  std::vector<SecretKind> kinds;  // expected findings in order; empty: nothing
};

std::vector<SecretKind> kinds_of(const std::vector<SecretFinding>& findings) {
  std::vector<SecretKind> kinds;
  for (const SecretFinding& f : findings)
    kinds.push_back(f.kind);
  return kinds;
}

const std::string kAws = join("AK", "IA") + "IOSFODNN7EXAMPL9";
const std::string kGhp = join("gh", "p_") + mixed(36);
const std::string kFine = join("github", "_pat_") + mixed(22) + "_" + mixed(59);
const std::string kAnthropic = join("sk-", "ant-") + mixed(40, "abc-DEF12");
const std::string kOpenAi = join("sk-", "") + "P" + mixed(31, "ab_-C9");
const std::string kStripe = join("sk", "_live_") + mixed(24);
const std::string kGcp = join("AI", "za") + mixed(35, "Ab-_9");
const std::string kSlack = join("xox", "b-") + "1234567890-1234567890123-" + mixed(24);
const std::string kJwt =
    join("ey", "JhbGciOiJIUzI1NiJ9") + "." + join("ey", "JzdWIiOiIxIn0") + ".sig_-9";
const std::string kHugging = join("hf", "_") + mixed(34);
const std::string kOcean = join("dop", "_v1_") + hex(64);
const std::string kSendgrid = join("SG", ".") + mixed(22, "aB-_") + "." + mixed(43, "cD9_-");
const std::string kTwilio = join("S", "K") + hex(32);

const std::vector<RuleCase>& rule_cases() {
  using K = SecretKind;
  static const std::vector<RuleCase> cases = {
      {"aws key id", "id = " + kAws, {K::AwsCredential}},
      {"aws key id one short", "id = " + kAws.substr(0, 19), {}},
      {"aws key id lower prefix", "id = akia" + kAws.substr(4), {}},
      {"aws secret", "aws_secret_access_key = " + mixed(40, "aB/+="), {K::AwsCredential}},
      {"aws secret joined any case",
       "MyAWSSecretAccessKey: '" + mixed(40, "aB/+=") + "'",
       {K::AwsCredential}},
      {"aws secret two underscores", "aws__secret_access_key = " + mixed(40), {}},
      {"aws secret 39", "aws-secret-access-key=" + mixed(39), {}},
      {"github classic", "t = " + kGhp, {K::GitHubToken}},
      {"github classic short", "t = " + kGhp.substr(0, 39), {}},
      {"github classic upper", "t = GHP_" + mixed(36), {}},
      {"github fine grained", "t = " + kFine, {K::GitHubToken}},
      {"github fine grained short", "t = " + kFine.substr(0, kFine.size() - 1), {}},
      {"github other", "t = " + join("gh", "s_") + mixed(40), {K::GitHubToken}},
      {"github other 35", "t = " + join("gh", "o_") + mixed(35), {}},
      {"private key rsa", "-----BEGIN RSA PRIVATE KEY-----", {K::PrivateKey}},
      {"private key openssh", "-----BEGIN OPENSSH PRIVATE KEY-----", {K::PrivateKey}},
      {"private key plain", "-----BEGIN PRIVATE KEY-----", {K::PrivateKey}},
      {"private key lower", "-----begin private key-----", {}},
      {"public key", "-----BEGIN PUBLIC KEY-----", {}},
      {"anthropic also openai", "k = " + kAnthropic, {K::ApiKey, K::ApiKey}},
      {"openai", "k = " + kOpenAi, {K::ApiKey}},
      {"openai one short", "k = " + kOpenAi.substr(0, kOpenAi.size() - 1), {}},
      {"openai dash first", "k = sk--" + mixed(32), {}},
      {"stripe", "k = " + kStripe, {K::ApiKey}},
      {"stripe publishable test", "k = " + join("pk", "_test_") + mixed(30), {K::ApiKey}},
      {"stripe 23", "k = " + join("sk", "_live_") + mixed(23), {}},
      {"stripe upper", "k = SK_LIVE_" + mixed(24), {}},
      {"gcp", "k = " + kGcp, {K::ApiKey}},
      {"gcp 34", "k = " + kGcp.substr(0, 38), {}},
      {"gcp lower", "k = aiza" + kGcp.substr(4), {}},
      {"azure",
       "DefaultEndpointsProtocol=https;AccountName=acct1;AccountKey=" + mixed(44, "aB+/=9"),
       {K::ConnectionString}},
      {"azure any case",
       "defaultendpointsprotocol=HTTPS;accountname=x;accountkey=" + mixed(50),
       {K::ConnectionString}},
      {"azure http", "DefaultEndpointsProtocol=http;AccountName=a;AccountKey=" + mixed(44), {}},
      {"azure key 43", "DefaultEndpointsProtocol=https;AccountName=a;AccountKey=" + mixed(43), {}},
      {"slack", "s = " + kSlack, {K::AccessToken}},
      {"slack 9 digits", "s = " + join("xox", "p-") + "123456789-1234567890-" + mixed(24), {}},
      {"jwt", "auth " + kJwt, {K::AccessToken}},
      {"jwt two parts", "auth " + join("ey", "Jabc") + ".def", {}},
      {"postgres url", "url = \"postgresql://user:pw@host/db\"", {K::ConnectionString}},
      {"mongodb upper", "MONGODB://host:27017", {K::ConnectionString}},
      {"http url", "see https://example.org/path", {}},
      {"scheme without slashes", "redis:host", {}},
      {"huggingface", "h = " + kHugging, {K::AccessToken}},
      {"huggingface 33", "h = " + kHugging.substr(0, 36), {}},
      {"digitalocean", "d = " + kOcean, {K::AccessToken}},
      {"digitalocean upper hex", "d = " + join("dop", "_v1_") + "A" + hex(63), {}},
      {"sendgrid", "s = " + kSendgrid, {K::ApiKey}},
      {"sendgrid short", "s = " + kSendgrid.substr(0, kSendgrid.size() - 1), {}},
      {"twilio", "t = " + kTwilio, {K::ApiKey}},
      {"twilio inside word", "t = x" + kTwilio, {}},
      {"twilio followed by letter", "t = " + kTwilio + "g", {}},
      {"twilio after accented letter", "t = \xC3\xA9" + kTwilio, {}},
      {"twilio before accented letter", "t = " + kTwilio + "\xC3\xA9", {}},
      {"twilio after non-letter symbol", "t = \xE2\x86\x92" + kTwilio, {K::ApiKey}},
      {"twilio upper hex", "t = SK" + run('A', 32), {}},
      {"api key assignment", "API_KEY = \"" + mixed(20, "ab_-9") + "\"", {K::ApiKey}},
      {"api key 19", "apikey: " + mixed(19), {}},
      {"api key longer name", "myApi-Key=" + mixed(24), {K::ApiKey}},
      {"secret assignment", "client_secret = '" + mixed(24) + "'", {K::GenericSecret}},
      {"token assignment", "TOKEN:" + mixed(20), {K::GenericSecret}},
      {"token 19", "token = " + mixed(19), {}},
      {"password", "password = hunter2hunter2", {K::Password}},
      {"password quoted", "db_password: \"s3cr3t!!\"", {K::Password}},
      {"password 7", "password = 1234567", {}},
      {"password spaces", "password = abc def ghi", {}},
  };
  return cases;
}

TEST(SecretScannerRules, EachRuleDetectsItsShapeAndNotNearMisses) {
  const SecretScanner scanner;
  for (const RuleCase& c : rule_cases()) {
    EXPECT_EQ(kinds_of(scanner.scan_secrets(c.line, "f.txt")), c.kinds) << c.name;
  }
}

TEST(SecretScannerRules, HasTheTwentyOneRulesInOrderWithTheirSeverities) {
  const SecretScanner scanner;
  ASSERT_EQ(scanner.rules().size(), 21u);
  int critical = 0;
  for (const auto& rule : scanner.rules())
    critical += rule.severity == Severity::Critical;
  EXPECT_EQ(critical, 11);
  EXPECT_EQ(scanner.rules()[0].kind, SecretKind::AwsCredential);
  EXPECT_EQ(scanner.rules()[20].kind, SecretKind::Password);
  EXPECT_TRUE(scanner.custom_rules().empty());
  EXPECT_TRUE(scanner.allowlist().empty());
}

TEST(SecretScannerRules, FindingCarriesFileLineSeverityAndMaskOnly) {
  const SecretScanner scanner;
  const std::string text = "first\n# password = skipped12345\npassword = hunter2hunter2\n";
  const std::vector<SecretFinding> findings = scanner.scan_secrets(text, "conf/app.env");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0], (SecretFinding{"conf/app.env", "pass*****************ter2", 3,
                                        Severity::High, SecretKind::Password}));
}

TEST(SecretScannerLineFilters, CommentExamplePlaceholderAndFiveXLinesAreSkipped) {
  const SecretScanner scanner;
  const std::string assignment = "password = hunter2hunter2";
  const struct {
    std::string line;
    bool found;
  } cases[] = {
      {"# " + assignment, false},
      {"  // " + assignment, false},
      {"/* " + assignment, false},
      {"*" + assignment, false},
      {"\t* " + assignment, false},
      {"\xE3\x80\x80# " + assignment, false},  // ideographic space before the comment mark
      {"x = 1 # " + assignment, true},
      {assignment + " example", false},
      {"EXAMPLE_TOKEN " + assignment, false},
      {"my_example_key " + assignment, false},
      {"examples " + assignment, true},
      {"example.com " + assignment, true},
      {"the.example " + assignment, true},
      {"(example) " + assignment, false},
      {assignment + " PlaceHolder", false},
      {assignment + " xxxxx", false},
      {assignment + " XXXXX", true},
      {assignment + " xxxx", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanner.scan_secrets(c.line, "f").size(), c.found ? 1u : 0u) << c.line;
  }
}

TEST(SecretScannerLineFilters, PlaceholderUsesFullUnicodeLowerCase) {
  const SecretScanner scanner;
  // "PLACEHOLDER" written with a non-ASCII letter elsewhere on the line.
  EXPECT_TRUE(scanner.scan_secrets("password = hunter2hunter2 \xC3\x84 PLACEHOLDER", "f").empty());
  EXPECT_EQ(scanner.scan_secrets("password = hunter2hunter2 \xC3\x84", "f").size(), 1u);
}

TEST(SecretScannerFindings, TwoFindingsCases) {
  const SecretScanner scanner;
  {
    const auto findings = scanner.scan_secrets("OPENAI_API_KEY=" + kOpenAi, "f");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].kind, SecretKind::ApiKey);  // the vendor rule comes first
    EXPECT_EQ(findings[0].masked, condensa::mask_secret(kOpenAi));
    EXPECT_EQ(findings[1].masked, condensa::mask_secret("API_KEY=" + kOpenAi));
  }
  {
    const auto findings =
        scanner.scan_secrets(kGhp + " and " + join("gh", "p_") + mixed(36, "zY"), "f");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].line, 1u);
    EXPECT_EQ(findings[1].line, 1u);
    EXPECT_NE(findings[0].masked, findings[1].masked);
  }
}

TEST(SecretScannerFindings, WindowsLineEndsGiveTheSameLines) {
  const SecretScanner scanner;
  const std::string unix_text = "a\n\npassword = hunter2hunter2\nb\n" + kGhp;
  std::string windows_text;
  for (char c : unix_text) {
    if (c == '\n')
      windows_text += '\r';
    windows_text += c;
  }
  const auto unix_findings = scanner.scan_secrets(unix_text, "f");
  const auto windows_findings = scanner.scan_secrets(windows_text, "f");
  ASSERT_EQ(unix_findings.size(), 2u);
  EXPECT_EQ(unix_findings[0].line, 3u);
  EXPECT_EQ(unix_findings[1].line, 5u);
  EXPECT_EQ(windows_findings, unix_findings);
}

TEST(SecretScannerAllowlist, EntriesSuppressMatchesContainingThemExactly) {
  SecretScanner scanner;
  scanner.add_allowlist_entry("test");
  scanner.add_allowlist_entry("test");
  EXPECT_EQ(scanner.allowlist().size(), 1u);
  EXPECT_TRUE(scanner.scan_secrets("k = " + join("sk", "_test_") + mixed(24), "f").empty());
  EXPECT_EQ(scanner.scan_secrets("password = TESTTESTTEST", "f").size(), 1u);

  SecretScanner allow_all;
  allow_all.add_allowlist_entry("");
  EXPECT_TRUE(allow_all.scan_secrets("password = hunter2hunter2\n" + kGhp, "f").empty());
}

// Entries added at once are built into their set on a thread; the scanner may be moved, copied or
// given more entries while it runs, and tests the same entries as one given them one by one.
TEST(SecretScannerAllowlist, EntriesAddedAtOnceTestAsEntriesAddedOneByOne) {
  const std::string line = "password = Fixture-Pass-2024";
  SecretScanner early;
  early.add_allowlist_entries({"unrelated-1", "Pass-2024", "Pass-2024"});
  EXPECT_EQ(early.allowlist().size(), 2u);
  EXPECT_TRUE(early.scan_secrets(line, "f").empty());
  EXPECT_EQ(early.scan_secrets("password = FIXTURE-PASS-2024", "f").size(), 1u);

  std::optional<SecretScanner> original(std::in_place);
  original->add_allowlist_entries({"unrelated-1", "unrelated-2"});
  const SecretScanner copy = *original;
  SecretScanner moved = std::move(*original);
  original.reset();
  EXPECT_EQ(copy.scan_secrets(line, "f").size(), 1u);
  moved.add_allowlist_entry("Fixture-");
  EXPECT_TRUE(moved.scan_secrets(line, "f").empty());
  EXPECT_EQ(copy.scan_secrets(line, "f").size(), 1u);
  moved.add_allowlist_entries({"nothing-here"});
  EXPECT_TRUE(moved.scan_secrets(line, "f").empty());
}

// The matches of a text are tested against the allow-list together once the rules are done: the
// ones left keep their order, and each entry exempts exactly the matches holding it.
TEST(SecretScannerAllowlist, MatchesLeftByTheAllowListKeepTheirOrder) {
  const std::string text =
      "password = first-Pass-11\n"
      "password = Fixture-Pass-22\n"
      "password = FIXTURE-Pass-33\n" +
      kGhp + " and password = caf\xc3\xa9-Pass-44\n" +
      "password = other-Pass-55\n"
      "password = last-Pass-66\n";
  SecretScanner scanner;
  scanner.add_allowlist_entries({"Fixture-", "\xc3\xa9-Pass", "zz-not-here", "Fixture-"});
  scanner.add_allowlist_value("last-Pass-66");
  std::vector<std::uint32_t> lines;
  for (const SecretFinding& finding : scanner.scan_secrets(text, "f"))
    lines.push_back(finding.line);
  // Line 4 keeps its token; its assignment holds an entry.
  EXPECT_EQ(lines, (std::vector<std::uint32_t>{1, 3, 4, 5}));
}

TEST(SecretScannerAllowlist, ValueEntriesExemptOnlyTheWholeMatchOrItsValue) {
  using condensa::match_value;
  using condensa::MatchValue;
  EXPECT_EQ(match_value("password = \"fixture-pass-2024", MatchValue::Assignment),
            "fixture-pass-2024");
  EXPECT_EQ(match_value("api_key':\t'abc=def", MatchValue::Assignment), "abc=def");
  EXPECT_EQ(match_value("postgres://app:pa:ss@host:5432/db?u=a@b", MatchValue::UrlPassword),
            "pa:ss");
  EXPECT_EQ(match_value("redis://host:6379/0", MatchValue::UrlPassword), "");
  EXPECT_EQ(match_value("mysql://root@host:3306", MatchValue::UrlPassword), "");
  EXPECT_EQ(match_value("Bearer \t abc.def", MatchValue::AfterWhiteSpace), "abc.def");
  EXPECT_EQ(match_value("token", MatchValue::Whole), "token");

  const std::string url = "db = postgres://app:s3cr3tpass@host:5432/appdb";
  const std::string password = "password = \"fixture-pass-2024\"";
  const struct {
    const char* entry;
    std::size_t findings;  // of the two lines
  } cases[] = {
      {"s3cr3tpass", 1},
      {"fixture-pass-2024", 1},
      {"host:5432", 2},
      {"S3CR3TPASS", 2},
      {"pass-2024", 2},
      {"app:s3cr3tpass", 2},
      {"postgres://app:s3cr3tpass@host:5432/appdb", 1},
  };
  for (const auto& c : cases) {
    SecretScanner scanner;
    scanner.add_allowlist_value(c.entry);
    EXPECT_EQ(scanner.scan_secrets(url + "\n" + password, "f").size(), c.findings) << c.entry;
  }
}

TEST(SecretScannerCustomRules, UserRulesRunAfterBuiltInsAndOnEveryLine) {
  SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("corp_[0-9]{6}"));
  EXPECT_TRUE(scanner.scan_secrets("# corp_123456\nexample corp_654321", "f").empty());
  const auto findings = scanner.scan_secrets("x\npassword = corp_123456abc", "f");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].kind, SecretKind::Password);
  EXPECT_EQ(findings[1].kind, SecretKind::GenericSecret);
  EXPECT_EQ(findings[1].severity, Severity::High);
  EXPECT_EQ(findings[1].line, 2u);
  EXPECT_EQ(findings[1].masked, "co*******56");
}

TEST(SecretScannerCustomRules, InvalidPatternIsRefusedAndEarlierRulesStay) {
  SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("first_[0-9]+"));
  condensa::CustomPatternError error;
  EXPECT_FALSE(scanner.add_custom_pattern("(unclosed", &error));
  EXPECT_EQ(error.pattern, "(unclosed");
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(error.text(), "Invalid regex pattern '(unclosed': " + error.message);
  EXPECT_EQ(scanner.custom_rules().size(), 1u);
}

TEST(SecretScannerCustomRules, EmptyMatchesAreReportedOncePerPlace) {
  SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("a*"));
  // Matches: "" at 0, "aaa" at 1, "" at 5 (the empty match right after "aaa" is passed over).
  const auto findings = scanner.scan_secrets("baaac", "f");
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].masked, "");
  EXPECT_EQ(findings[1].masked, "***");
  EXPECT_EQ(findings[2].masked, "");
}

TEST(SecretScannerCustomRules, WhiteSpaceEscapesHaveUnicodeMeaning) {
  SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("key\\sval"));
  ASSERT_TRUE(scanner.add_custom_pattern("tok[\\s:]+end"));
  ASSERT_TRUE(scanner.add_custom_pattern("lit\\\\sx"));  // an escaped backslash, then "sx"
  EXPECT_EQ(scanner.scan_secrets("key\xC2\xA0val", "f").size(), 1u);       // no-break space
  EXPECT_EQ(scanner.scan_secrets("tok\xE2\x80\x83:end", "f").size(), 1u);  // em space
  EXPECT_EQ(scanner.scan_secrets("keyxval", "f").size(), 0u);
  EXPECT_EQ(scanner.scan_secrets("lit\\sx", "f").size(), 1u);

  SecretScanner negated;
  ASSERT_TRUE(negated.add_custom_pattern("<\\S+>"));
  EXPECT_EQ(negated
                .scan_secrets("<a\xC2\xA0"
                              "b>",
                              "f")
                .size(),
            0u);
  EXPECT_EQ(negated.scan_secrets("<\xC3\xA9t\xC3\xA9>", "f").size(), 1u);
}

// A user's `\b` at the start or end of a pattern is a Unicode word boundary, as in the built-in
// rules: letters beyond ASCII are word characters.
TEST(SecretScannerCustomRules, EdgeWordBoundariesHaveUnicodeMeaning) {
  const std::string parol = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";  // a Cyrillic word
  const std::string parol_word = "\\b" + parol + "\\b";
  const std::string e_acute = "\xC3\xA9";
  const struct {
    std::string pattern;
    std::string line;
    std::vector<std::string> matches;
  } cases[] = {
      {parol_word, "my " + parol + ": 1", {parol}},
      {parol_word, "x" + parol, {}},
      {parol_word, parol + "\xD1\x8B", {}},
      {"\\btoken\\b", "token" + e_acute + " = 1", {}},
      {"\\btoken\\b", e_acute + "token = 1", {}},
      {"\\btoken\\b", e_acute + " token = 1", {"token"}},
      {"\\btoken\\b", "a token_x, token.", {"token"}},
      {"(?i)\\bKEY_[0-9]+", e_acute + "key_12 key_34", {"key_34"}},
      {"tok\\\\b", "tok\\b", {"tok\\b"}},  // an escaped backslash, then b
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.line);
    SecretScanner scanner;
    ASSERT_TRUE(scanner.add_custom_pattern(c.pattern));
    std::vector<std::string> found;
    scanner.for_each_match(c.line, condensa::CommentLines::Skip,
                           [&](const condensa::SecretMatch& m) { found.emplace_back(m.text); });
    EXPECT_EQ(found, c.matches);
  }
}

TEST(SecretScannerCustomRules, NestedQuantifierOverLongLineReturns) {
  SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("(a+)+$"));
  const std::string line = std::string(100000, 'a') + "!";
  // A backtracking engine would not finish this; the linear one answers at once.
  EXPECT_TRUE(scanner.scan_secrets(line, "f").empty());
  EXPECT_EQ(scanner.scan_secrets(std::string(100000, 'a'), "f").size(), 1u);
}

TEST(MaskSecret, CountsCharactersNotBytes) {
  EXPECT_EQ(condensa::mask_secret(""), "");
  EXPECT_EQ(condensa::mask_secret("12345678"), "********");
  EXPECT_EQ(condensa::mask_secret("abcdefghi"), "ab*****hi");
  EXPECT_EQ(condensa::mask_secret("abcdefghijkl"), "abc******jkl");
  EXPECT_EQ(condensa::mask_secret("0123456789abcdef"), "0123********cdef");
  // Nine two-byte letters keep two letters at each end.
  EXPECT_EQ(condensa::mask_secret(
                "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC"),
            "\xC3\xA4\xC3\xB6*****\xC3\xB6\xC3\xBC");
}

TEST(SecretKindNames, DisplayNames) {
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::ApiKey), "API Key");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::AccessToken), "Access Token");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::PrivateKey), "Private Key");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::Password), "Password");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::ConnectionString), "Connection String");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::AwsCredential), "AWS Credential");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::GitHubToken), "GitHub Token");
  EXPECT_EQ(condensa::secret_kind_display_name(SecretKind::GenericSecret), "Generic Secret");
  EXPECT_EQ(condensa::severity_name(Severity::Critical), "Critical");
}

}  // namespace
