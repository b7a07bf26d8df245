#include "highlight/search/first_bytes.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "support/ascii.hpp"

namespace zarovadav2::highlight::search {

void FirstBytes::add_range(unsigned char first, unsigned char last) {
  for (unsigned byte = first; byte <= last; ++byte)
    add(static_cast<unsigned char>(byte));
}

void FirstBytes::add_all(const FirstBytes& other) {
  for (std::size_t i = 0; i < bits_.size(); ++i)
    bits_[i] |= other.bits_[i];
}

bool FirstBytes::is_full() const {
  for (std::uint64_t word : bits_) {
    if (word != ~std::uint64_t{0})
      return false;
  }
  return true;
}

namespace {

// The set bits of a word, without the library call the compiler makes of its builtin on a
// processor not known to have an instruction for it.
int bit_count(std::uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555;
  word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((word * 0x0101010101010101) >> 56);
}

}  // namespace

int FirstBytes::count() const {
  int total = 0;
  for (std::uint64_t word : bits_)
    total += bit_count(word);
  return total;
}

const char* FirstBytes::find_in(const char* begin, const char* end) const {
  for (const char* at = begin; at != end; ++at) {
    if (contains(static_cast<unsigned char>(*at)))
      return at;
  }
  return end;
}

namespace {

// Byte sets a match takes a byte of, the most selective (lowest weight) first; held in place, as
// every piece of a pattern has such a list.
struct RequiredSets {
  std::array<FirstBytes, kMaxRequiredSets> sets;
  std::array<int, kMaxRequiredSets> weights;
  std::size_t count = 0;
  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  void clear() { count = 0; }
};

// What a piece of pattern can start with, whether it can match the empty string, and the byte
// sets each of its matches takes a byte of.
using Strings = std::vector<std::string>;

struct Piece {
  FirstBytes first;
  // The bytes a non-empty match can end with (of a single character, the same as `first`).
  FirstBytes last;
  bool nullable = false;
  // Where every match, the empty one too, starts; none when not known. A piece that cannot be
  // empty starts at one of its first bytes: start_of() tells that without this.
  std::optional<StartBytes> start;
  RequiredSets required;
  // Every string the piece can match, when that is a short list of literals.
  std::optional<Strings> exact;
  // Strings one of which every match of the piece contains; empty when none are known.
  Strings required_strings;
};

// Lists of literal strings longer than this (or with longer strings) are not followed.
constexpr std::size_t kMaxExactStrings = 64;
constexpr std::size_t kMaxExactLength = 64;

// Each string of `a` followed by each of `b`; none when the list grows too long.
std::optional<Strings> product(const Strings& a, const Strings& b) {
  if (a.size() * b.size() > kMaxExactStrings)
    return std::nullopt;
  Strings out;
  for (const std::string& head : a) {
    for (const std::string& tail : b) {
      if (head.size() + tail.size() > kMaxExactLength)
        return std::nullopt;
      out.push_back(head + tail);
    }
  }
  return out;
}

// Whether the strings of `a` may each grow by `extra` characters.
bool may_grow(const Strings& a, std::size_t extra) {
  if (a.size() > kMaxExactStrings)
    return false;
  for (const std::string& head : a) {
    if (head.size() + extra > kMaxExactLength)
      return false;
  }
  return true;
}

// Each string of `a` followed by `c`, in place, as product(a, {"c"}) gives it; false (`a`
// unchanged) when the strings would grow too long.
bool extend(Strings& a, char c) {
  if (!may_grow(a, 1))
    return false;
  for (std::string& head : a)
    head += c;
  return true;
}

// `a` followed by each string of `tails`, in place; false (`a` unchanged) when the list would
// grow too long.
bool extend(Strings& a, const Strings& tails) {
  if (tails.size() == 1) {
    if (!may_grow(a, tails.front().size()))
      return false;
    for (std::string& head : a)
      head += tails.front();
    return true;
  }
  std::optional<Strings> longer = product(a, tails);
  if (!longer)
    return false;
  a = std::move(*longer);
  return true;
}

// The strings of `a`, then those of `b`, in `a`; false (`a` unchanged) when too many.
bool append_either(Strings& a, Strings&& b) {
  if (a.size() + b.size() > kMaxExactStrings)
    return false;
  a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
  return true;
}

bool has_empty(const Strings& strings) {
  for (const std::string& string : strings) {
    if (string.empty())
      return true;
  }
  return false;
}

// A list rules out more lines the longer its shortest string is, then the fewer strings it has.
bool better_required(const Strings& candidate, const Strings& current) {
  if (candidate.empty() || has_empty(candidate))
    return false;
  if (current.empty())
    return true;
  auto shortest = [](const Strings& strings) {
    std::size_t length = kMaxExactLength + 1;
    for (const std::string& string : strings)
      length = std::min(length, string.size());
    return length;
  };
  std::size_t a = shortest(candidate);
  std::size_t b = shortest(current);
  return a > b || (a == b && candidate.size() < current.size());
}

// Whether the piece's exact list is the best list of strings every match of it contains (else
// its required strings are).
bool exact_is_best(const Piece& piece) {
  return piece.exact && better_required(*piece.exact, piece.required_strings);
}

// The best list of strings every match of `piece` contains, taken out of the piece.
Strings take_strings_required_by(Piece& piece) {
  if (exact_is_best(piece))
    return std::move(*piece.exact);
  return std::move(piece.required_strings);
}

// Where every match of `piece` starts, when known.
std::optional<StartBytes> start_of(const Piece& piece) {
  if (piece.start)
    return piece.start;
  if (!piece.nullable && !piece.first.is_full())
    return StartBytes{piece.first, FirstBytes()};
  return std::nullopt;
}

constexpr bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int hex_digit(unsigned char c) {
  return support::hex_value(static_cast<char>(c));
}

constexpr FirstBytes kEveryByte = FirstBytes::every_byte();

// Every byte that starts or continues a non-ASCII character: Unicode classes and case folding
// reach these, so any of them may start such a match.
void add_non_ascii(FirstBytes& bytes) {
  bytes.add_range(0x80, 0xFF);
}

// How often a byte turns up in source code and prose, roughly: a required set of rare bytes
// rules out more lines than one of common bytes.
constexpr int byte_weight(unsigned char byte) {
  constexpr std::string_view kLettersByFrequency = "etaoinsrlcdupmhgfbywvkxqjz";
  if (byte >= 0x80)
    return 1;
  if (byte >= 'a' && byte <= 'z')
    return 2 + 3 * static_cast<int>(kLettersByFrequency.size() - kLettersByFrequency.find(byte));
  if (byte >= 'A' && byte <= 'Z')
    return 8;
  if (is_digit(byte))
    return 10;
  switch (byte) {
    case ' ':
      return 200;
    case '\t':
      return 50;
    case '_':
      return 30;
    case '(':
    case ')':
      return 25;
    case ';':
    case ',':
    case '.':
      return 20;
    case '=':
      return 15;
    case '*':
    case '/':
    case '"':
      return 12;
    case '{':
    case '}':
    case ':':
    case '<':
    case '>':
    case '-':
      return 10;
    default:
      return 5;
  }
}

constexpr int kNonAsciiWeight = 5;

constexpr std::array<int, 256> kByteWeights = [] {
  std::array<int, 256> weights{};
  for (int byte = 0; byte < 256; ++byte)
    weights[byte] = byte_weight(static_cast<unsigned char>(byte));
  return weights;
}();

// The weight of the set of one ASCII byte, as set_weight gives it.
int single_byte_weight(unsigned char byte) {
  return kByteWeights[byte];
}

int set_weight(const FirstBytes& set) {
  // Non-ASCII bytes come as a whole range (classes, case folding) and are rare in code.
  const std::array<std::uint64_t, 4>& words = set.words();
  int total = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::uint64_t word = words[i]; word != 0; word &= word - 1)
      total += kByteWeights[i * 64 + static_cast<unsigned>(__builtin_ctzll(word))];
  }
  bool non_ascii = (words[2] | words[3]) != 0;
  return total + (non_ascii ? kNonAsciiWeight : 0);
}

