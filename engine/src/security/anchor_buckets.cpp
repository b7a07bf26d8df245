#include "security/anchor_buckets.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "condensa/text.hpp"

namespace condensa {
namespace {

constexpr std::size_t kMaxFingerprintLength = 8;
// Grouping compares every pair of groups, so a long list is first cut into this many runs of
// anchors that look alike.
constexpr std::size_t kMaxStartingGroups = 64;

// How often each byte occurs in typical source text, roughly: lower-case letters half of it,
// spaces a sixth, upper-case letters a tenth, punctuation most of the rest. Only the speed of the
// scan depends on it, never its hits.
std::array<double, 256> typical_byte_frequency() {
  // Per mille of letters, 'a' to 'z', as in code and its comments.
  constexpr double kLetter[26] = {70, 15, 42, 42, 125, 27, 18,  24, 70, 2,  9, 40, 25,
                                  68, 70, 35, 2,  66,  75, 100, 32, 12, 10, 9, 14, 3};
  double letters = 0;
  for (const double weight : kLetter)
    letters += weight;
  std::array<double, 256> frequency;
  frequency.fill(0.00001);
  for (int byte = 0x21; byte < 0x7F; ++byte)
    frequency[byte] = 0.125 / 32;
  for (int byte = 0x80; byte < 0x100; ++byte)
    frequency[byte] = 0.002 / 128;
  for (int letter = 0; letter < 26; ++letter) {
    frequency['a' + letter] = 0.52 * kLetter[letter] / letters;
    frequency['A' + letter] = 0.10 * kLetter[letter] / letters;
  }
  for (int digit = 0; digit < 10; ++digit)
    frequency['0' + digit] = 0.013 / 10;
  frequency[' '] = 0.17;
  frequency['\n'] = 0.03;
  frequency['\t'] = 0.005;
  frequency['_'] = 0.025;
  return frequency;
}

// Per position, the set of low nibbles and the set of high nibbles that pass; a position past an
// anchor's end passes every byte.
struct NibbleSets {
  std::array<std::uint16_t, kMaxFingerprintLength> low{};
  std::array<std::uint16_t, kMaxFingerprintLength> high{};
};

NibbleSets nibble_sets(const Anchor& anchor, std::size_t length) {
  NibbleSets sets;
  for (std::size_t j = 0; j < length; ++j) {
    if (j >= anchor.positions.size()) {
      sets.low[j] = sets.high[j] = 0xFFFF;
      continue;
    }
    for (int byte = 0; byte < 256; ++byte) {
      if (!anchor.positions[j].contains(static_cast<unsigned char>(byte)))
        continue;
      sets.low[j] |= static_cast<std::uint16_t>(1u << (byte & 15));
      sets.high[j] |= static_cast<std::uint16_t>(1u << (byte >> 4));
    }
  }
  return sets;
}

NibbleSets united(const NibbleSets& a, const NibbleSets& b) {
  NibbleSets sets;
  for (std::size_t j = 0; j < kMaxFingerprintLength; ++j) {
    sets.low[j] = a.low[j] | b.low[j];
    sets.high[j] = a.high[j] | b.high[j];
  }
  return sets;
}

// The share of positions of typical text whose next `length` bytes pass the fingerprint, taking
// the bytes as independent.
double pass_rate(const NibbleSets& sets, std::size_t length,
                 const std::array<double, 256>& frequency) {
  double rate = 1;
  for (std::size_t j = 0; j < length; ++j) {
    double passing = 0;
    for (int high = 0; high < 16; ++high) {
      if (!((sets.high[j] >> high) & 1))
        continue;
      for (int low = 0; low < 16; ++low) {
        if ((sets.low[j] >> low) & 1)
          passing += frequency[high * 16 + low];
      }
    }
    rate *= passing;
  }
  return rate;
}

// The lower-cased first member of each position, so that sorting puts anchors that look alike
// next to each other.
std::string look_key(const Anchor& anchor) {
  std::string key;
  for (const ByteSet& position : anchor.positions) {
    int first = 0;
    while (first < 255 && !position.contains(static_cast<unsigned char>(first)))
      ++first;
    key.push_back(ascii_lower(static_cast<char>(first)));
  }
  return key;
}

std::vector<std::vector<std::uint16_t>> starting_groups(const std::vector<Anchor>& anchors) {
  std::vector<std::uint16_t> order(anchors.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<std::uint16_t>(i);
  std::vector<std::vector<std::uint16_t>> groups;
  if (order.size() <= kMaxStartingGroups) {
    for (const std::uint16_t index : order)
      groups.push_back({index});
    return groups;
  }
  std::vector<std::string> keys;
  for (const Anchor& anchor : anchors)
    keys.push_back(look_key(anchor));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return keys[a] < keys[b]; });
  groups.resize(kMaxStartingGroups);
  for (std::size_t rank = 0; rank < order.size(); ++rank)
    groups[rank * kMaxStartingGroups / order.size()].push_back(order[rank]);
  return groups;
}

}  // namespace

std::vector<std::vector<std::uint16_t>> group_anchors(const std::vector<Anchor>& anchors,
                                                      std::size_t bucket_count,
                                                      std::size_t fingerprint_length) {
  const std::size_t length = std::min(fingerprint_length, kMaxFingerprintLength);
  const std::array<double, 256> frequency = typical_byte_frequency();
  std::vector<std::vector<std::uint16_t>> groups = starting_groups(anchors);
  std::vector<NibbleSets> sets;
  std::vector<double> rates;
  for (const std::vector<std::uint16_t>& group : groups) {
    NibbleSets merged;
    for (const std::uint16_t index : group)
      merged = united(merged, nibble_sets(anchors[index], length));
    sets.push_back(merged);
    rates.push_back(pass_rate(merged, length, frequency));
  }
  // Merges, over and over, the two groups whose union adds the least to the candidate rate.
  // `added[a][b]` (a < b) caches that increase for the pair.
  const std::size_t count = groups.size();
  std::vector<std::vector<double>> added(count, std::vector<double>(count, 0));
  const auto price = [&](std::size_t a, std::size_t b) {
    added[a][b] = pass_rate(united(sets[a], sets[b]), length, frequency) - rates[a] - rates[b];
  };
  std::vector<bool> alive(count, true);
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t b = a + 1; b < count; ++b)
      price(a, b);
  for (std::size_t left = count; left > bucket_count; --left) {
    std::size_t best_a = 0;
    std::size_t best_b = 0;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = a + 1; alive[a] && b < count; ++b) {
        if (alive[b] && added[a][b] < best) {
          best = added[a][b];
          best_a = a;
          best_b = b;
        }
      }
    }
    groups[best_a].insert(groups[best_a].end(), groups[best_b].begin(), groups[best_b].end());
    sets[best_a] = united(sets[best_a], sets[best_b]);
    rates[best_a] = pass_rate(sets[best_a], length, frequency);
    alive[best_b] = false;
    for (std::size_t other = 0; other < count; ++other) {
      if (alive[other] && other != best_a)
        price(std::min(other, best_a), std::max(other, best_a));
    }
  }
  std::vector<std::vector<std::uint16_t>> result;
  for (std::size_t i = 0; i < count; ++i) {
    if (alive[i] && !groups[i].empty())
      result.push_back(std::move(groups[i]));
  }
  return result;
}

}  // namespace condensa
