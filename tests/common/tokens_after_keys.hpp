#pragma once

// Tokens written after a key whose assignment rule stops at the token's first dot, each line with
// the line the redaction makes of it: the key's match and the token's only partly overlap, so the
// two are masked as one, from the key name to the token's end.
#include <string>
#include <utility>
#include <vector>

#include "condensa/secrets.hpp"
#include "engine/security/fake_keys.hpp"

namespace testing_support {

inline std::vector<std::pair<std::string, std::string>> tokens_after_keys() {
  using condensa::mask_secret;
  const std::string jwt = fake_keys::jwt();
  const std::string discord = fake_keys::discord_token();
  return {
      {"TOKEN = \"" + jwt + "\"", mask_secret("TOKEN = \"" + jwt) + "\""},
      {"secret=" + jwt, mask_secret("secret=" + jwt)},
      {"  \"access_token\": \"" + jwt + "\",",
       "  \"access_" + mask_secret("token\": \"" + jwt) + "\","},
      {"api_key = \"" + jwt + "\"", mask_secret("api_key = \"" + jwt) + "\""},
      {"DISCORD_BOT_TOKEN=" + discord, "DISCORD_BOT_" + mask_secret("TOKEN=" + discord)},
  };
}

}  // namespace testing_support