// Adds a set that add_required() below would take, of weight `weight` (its set_weight).
void add_required(RequiredSets& list, const FirstBytes& set, int weight) {
  auto end = list.sets.begin() + static_cast<std::ptrdiff_t>(list.count);
  if (std::find(list.sets.begin(), end, set) != end)
    return;
  std::size_t at = 0;
  while (at < list.count && list.weights[at] <= weight)
    ++at;
  if (at >= kMaxRequiredSets)
    return;
  std::size_t last = std::min(list.count, kMaxRequiredSets - 1);
  for (std::size_t i = last; i > at; --i) {
    list.sets[i] = list.sets[i - 1];
    list.weights[i] = list.weights[i - 1];
  }
  list.sets[at] = set;
  list.weights[at] = weight;
  list.count = last + 1;
}

// Adds one required set, keeping the kMaxRequiredSets most selective. A set with a line feed is
// dropped: every line is searched with its line feed, so it would rule nothing out; so is a set
// with a space, which nearly every line has.
void add_required(RequiredSets& list, const FirstBytes& set) {
  if (set.contains('\n') || set.contains(' ') || set.empty())
    return;
  add_required(list, set, set_weight(set));
}

// A match of `a|b` takes one of a's sets or one of b's: the union of any set of each is required.
RequiredSets either_required(const RequiredSets& a, const RequiredSets& b) {
  RequiredSets out;
  if (a.empty() || b.empty())
    return out;
  std::size_t rounds = std::min(kMaxRequiredSets, std::max(a.size(), b.size()));
  for (std::size_t k = 0; k < rounds; ++k) {
    FirstBytes both = a.sets[std::min(k, a.size() - 1)];
    both.add_all(b.sets[std::min(k, b.size() - 1)]);
    add_required(out, both);
  }
  return out;
}

