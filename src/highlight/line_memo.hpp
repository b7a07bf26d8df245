#pragma once

// What a line highlighter already worked out: a line's tokens and the state after it, by the
// state before it and the line's text. Tokenizing is a function of those two alone, so a line seen
// again in the same state (blank lines, closing braces, includes, repeated statements) is given
// its tokens without a search. States are interned: equal stacks get one id, compared as a number.
//
// Bounded: at most kMaxLineMemoStates states and kMaxLineMemoBytes of states, remembered lines
// and tokens per memo (a state's size as `StateHash::bytes` tells it); past either, nothing more is
// remembered and what is known still serves.
//
// Thread rules: one memo belongs to its highlighter's thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarovadav2::highlight {

inline constexpr std::size_t kMaxLineMemoStates = 1 << 16;
inline constexpr std::size_t kMaxLineMemoBytes = 16 << 20;
// Longer lines are seldom repeated, and remembering them would only cost memory.
inline constexpr std::size_t kMaxLineMemoLineLength = 512;

// `State` is a value with == and `StateHash`; `Token` a trivially copied token.
template <typename State, typename StateHash, typename Token>
class LineMemo {
 public:
  struct Entry {
    std::vector<Token> tokens;
    std::uint32_t next_state = 0;
  };

  // The id of `state`, made on its first sight; none once the memo holds its most states.
  std::optional<std::uint32_t> intern(const State& state) {
    std::size_t hash = StateHash()(state);
    auto [first, last] = state_ids_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (states_[it->second] == state)
        return it->second;
    }
    std::size_t cost = StateHash::bytes(state) + kEntryOverhead;
    if (states_.size() >= kMaxLineMemoStates || bytes_ + cost > kMaxLineMemoBytes)
      return std::nullopt;
    bytes_ += cost;
    auto id = static_cast<std::uint32_t>(states_.size());
    states_.push_back(state);
    state_ids_.emplace(hash, id);
    return id;
  }

  const State& state(std::uint32_t id) const { return states_[id]; }

  const Entry* find(std::uint32_t state, std::string_view line) const {
    auto found = lines_.find(LineKey{state, line});
    return found != lines_.end() ? &found->second : nullptr;
  }

  void remember(std::uint32_t state, std::string_view line, const std::vector<Token>& tokens,
                std::uint32_t next_state) {
    if (line.size() > kMaxLineMemoLineLength)
      return;
    std::size_t cost = line.size() + tokens.size() * sizeof(Token) + kEntryOverhead;
    if (bytes_ + cost > kMaxLineMemoBytes)
      return;
    auto [it, inserted] = lines_.try_emplace(OwnedLineKey{state, std::string(line)});
    if (!inserted)
      return;
    it->second.tokens = tokens;
    it->second.next_state = next_state;
    bytes_ += cost;
  }

 private:
  // A map node, its key's string and the entry's vector, roughly.
  static constexpr std::size_t kEntryOverhead = 96;

  struct LineKey {
    std::uint32_t state;
    std::string_view line;
  };
  struct OwnedLineKey {
    std::uint32_t state;
    std::string line;
  };
  struct LineKeyHash {
    using is_transparent = void;
    std::size_t operator()(const LineKey& key) const {
      return std::hash<std::string_view>()(key.line) ^ (key.state * 0x9e3779b97f4a7c15ULL);
    }
    std::size_t operator()(const OwnedLineKey& key) const {
      return (*this)(LineKey{key.state, key.line});
    }
  };
  struct LineKeyEqual {
    using is_transparent = void;
    static LineKey view(const LineKey& key) { return key; }
    static LineKey view(const OwnedLineKey& key) { return LineKey{key.state, key.line}; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      LineKey left = view(a);
      LineKey right = view(b);
      return left.state == right.state && left.line == right.line;
    }
  };

  std::vector<State> states_;
  std::unordered_multimap<std::size_t, std::uint32_t> state_ids_;
  std::unordered_map<OwnedLineKey, Entry, LineKeyHash, LineKeyEqual> lines_;
  std::size_t bytes_ = 0;
};

}  // namespace zarovadav2::highlight
