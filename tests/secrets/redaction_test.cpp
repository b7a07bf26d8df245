#include "secrets/redaction.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/security/fake_keys.hpp"

namespace {

using fake_keys::join;
using fake_keys::mixed;
using zarovadav2::secrets::apply_redaction;
using zarovadav2::secrets::mask_secret_value;
using zarovadav2::secrets::RedactionAnchors;
using zarovadav2::secrets::RedactionBuffers;

TEST(MaskSecretValue, KeepsFourAndTwoCharactersAroundAtMostTwelveStars) {
  EXPECT_EQ(mask_secret_value(""), "[redacted]");
  EXPECT_EQ(mask_secret_value("abcdef"), "[redacted]");
  EXPECT_EQ(mask_secret_value("abcdefg"), "abcd*fg");
  EXPECT_EQ(mask_secret_value("abcdefghij"), "abcd****ij");
  EXPECT_EQ(mask_secret_value(std::string(18, 'x')), "xxxx************xx");
  EXPECT_EQ(mask_secret_value(std::string(40, 'y')), "yyyy************yy");
  // Seven two-byte letters: 4 letters, one star, 2 letters.
  EXPECT_EQ(mask_secret_value("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xAA"),
            "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F*\xC3\xA8\xC3\xAA");
}

TEST(ApplyRedaction, TokenPatternsAreMaskedWhole) {
  const std::string tokens[] = {
      join("sk-", "proj-") + mixed(20),      join("gh", "o_") + mixed(24, "ab_9"),
      join("AI", "za") + mixed(35, "x-_Y"),  join("xox", "p-") + mixed(12, "1-a"),
      join("AK", "IA") + "ABCDEFGHIJ123456", join("SK", "_LIVE_") + mixed(16),
      join("rk", "_test_") + mixed(20),
  };
  for (const std::string& token : tokens) {
    EXPECT_EQ(apply_redaction("v=" + token + ";"), "v=" + mask_secret_value(token) + ";") << token;
  }
  // Exact case only for all but the payment key.
  const std::string upper_github = "GHO_" + mixed(24);
  EXPECT_EQ(apply_redaction(upper_github), upper_github);
}

TEST(ApplyRedaction, NearMissesOfTheTokenPatternsStay) {
  const std::string near_misses[] = {
      join("sk-", "proj-") + mixed(15),       // one short
      join("sk-", "prod-") + mixed(20),       // not a key-type word
      join("gh", "x_") + mixed(24),           // not a type letter
      join("gh", "p_") + mixed(19),           // one short
      join("ai", "za") + mixed(35),           // wrong case
      join("AI", "za") + mixed(34),           // one short
      join("xox", "c-") + mixed(12, "1-a"),   // not a type letter
      join("xox", "b-") + mixed(11, "1-a"),   // one short
      join("AK", "IA") + "ABCDEFGHIJ12345",   // one short
      join("AK", "IA") + "abcdefghij123456",  // lower case
      join("pk", "_live_") + mixed(20),       // publishable keys are not masked
      join("sk", "_live_") + mixed(15),       // one short
      "Bearer " + mixed(19),                  // too short a token
  };
  for (const std::string& text : near_misses)
    EXPECT_EQ(apply_redaction(text), text) << text;
}

TEST(ApplyRedaction, BearerKeepsTheWordAndWhiteSpace) {
  const std::string token = mixed(24, "aB.-_9");
  EXPECT_EQ(apply_redaction("Authorization: bearer \t" + token),
            "Authorization: bearer \t" + mask_secret_value(token));
  // A code-host token after Bearer is masked by the first pass; too short for the second.
  const std::string github = join("gh", "p_") + mixed(36);
  EXPECT_EQ(apply_redaction("Bearer " + github), "Bearer " + mask_secret_value(github));
}

TEST(ApplyRedaction, ProviderAssignments) {
  EXPECT_EQ(apply_redaction("OPENAI_API_KEY=" + std::string("abcdefghijk")),
            "OPENAI_API_KEY=abcdefghijk");
  EXPECT_EQ(apply_redaction("OPENAI_API_KEY=abcdefghijkl"), "OPENAI_API_KEY=abcd******kl");
  EXPECT_EQ(apply_redaction("openai_api_key: \"abcdefghijklmnop\""),
            "openai_api_key: \"abcd**********op\"");
  EXPECT_EQ(apply_redaction("OPENAI_KEY_EXTRA=abcdefghijklmnop"),
            "OPENAI_KEY_EXTRA=abcdefghijklmnop");
  EXPECT_EQ(apply_redaction("x\xC3\xA9OPENAI_KEY=abcdefghijklmnop"),
            "x\xC3\xA9OPENAI_KEY=abcdefghijklmnop");  // no word boundary after a letter
  EXPECT_EQ(apply_redaction("a GITHUB_TOKEN=aaaaaaaaaaaaaaaa b AWS_SECRET=bbbbbbbbbbbbbbbb"),
            "a GITHUB_TOKEN=aaaa**********aa b AWS_SECRET=bbbb**********bb");
  EXPECT_EQ(apply_redaction("STRIPE_KEY=abcdef\nabcdefgh"), "STRIPE_KEY=abcdef\nabcdefgh");
}

// The separator's white space ends at the line end: a template of keys with empty values stays
// as written. The Bearer word's white space does not, so a token on the next line is masked.
TEST(ApplyRedaction, ProviderAssignmentsStayOnTheKeysLine) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    const std::string text = "GITHUB_API_KEY=" + end + "DYNATRACE_API_KEY=" + end +
                             "STRIPE_SECRET_KEY=" + end + "LOG_LEVEL=info" + end +
                             "OPENAI_API_KEY =" + end + "  'abcdefghijklmnop'" + end;
    EXPECT_EQ(apply_redaction(text), text);
    const std::string token = mixed(24);
    EXPECT_EQ(apply_redaction("Bearer" + end + token + end),
              "Bearer" + end + mask_secret_value(token) + end);
  }
  EXPECT_EQ(apply_redaction("OPENAI_API_KEY =\t\v\f'abcdefghijklmnop'"),
            "OPENAI_API_KEY =\t\v\f'abcd**********op'");
}