class PatternReader {
 public:
  explicit PatternReader(std::string_view source) : source_(source) {
    ignore_case_ = mentions_ignore_case();
  }

  PatternFacts read() {
    read_leading_options();
    Piece whole = alternation();
    PatternFacts facts;
    if (failed_ || at_ != source_.size())
      return facts;
    if (!first_unknown_ && !whole.nullable && !whole.first.is_full())
      facts.first_bytes = whole.first;
    if (!first_unknown_ && !facts.first_bytes && whole.start && !whole.start->at.is_full() &&
        !whole.start->before.is_full())
      facts.start_bytes = whole.start;
    if (!ignore_case_)
      facts.requirements.strings = take_strings_required_by(whole);
    facts.requirements.bytes.assign(
        whole.required.sets.begin(),
        whole.required.sets.begin() + static_cast<std::ptrdiff_t>(whole.required.count));
    return facts;
  }

 private:
  // Constructs not known for first bytes (absent groups, conditionals, option groups past the
  // start, unknown escapes) are read as "any text, nothing required", which is right for the
  // requirements; the first bytes are then unknown.
  void first_bytes_unknown() { first_unknown_ = true; }

  // Case-insensitivity anywhere widens every letter everywhere: simpler than tracking its scope,
  // and only ever a superset.
  bool mentions_ignore_case() const {
    for (std::size_t i = 0; i + 2 < source_.size(); ++i) {
      if (source_[i] != '(' || source_[i + 1] != '?')
        continue;
      for (std::size_t j = i + 2; j < source_.size(); ++j) {
        char c = source_[j];
        if (c == 'i')
          return true;
        if (c != 'm' && c != 'x' && c != '-')
          break;
      }
    }
    return false;
  }

