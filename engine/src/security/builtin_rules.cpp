#include "security/builtin_rules.hpp"

#include <array>
#include <string>

namespace condensa {
namespace {

std::string ws() {
  return std::string(kWhiteSpaceClass);
}

// Right after a key name: optional quote, optional white space, ':' or '=', optional white space,
// optional quote.
std::string assignment() {
  return "[\"']?" + ws() + "*[:=]" + ws() + "*[\"']?";
}

// Neither white space nor a quote.
std::string unquoted_value_character() {
  std::string items(kWhiteSpaceClass.substr(1, kWhiteSpaceClass.size() - 2));
  return "[^" + items + "'\"]";
}

struct RuleDefinition {
  const char* name;
  SecretKind kind;
  Severity severity;
  std::string pattern;
  WordBoundaries boundaries;
  MatchValue value = MatchValue::Whole;
};

std::vector<RuleDefinition> builtin_rule_definitions() {
  const std::string aws_secret_key_name =
      any_ascii_case("aws") + "[_-]?" + any_ascii_case("secret") + "[_-]?" +
      any_ascii_case("access") + "[_-]?" + any_ascii_case("key");
  const std::string database_schemes =
      "(?:" + any_ascii_case("mongodb") + "|" + any_ascii_case("postgres") + "|" +
      any_ascii_case("postgresql") + "|" + any_ascii_case("mysql") + "|" + any_ascii_case("redis") +
      "|" + any_ascii_case("mariadb") + "|" + any_ascii_case("cockroachdb") + "|" +
      any_ascii_case("mssql") + ")";
  const std::string url_character = unquoted_value_character();
  using K = SecretKind;
  using S = Severity;
  return {
      {"RE_AWS_KEY", K::AwsCredential, S::Critical, "AKIA[A-Z0-9]{16}", {}},
      {"RE_AWS_SECRET",
       K::AwsCredential,
       S::Critical,
       aws_secret_key_name + assignment() + "[A-Za-z0-9/+=]{40}",
       {},
       MatchValue::Assignment},
      {"RE_GITHUB_PAT", K::GitHubToken, S::Critical, "ghp_[A-Za-z0-9]{36}", {}},
      {"RE_GITHUB_FINE_PAT",
       K::GitHubToken,
       S::Critical,
       "github_pat_[A-Za-z0-9]{22}_[A-Za-z0-9]{59}",
       {}},
      {"RE_GITHUB_OTHER_TOKENS", K::GitHubToken, S::Critical, "gh[ousr]_[A-Za-z0-9]{36,}", {}},
      {"RE_PRIVATE_KEY",
       K::PrivateKey,
       S::Critical,
       "-----BEGIN (?:RSA |EC |DSA |OPENSSH )?PRIVATE KEY-----",
       {}},
      {"RE_ANTHROPIC", K::ApiKey, S::Critical, "sk-ant-[A-Za-z0-9-]{40,}", {}},
      {"RE_OPENAI", K::ApiKey, S::Critical, "sk-[A-Za-z0-9][A-Za-z0-9_-]{31,}", {}},
      {"RE_STRIPE", K::ApiKey, S::Critical, "(?:sk|pk)_(?:test|live)_[A-Za-z0-9]{24,}", {}},
      {"RE_GCP_API_KEY", K::ApiKey, S::Critical, "AIza[A-Za-z0-9_-]{35}", {}},
      {"RE_AZURE_CONN",
       K::ConnectionString,
       S::Critical,
       any_ascii_case("DefaultEndpointsProtocol=https;AccountName=") + "[^;]+;" +
           any_ascii_case("AccountKey=") + "[A-Za-z0-9+/=]{44,}",
       {}},
      {"RE_SLACK",
       K::AccessToken,
       S::High,
       "xox[baprs]-[0-9]{10,13}-[0-9]{10,13}-[A-Za-z0-9]{24}",
       {}},
      {"RE_JWT",
       K::AccessToken,
       S::High,
       "eyJ[A-Za-z0-9_-]*\\.eyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]*",
       {}},
      {"RE_CONN_STRING",
       K::ConnectionString,
       S::High,
       database_schemes + "://" + url_character + "+",
       {},
       MatchValue::UrlPassword},
      {"RE_HUGGINGFACE", K::AccessToken, S::High, "hf_[A-Za-z0-9]{34,}", {}},
      {"RE_DIGITALOCEAN", K::AccessToken, S::High, "dop_v1_[a-f0-9]{64}", {}},
      {"RE_SENDGRID", K::ApiKey, S::High, "SG\\.[A-Za-z0-9_-]{22}\\.[A-Za-z0-9_-]{43}", {}},
      {"RE_TWILIO", K::ApiKey, S::High, "\\bSK[0-9a-f]{32}\\b", {true, true}},
      {"RE_API_KEY",
       K::ApiKey,
       S::High,
       any_ascii_case("api") + "[_-]?" + any_ascii_case("key") + assignment() +
           "[A-Za-z0-9_-]{20,}",
       {},
       MatchValue::Assignment},
      {"RE_SECRET_TOKEN",
       K::GenericSecret,
       S::High,
       "(?:" + any_ascii_case("secret") + "|" + any_ascii_case("token") + ")" + assignment() +
           "[A-Za-z0-9_-]{20,}",
       {},
       MatchValue::Assignment},
      {"RE_PASSWORD",
       K::Password,
       S::High,
       any_ascii_case("password") + assignment() + unquoted_value_character() + "{8,}",
       {},
       MatchValue::Assignment},
  };
}

struct RuleTable {
  std::vector<std::unique_ptr<LazyPattern>> patterns;
  std::vector<SecretRule> rules;
};

const RuleTable& rule_table() {
  static const RuleTable* table = [] {
    auto* built = new RuleTable;
    for (RuleDefinition& entry : builtin_rule_definitions()) {
      built->patterns.push_back(
          std::make_unique<LazyPattern>(entry.name, std::move(entry.pattern), entry.boundaries));
      built->rules.push_back(
          {built->patterns.back().get(), entry.kind, entry.severity, entry.value});
    }
    return built;
  }();
  return *table;
}

constexpr std::uint32_t bit(int rule_number) {
  return std::uint32_t{1} << (rule_number - 1);
}

Anchor with_class(Anchor anchor, std::string_view members) {
  append_byte_class(anchor, members);
  return anchor;
}

}  // namespace

const std::vector<SecretRule>& builtin_rules() {
  return rule_table().rules;
}

std::vector<Anchor> builtin_rule_anchors() {
  constexpr bool kExact = false;
  constexpr bool kAnyCase = true;
  std::vector<Anchor> anchors = {
      literal_anchor("AKIA", kExact, bit(1)),
      literal_anchor("secret", kAnyCase, bit(2) | bit(20)),
      literal_anchor("ghp_", kExact, bit(3)),
      literal_anchor("github_pat_", kExact, bit(4)),
      with_class(literal_anchor("gh", kExact, bit(5)), "ousr"),
      literal_anchor("PRIVATE KEY-----", kExact, bit(6)),
      with_class(literal_anchor("sk-", kExact, bit(7) | bit(8)), "A-Za-z0-9"),
      literal_anchor("k_test_", kExact, bit(9)),
      literal_anchor("k_live_", kExact, bit(9)),
      literal_anchor("AIza", kExact, bit(10)),
      literal_anchor("DefaultEndpointsProtocol", kAnyCase, bit(11)),
      with_class(literal_anchor("xox", kExact, bit(12)), "baprs"),
      literal_anchor("eyJ", kExact, bit(13)),
      literal_anchor("hf_", kExact, bit(15)),
      literal_anchor("dop_v1_", kExact, bit(16)),
      literal_anchor("SG.", kExact, bit(17)),
      with_class(with_class(literal_anchor("SK", kExact, bit(18)), "0-9a-f"), "0-9a-f"),
      literal_anchor("apikey", kAnyCase, bit(19)),
      literal_anchor("api_key", kAnyCase, bit(19)),
      literal_anchor("api-key", kAnyCase, bit(19)),
      literal_anchor("token", kAnyCase, bit(20)),
      literal_anchor("password", kAnyCase, bit(21)),
  };
  for (const char* scheme :
       {"mongodb", "postgres", "mysql", "redis", "mariadb", "cockroachdb", "mssql"})
    anchors.push_back(literal_anchor(std::string(scheme), kAnyCase, bit(14)));
  return anchors;
}

const LiteralPrefilter& builtin_rule_prefilter() {
  static const LiteralPrefilter* prefilter = new LiteralPrefilter(builtin_rule_anchors());
  return *prefilter;
}

const LazyPattern& example_word_pattern() {
  static const LazyPattern* pattern = new LazyPattern(
      "RE_EXAMPLE_WORD", "(?:^|[^A-Za-z0-9.])" + any_ascii_case("example") + "(?:[^A-Za-z0-9.]|$)");
  return *pattern;
}

}  // namespace condensa