TEST(ApplyRedaction, TextWithoutSecretsIsUnchanged) {
  EXPECT_EQ(apply_redaction(""), "");
  EXPECT_EQ(apply_redaction("int main() { return 0; }\r\n"), "int main() { return 0; }\r\n");
}

// One pair of buffers redacting text after text (as a loader thread does), and redacting its own
// last result again, gives what a fresh call gives each time.
TEST(ApplyRedaction, ReusedBuffersGiveWhatAFreshCallGives) {
  std::vector<std::string> texts = {
      "",
      "int main() { return 0; }\n",
      "key = " + join("gh", "p_") + mixed(36) + "; Authorization: Bearer\n" + mixed(30) + "\n",
      "OPENAI_API_KEY =\n  '" + mixed(20) + "' aws " + join("AK", "IA") + "ABCDEFGHIJKLMNOP\n",
      join("xo", "xb-") + mixed(20) + " " + join("sk", "-live-") + mixed(20),
  };
  std::string large;
  while (large.size() < 300'000)
    large += texts[large.size() % 3 + 2] + "int x = 1;\n";
  texts.push_back(large);
  RedactionBuffers buffers;
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    const std::string& text = texts[random() % texts.size()];
    SCOPED_TRACE(round);
    const std::string_view once = apply_redaction(text, buffers);
    ASSERT_TRUE(once == apply_redaction(text));
    const std::string copy(once);
    ASSERT_TRUE(apply_redaction(once, buffers) == apply_redaction(copy));
  }
}

// Each pass tries only the places its anchors give while its text is the one they were found in;
// told nothing of the anchors, every pass searches its whole text. Both must mask the same.
TEST(ApplyRedaction, TryingOnlyTheAnchorsMasksWhatTheWholeSearchMasks) {
  const std::string pieces[] = {join("sk-", "proj-"),
                                join("sk-", "live-"),
                                "sk-",
                                join("gh", "p_"),
                                "ghost",
                                join("AI", "za"),
                                join("xo", "xb-"),
                                join("AK", "IA"),
                                "sk_live_",
                                "Rk_TEST_",
                                "pk_live_",
                                "k_live_",
                                "Bearer ",
                                "bearer\t",
                                "GOOGLE_API_KEY",
                                "xGITHUB_TOKEN",
                                "Stripe_secret",
                                " = ",
                                ":",
                                "'",
                                "\n",
                                "\r\n",
                                " ",
                                "é",
                                "\xE4\xB8\xAD",
                                mixed(8),
                                mixed(24),
                                mixed(40),
                                "_",
                                "-"};
  std::mt19937 random(11);
  int redacted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(text);
    RedactionBuffers anchored;
    RedactionBuffers whole;
    const std::string by_anchors(apply_redaction(text, anchored));
    const std::string by_whole_search(
        apply_redaction(text, RedactionAnchors{std::string_view(), {}, 0xff}, whole));
    EXPECT_EQ(by_anchors, by_whole_search);
    redacted += by_anchors != text;
  }
  EXPECT_GT(redacted, 300);
}

}  // namespace