  // Option groups such as (?x) or (?i) at the very start apply to the whole pattern.
  void read_leading_options() {
    while (source_.substr(at_, 2) == "(?") {
      std::size_t j = at_ + 2;
      bool extended = false;
      bool negative = false;
      while (j < source_.size() &&
             (source_[j] == 'i' || source_[j] == 'm' || source_[j] == 'x' || source_[j] == '-')) {
        if (source_[j] == '-')
          negative = true;
        else if (source_[j] == 'x' && !negative)
          extended = true;
        ++j;
      }
      if (j == at_ + 2 || j >= source_.size() || source_[j] != ')' || negative)
        return;
      extended_ = extended_ || extended;
      at_ = j + 1;
    }
  }

  bool more() const { return at_ < source_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(source_[at_]); }

  // The length of the ASCII character that comes next when it stands for itself, as written or
  // as an escaped punctuation character, with no repeat after it (and no extended mode, where
  // space could stand between them); 0 for anything else.
  std::size_t plain_character_ahead() const {
    if (extended_)
      return 0;
    unsigned char c = peek();
    std::size_t length = 1;
    if (c == '\\' && at_ + 1 < source_.size()) {
      auto escaped = static_cast<unsigned char>(source_[at_ + 1]);
      if (escaped >= 0x80 || is_letter(escaped) || is_digit(escaped))
        return 0;
      length = 2;
    } else if (c >= 0x80 || std::strchr("([.^$\\*+?", c) != nullptr) {
      return 0;
    }
    if (at_ + length == source_.size())
      return length;
    char next = source_[at_ + length];
    return next != '*' && next != '+' && next != '?' && next != '{' ? length : 0;
  }

  void fail() {
    failed_ = true;
    at_ = source_.size();
  }

  void skip_extended_space() {
    while (extended_ && more()) {
      unsigned char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '#') {
        while (more() && peek() != '\n')
          ++at_;
      } else {
        return;
      }
    }
  }

  Piece alternation() {
    Piece result = sequence();
    bool alternatives = false;
    Strings required_strings;
    while (!failed_ && more() && peek() == '|') {
      ++at_;
      if (!alternatives) {
        // The exact list goes on being built; the required strings are replaced below.
        required_strings =
            exact_is_best(result) ? *result.exact : std::move(result.required_strings);
        alternatives = true;
      }
      Piece next = sequence();
      std::optional<StartBytes> either = start_of(result);
      std::optional<StartBytes> other = start_of(next);
      if (either && other) {
        either->at.add_all(other->at);
        either->before.add_all(other->before);
      } else {
        either.reset();
      }
      result.start = either;
      result.first.add_all(next.first);
      result.last.add_all(next.last);
      result.nullable = result.nullable || next.nullable;
      result.required = either_required(result.required, next.required);
      Strings next_strings;
      if (exact_is_best(next))
        next_strings = *next.exact;
      else
        next_strings = std::move(next.required_strings);
      if (result.exact && next.exact) {
        if (!append_either(*result.exact, std::move(*next.exact)))
          result.exact.reset();
      } else {
        result.exact.reset();
      }
      if (required_strings.empty() || next_strings.empty() ||
          !append_either(required_strings, std::move(next_strings)))
        required_strings.clear();
    }
    if (alternatives)
      result.required_strings = std::move(required_strings);
    return result;
  }

  Piece sequence() {
    Piece result;
    result.nullable = true;
    // The literal strings of the run of literal pieces just read, and whether every piece so far
    // was literal (then the run is the sequence's exact list).
    std::optional<Strings> run = Strings{""};
    bool all_exact = true;
    auto consider = [&](Strings& strings) {
      if (better_required(strings, result.required_strings))
        result.required_strings = std::move(strings);
    };
    // Until a piece tells where the sequence starts, the first bytes of the pieces before it,
    // which may be empty, are places it can start too.
    bool start_known = false;
    FirstBytes lead;
    auto take_start = [&](const Piece& piece) {
      if (start_known)
        return;
      if (std::optional<StartBytes> start = start_of(piece)) {
        start->at.add_all(lead);
        result.start = start;
        start_known = true;
      } else if (piece.nullable) {
        lead.add_all(piece.first);
      } else {
        start_known = true;
      }
    };
    while (!failed_) {
      skip_extended_space();
      if (!more() || peek() == '|' || peek() == ')')
        break;
      if (std::size_t length = plain_character_ahead()) {
        // What quantified() makes of it, without a piece: it starts the sequence if nothing
        // before could be empty, is required, and is one more character of the literal run. An
        // escaped character is punctuation, which has no case.
        FirstBytes first;
        auto c = static_cast<unsigned char>(source_[at_ + length - 1]);
        at_ += length;
        add_char(first, c);
        if (c != '\n' && c != ' ')
          add_required(result.required, first,
                       ignore_case_ ? set_weight(first) : single_byte_weight(c));
        if (!start_known) {
          result.start = StartBytes{first, FirstBytes()};
          result.start->at.add_all(lead);
          start_known = true;
        }
        result.last = first;
        if (result.nullable) {
          result.first.add_all(first);
          result.nullable = false;
        }
        if (!ignore_case_ && run && extend(*run, static_cast<char>(c)))
          continue;
        all_exact = false;
        if (run)
          consider(*run);
        if (ignore_case_)
          run.reset();
        else
          run = Strings{std::string(1, static_cast<char>(c))};
        continue;
      }
      Piece piece = quantified();
      take_start(piece);
      if (piece.nullable)
        result.last.add_all(piece.last);
      else
        result.last = piece.last;
      for (std::size_t i = 0; i < piece.required.count; ++i)
        add_required(result.required, piece.required.sets[i], piece.required.weights[i]);
      if (result.nullable) {
        result.first.add_all(piece.first);
        result.nullable = piece.nullable;
      }
      consider(piece.required_strings);
      if (piece.exact) {
        if (!run || !extend(*run, *piece.exact)) {
          all_exact = false;
          if (run)
            consider(*run);
          run = std::move(piece.exact);
        }
      } else {
        all_exact = false;
        if (run)
          consider(*run);
        run.reset();
      }
    }
    if (run && all_exact) {
      Strings copy = *run;
      consider(copy);
      result.exact = std::move(run);
    } else if (run) {
      consider(*run);
    }
    return result;
  }

  Piece quantified() {
    Piece piece = atom();
    while (!failed_) {
      skip_extended_space();
      if (!more())
        break;
      unsigned char c = peek();
      if (c == '*' || c == '?' || c == '+') {
        ++at_;
        if (c != '+') {
          piece.nullable = true;
          piece.start.reset();
          piece.required.clear();
          piece.required_strings.clear();
        } else if (exact_is_best(piece)) {
          piece.required_strings = std::move(*piece.exact);
        }
        piece.exact.reset();
        if (more() && (peek() == '?' || peek() == '+'))
          ++at_;  // lazy or possessive
      } else if (c == '{') {
        int low = 0;
        if (!interval(low))
          return fail(), piece;
        if (low == 0) {
          piece.nullable = true;
          piece.start.reset();
          piece.required.clear();
          piece.required_strings.clear();
        } else if (exact_is_best(piece)) {
          piece.required_strings = std::move(*piece.exact);
        }
        piece.exact.reset();
      } else {
        break;
      }
    }
    return piece;
  }

  // {n}, {n,}, {n,m} or {,m}; `low` is n (0 when absent).
  bool interval(int& low) {
    std::size_t j = at_ + 1;
    low = 0;
    bool digits = false;
    while (j < source_.size() && is_digit(static_cast<unsigned char>(source_[j]))) {
      low = low * 10 + (source_[j] - '0');
      digits = true;
      if (low > 100000)
        return false;
      ++j;
    }
    if (j < source_.size() && source_[j] == ',') {
      ++j;
      while (j < source_.size() && is_digit(static_cast<unsigned char>(source_[j]))) {
        digits = true;
        ++j;
      }
    }
    if (!digits || j >= source_.size() || source_[j] != '}')
      return false;
    at_ = j + 1;
    return true;
  }

  Piece atom() {
    Piece piece;
    unsigned char c = peek();
    switch (c) {
      case '(':
        return group();
      case '[':
        piece.first = char_class();
        piece.last = piece.first;
        add_required(piece.required, piece.first);
        set_exact_if_one_byte(piece);
        return piece;
      case '.':
        ++at_;
        piece.first = kEveryByte;
        piece.last = kEveryByte;
        return piece;
      case '^':
      case '$':
        ++at_;
        piece.nullable = true;
        piece.exact = Strings{""};
        return piece;
      case '\\':
        return escape();
      case '*':
      case '+':
      case '?':
        fail();
        return piece;
      default:
        // Includes '{' with nothing to repeat and a lone ']' or '}': Oniguruma reads them as
        // themselves.
        {
          std::size_t start = at_;
          literal(piece.first);
          piece.last = piece.first;
          add_required(piece.required, piece.first);
          if (!ignore_case_)
            piece.exact = Strings{std::string(source_.substr(start, at_ - start))};
          return piece;
        }
    }
  }

  // A class or escape that stands for one ASCII character is that literal.
  void set_exact_if_one_byte(Piece& piece) const {
    if (ignore_case_ || piece.first.count() != 1)
      return;
    piece.first.for_each([&](unsigned char byte) {
      if (byte < 0x80)
        piece.exact = Strings{std::string(1, static_cast<char>(byte))};
    });
  }

  // One literal character, whole UTF-8 sequence.
  void literal(FirstBytes& first) {
    unsigned char c = peek();
    ++at_;
    if (c >= 0x80) {
      while (more() && (peek() & 0xC0) == 0x80)
        ++at_;
      add_non_ascii(first);
      return;
    }
    add_char(first, c);
  }

  void add_char(FirstBytes& first, unsigned char c) const {
    first.add(c);
    if (ignore_case_ && is_letter(c)) {
      first.add(static_cast<unsigned char>(c ^ 0x20));
      add_non_ascii(first);
    }
  }

  Piece group() {
    Piece piece;
    ++at_;  // (
    bool zero_width = false;
    bool look_ahead = false;
    bool look_behind = false;
    bool requires_nothing = false;
    if (more() && peek() == '?') {
      ++at_;
      if (!more())
        return fail(), piece;
      unsigned char kind = peek();
      std::string_view rest = source_.substr(at_);
      if (kind == '#') {
        while (more() && peek() != ')')
          ++at_;
        if (!more())
          return fail(), piece;
        ++at_;
        piece.nullable = true;
        piece.exact = Strings{""};
        return piece;
      }
      if (kind == ':' || kind == '>') {
        ++at_;
      } else if (kind == '=' || kind == '!') {
        ++at_;
        zero_width = true;
        look_ahead = kind == '=';
      } else if (rest.starts_with("<=") || rest.starts_with("<!")) {
        look_behind = rest[1] == '=';
        at_ += 2;
        zero_width = true;
      } else if (kind == '<' || kind == '\'') {
        char close = kind == '<' ? '>' : '\'';
        std::size_t end = source_.find(close, at_ + 1);
        if (end == std::string_view::npos)
          return fail(), piece;
        at_ = end + 1;
      } else if (kind == '~') {
        ++at_;  // an absent group
        first_bytes_unknown();
        requires_nothing = true;
      } else if (kind == '(') {
        first_bytes_unknown();
        std::size_t end = source_.find(')', at_);  // a conditional's condition
        if (end == std::string_view::npos)
          return fail(), piece;
        at_ = end + 1;
        requires_nothing = true;
      } else {
        // (?flags:...) scoped options; extended mode switched inside a pattern is not followed.
        while (more() && (peek() == 'i' || peek() == 'm' || peek() == '-'))
          ++at_;
        if (more() && peek() == ')') {
          first_bytes_unknown();
          ++at_;  // (?i) and the like inside the pattern: case-insensitivity is already taken
          piece.nullable = true;
          piece.exact = Strings{""};
          return piece;
        }
        if (!more() || peek() != ':')
          return fail(), piece;
        ++at_;
      }
    }
    Piece inner = alternation();
    if (failed_ || !more() || peek() != ')')
      return fail(), piece;
    ++at_;
    if (zero_width) {
      piece.nullable = true;
      piece.exact = Strings{""};
      // What a look-ahead sees lies at or after the match start; a look-behind's text may not.
      if (look_ahead) {
        piece.start = start_of(inner);
        piece.required = std::move(inner.required);
        piece.required_strings = take_strings_required_by(inner);
      }
      // What a look-behind matches ends where the match starts.
      if (look_behind && !inner.nullable && !inner.last.is_full())
        piece.start = StartBytes{FirstBytes(), inner.last};
      return piece;
    }
    if (requires_nothing) {
      piece.first = kEveryByte;
      piece.last = kEveryByte;
      piece.nullable = true;
      return piece;
    }
    return inner;
  }

  Piece escape() {
    Piece piece;
    ++at_;  // backslash
    if (!more())
      return fail(), piece;
    unsigned char c = peek();
    switch (c) {
      case 'b':
      case 'B':
      case 'A':
      case 'z':
      case 'Z':
      case 'G':
        ++at_;
        piece.nullable = true;
        piece.exact = Strings{""};
        return piece;
      default:
        break;
    }
    std::size_t start = at_;
    if (class_escape(piece.first, false)) {
      piece.last = piece.first;
      add_required(piece.required, piece.first);
      set_exact_if_one_byte(piece);
    } else {
      first_bytes_unknown();
      at_ = start;
      skip_unknown_escape();
      piece.first = kEveryByte;
      piece.last = kEveryByte;
      piece.nullable = true;
    }
    return piece;
  }

  // Back-references, subroutine calls, \K, \R, \x{...} and the like, after the backslash.
  void skip_unknown_escape() {
    unsigned char c = peek();
    ++at_;
    if (!more())
      return;
    unsigned char next = peek();
    if ((c == 'k' || c == 'g') && (next == '<' || next == '\'')) {
      std::size_t end = source_.find(next == '<' ? '>' : '\'', at_ + 1);
      at_ = end == std::string_view::npos ? source_.size() : end + 1;
    } else if ((c == 'x' || c == 'o' || c == 'u') && next == '{') {
      std::size_t end = source_.find('}', at_);
      at_ = end == std::string_view::npos ? source_.size() : end + 1;
    } else if (is_digit(c)) {
      while (more() && is_digit(peek()))
        ++at_;
    } else if (c == 'c') {
      ++at_;
    } else if ((c == 'C' || c == 'M') && next == '-') {
      at_ += 2;
    }
  }

  // An escape that stands for characters (outside or inside a class); false when not known.
  bool class_escape(FirstBytes& first, bool in_class) {
    unsigned char c = peek();
    ++at_;
    switch (c) {
      case 'd':
        first.add_range('0', '9');
        add_non_ascii(first);
        return true;
      case 'w':
        first.add_range('0', '9');
        first.add_range('a', 'z');
        first.add_range('A', 'Z');
        first.add('_');
        add_non_ascii(first);
        return true;
      case 's':
        first.add_range('\t', '\r');
        first.add(' ');
        add_non_ascii(first);
        return true;
      case 'h':
        first.add_range('0', '9');
        first.add_range('a', 'f');
        first.add_range('A', 'F');
        add_non_ascii(first);
        return true;
      case 'D':
      case 'W':
      case 'S':
      case 'H':
        first.add_all(kEveryByte);
        return true;
      case 'p':
      case 'P':
        if (!more() || peek() != '{')
          return false;
        while (more() && peek() != '}')
          ++at_;
        if (!more())
          return false;
        ++at_;
        first.add_all(kEveryByte);
        return true;
      case 't':
        first.add('\t');
        return true;
      case 'n':
        first.add('\n');
        return true;
      case 'r':
        first.add('\r');
        return true;
      case 'f':
        first.add('\f');
        return true;
      case 'v':
        first.add('\v');
        return true;
      case 'a':
        first.add(7);
        return true;
      case 'e':
        first.add(27);
        return true;
      case 'b':
        if (!in_class)
          return false;
        first.add(8);
        return true;
      case 'x':
      case 'u': {
        if (more() && peek() == '{')
          return false;
        int digits = c == 'x' ? 2 : 4;
        int value = 0;
        int read = 0;
        while (read < digits && more() && hex_digit(peek()) >= 0) {
          value = value * 16 + hex_digit(peek());
          ++at_;
          ++read;
        }
        if (read == 0 || (c == 'u' && read != 4))
          return false;
        if (value >= 0x80)
          add_non_ascii(first);
        else
          add_char(first, static_cast<unsigned char>(value));
        return true;
      }
      default:
        break;
    }
    if (c >= 0x80) {
      --at_;
      literal(first);
      return true;
    }
    if (is_letter(c) || is_digit(c))
      return false;  // back-references, \k, \g, \K, \R, \X and the like
    first.add(c);
    return true;
  }

  // [...] with ranges, nested classes, POSIX brackets and && (taken as a union: a superset of
  // the intersection). A negated class may start with anything.
  FirstBytes char_class() {
    FirstBytes set;
    ++at_;  // [
    bool negated = false;
    if (more() && peek() == '^') {
      negated = true;
      ++at_;
    }
    bool first_item = true;
    while (!failed_) {
      if (!more())
        return fail(), set;
      unsigned char c = peek();
      if (c == ']' && !first_item) {
        ++at_;
        break;
      }
      first_item = false;
      if (c == '[') {
        if (source_.substr(at_, 2) == "[:") {
          std::size_t end = source_.find(":]", at_ + 2);
          if (end == std::string_view::npos)
            return fail(), set;
          at_ = end + 2;
          set.add_all(kEveryByte);
        } else {
          set.add_all(char_class());
        }
        continue;
      }
      if (c == '&' && source_.substr(at_, 2) == "&&") {
        at_ += 2;
        continue;
      }
      int low = -1;  // a single character (-1: a set or a non-ASCII character)
      if (c == '\\') {
        ++at_;
        if (!more())
          return fail(), set;
        unsigned char e = peek();
        FirstBytes escaped;
        if (!class_escape(escaped, true))
          return fail(), set;
        set.add_all(escaped);
        if (e < 0x80 && !is_letter(e) && !is_digit(e))
          low = e;
      } else if (c >= 0x80) {
        literal(set);
      } else {
        ++at_;
        add_char(set, c);
        low = c;
      }
      if (more() && peek() == '-' && at_ + 1 < source_.size() && source_[at_ + 1] != ']') {
        ++at_;
        unsigned char high_byte = peek();
        if (low < 0 || high_byte == '\\' || high_byte == '[')
          return fail(), set;
        if (high_byte >= 0x80) {
          set.add_range(static_cast<unsigned char>(low), 0x7F);
          literal(set);
        } else {
          ++at_;
          if (high_byte < low)
            return fail(), set;
          for (int byte = low; byte <= high_byte; ++byte)
            add_char(set, static_cast<unsigned char>(byte));
        }
      }
    }
    if (negated)
      return kEveryByte;
    return set;
  }

  std::string_view source_;
  std::size_t at_ = 0;
  bool extended_ = false;
  bool first_unknown_ = false;
  bool ignore_case_ = false;
  bool failed_ = false;
};

}  // namespace

PatternFacts facts_of(std::string_view source) {
  return PatternReader(source).read();
}

std::optional<FirstBytes> first_bytes_of(std::string_view source) {
  return facts_of(source).first_bytes;
}

std::vector<FirstBytes> required_bytes_of(std::string_view source) {
  return facts_of(source).requirements.bytes;
}

std::vector<std::string> required_strings_of(std::string_view source) {
  return facts_of(source).requirements.strings;
}

}  // namespace zarovadav2::highlight::search
