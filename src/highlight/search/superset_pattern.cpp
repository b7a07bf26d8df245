#include "highlight/search/superset_pattern.hpp"

#include <array>
#include <bitset>
#include <vector>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::highlight::search {
namespace {

// RE2's largest repeat count; larger counts are widened to it or to no bound.
constexpr int kMaxRepeat = 1000;
// Deeper nesting is not read (no pattern of a grammar comes close).
constexpr int kMaxDepth = 200;

constexpr char32_t kLastCodePoint = 0x10FFFF;

// U+FFFF in UTF-8, which grammar anchors are turned into where they may not match.
constexpr std::string_view kStandIn = "\xEF\xBF\xBF";

// On text without characters beyond ASCII, any character is one of these; and a class that
// takes no character, such as one beyond ASCII there.
constexpr std::string_view kAnyAsciiCharacter = "[\\x{0}-\\x{7F}]";
constexpr std::string_view kNoCharacter = "[^\\x{0}-\\x{10FFFF}]";

// A letter or digit as itself, any other character as \x{HEX}.
void append_code_point(std::string& out, char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  out += "\\x{";
  int shift = 28;
  while (shift > 0 && ((c >> shift) & 0xF) == 0)
    shift -= 4;
  for (; shift >= 0; shift -= 4)
    out += kHexDigits[(c >> shift) & 0xF];
  out += '}';
}

std::string code_point_text(char32_t c) {
  std::string out;
  append_code_point(out, c);
  return out;
}

// The same for text without characters beyond ASCII, where such a character never occurs.
std::string ascii_code_point_text(char32_t c) {
  return c < 0x80 ? code_point_text(c) : std::string(kNoCharacter);
}

// A set of characters known only in part: `maybe` holds the ASCII characters it may contain,
// `sure` those it surely contains; beyond ASCII, whether it may contain some character there and
// whether it surely contains all of them. The complement swaps what is sure and what may be, so a
// negated class stays a superset of what Oniguruma's class takes.
struct CharSet {
  std::bitset<128> maybe;
  std::bitset<128> sure;
  bool beyond_maybe = false;
  bool beyond_all = false;

  void add(char32_t c) { add_range(c, c); }
  void add_range(char32_t first, char32_t last) {
    for (char32_t c = first; c <= last && c < 128; ++c) {
      maybe.set(c);
      sure.set(c);
    }
    if (last >= 128) {
      beyond_maybe = true;
      beyond_all = beyond_all || (first <= 128 && last >= kLastCodePoint);
    }
  }
  // A set whose ASCII part is exactly `ascii` and which may take some characters beyond ASCII
  // (Oniguruma's Unicode classes).
  static CharSet unicode_class(std::string_view ascii) {
    CharSet set;
    for (char c : ascii)
      set.add(static_cast<unsigned char>(c));
    set.beyond_maybe = true;
    return set;
  }
  static CharSet unknown() {
    CharSet set;
    set.maybe.set();
    set.beyond_maybe = true;
    return set;
  }
  CharSet complement() const {
    CharSet out;
    out.maybe = ~sure;
    out.sure = ~maybe;
    out.beyond_maybe = !beyond_all;
    out.beyond_all = !beyond_maybe;
    return out;
  }
  void unite(const CharSet& other) {
    maybe |= other.maybe;
    sure |= other.sure;
    beyond_maybe = beyond_maybe || other.beyond_maybe;
    beyond_all = beyond_all || other.beyond_all;
  }
  void intersect(const CharSet& other) {
    maybe &= other.maybe;
    sure &= other.sure;
    beyond_maybe = beyond_maybe && other.beyond_maybe;
    beyond_all = beyond_all && other.beyond_all;
  }
  // RE2 class text taking every character the set may contain (`ascii_only`: every ASCII
  // character it may contain, for text that holds nothing else).
  std::string text(bool ascii_only = false) const {
    if (maybe.all() && (beyond_maybe || ascii_only))
      return ascii_only ? std::string(kAnyAsciiCharacter) : "(?s:.)";
    std::string out = "[";
    for (int c = 0; c < 128; ++c) {
      if (!maybe.test(c))
        continue;
      int last = c;
      while (last + 1 < 128 && maybe.test(last + 1))
        ++last;
      append_code_point(out, static_cast<char32_t>(c));
      if (last > c) {
        out += '-';
        append_code_point(out, static_cast<char32_t>(last));
      }
      c = last;
    }
    if (beyond_maybe && !ascii_only)
      out += "\\x{80}-\\x{10FFFF}";
    if (out.size() == 1)
      return std::string(kNoCharacter);
    return out + "]";
  }
};

// Oniguruma's Unicode classes by their ASCII part. \s may or may not take 0x1C to 0x1F (Unicode
// and the C library disagree), so those are "maybe" only.
CharSet class_escape_set(char letter) {
  static constexpr std::string_view kWord =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
  CharSet set;
  switch (support::ascii_lower(letter)) {
    case 'w':
      set = CharSet::unicode_class(kWord);
      break;
    case 's':
      set = CharSet::unicode_class("\t\n\v\f\r ");
      for (char32_t c = 0x1C; c <= 0x1F; ++c)
        set.maybe.set(c);
      break;
    case 'd':
      set = CharSet::unicode_class("0123456789");
      break;
    default:  // 'h'
      set = CharSet::unicode_class(kHex);
      break;
  }
  return letter >= 'A' && letter <= 'Z' ? set.complement() : set;
}

// A POSIX bracket's set by its name, as Oniguruma reads it on UTF-8 text: a Unicode class whose
// ASCII part is the usual one (upper and lower may take either case, under case-insensitivity).
// Names not read here take any character.
CharSet posix_bracket_set(std::string_view name) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (name == "alpha" || name == "upper" || name == "lower") {
    CharSet set = CharSet::unicode_class(kLetters);
    if (name != "alpha") {
      // Only the named case for sure; the other may fold to it.
      for (char c : kLetters) {
        bool upper = c >= 'A' && c <= 'Z';
        if (upper != (name == "upper"))
          set.sure.reset(static_cast<unsigned char>(c));
      }
    }
    return set;
  }
  if (name == "alnum") {
    CharSet set = CharSet::unicode_class(kLetters);
    set.unite(CharSet::unicode_class("0123456789"));
    return set;
  }
  if (name == "digit")
    return class_escape_set('d');
  if (name == "xdigit")
    return class_escape_set('h');
  if (name == "space")
    return class_escape_set('s');
  if (name == "word")
    return class_escape_set('w');
  return CharSet::unknown();
}

// The RE2 class text of a class escape letter (`ascii_only`: its ASCII part), worked out once.
const std::string& class_escape_text(char letter, bool ascii_only) {
  static const std::array<std::string, 16> kTexts = [] {
    std::array<std::string, 16> texts;
    std::string_view letters = "wWsSdDhH";
    for (std::size_t i = 0; i < letters.size(); ++i) {
      texts[i] = class_escape_set(letters[i]).text();
      texts[i + 8] = class_escape_set(letters[i]).text(true);
    }
    return texts;
  }();
  return kTexts[std::string_view("wWsSdDhH").find(letter) + (ascii_only ? 8 : 0)];
}

bool is_class_escape_letter(char c) {
  return c == 'w' || c == 'W' || c == 's' || c == 'S' || c == 'd' || c == 'D' || c == 'h' ||
         c == 'H';
}

// The character a one-letter control escape stands for; 0 for none.
char32_t control_escape(char c) {
  switch (c) {
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 'f':
      return '\f';
    case 'v':
      return '\v';
    case 'a':
      return '\a';
    case 'e':
      return 0x1B;
    default:
      return 0;
  }
}

bool is_octal(char c) {
  return c >= '0' && c <= '7';
}

// RE2's text for any one character, what CharSet::unknown() writes.
constexpr std::string_view kAnyCharacter = "(?s:.)";

// A piece of the widened pattern. Emitting needs to know whether a piece is the last thing of the
// whole match (a look-ahead there is kept), so the pattern is read into this tree first.
struct Node {
  // AsciiText: text kept only for ASCII-only text (word boundaries), nothing for other text.
  enum class Kind { Empty, Text, AsciiText, Sequence, Alternation, Repeat, LookAhead, CaseGroup };
  Kind kind = Kind::Empty;
  std::string text;            // Text, AsciiText: one RE2 atom
  std::string ascii_form;      // Text: the atom for text without characters beyond ASCII, if other
  bool text_nullable = false;  // Text: an anchor or any text, which may take no character
  std::vector<Node> children;
  int min = 0;
  int max = -1;              // Repeat: -1 for no bound
  bool ignore_case = false;  // CaseGroup: whether its letters match either case

  static Node make_text(std::string_view text, bool nullable = false) {
    Node node;
    node.kind = Kind::Text;
    node.text = text;
    node.text_nullable = nullable;
    return node;
  }
  // An atom that takes fewer characters on text without characters beyond ASCII: a smaller
  // automaton for the most common text.
  static Node make_text(std::string_view text, std::string_view ascii_form, bool nullable = false) {
    Node node = make_text(text, nullable);
    if (ascii_form != text)
      node.ascii_form = ascii_form;
    return node;
  }
  static Node any_text() { return make_text("(?s:.)*?", "[\\x{0}-\\x{7F}]*?", true); }
};

// What text a superset is written for: any text, or text without characters beyond ASCII; for the
// latter, `ascii_forms` writes each atom as only the ASCII characters it takes, a far smaller
// automaton. That holds only where no letter folds: with case-insensitivity a character beyond
// ASCII can stand for ASCII ones (the Kelvin sign for "k"), which RE2's folding keeps only while
// the atom takes that character.
struct EmitFor {
  bool ascii_text = false;
  bool ascii_forms = false;
};

// The index from which every child of a sequence is at its tail: the last child that writes
// anything, as what follows it only forbids matches (a negative look-around, a look-behind).
std::size_t tail_child(const Node& sequence) {
  std::size_t last = sequence.children.size();
  while (last > 1 && sequence.children[last - 1].kind == Node::Kind::Empty)
    --last;
  return last == 0 ? 0 : last - 1;
}

// Appends the RE2 text of `node`.
void emit(const Node& node, bool at_tail, const EmitFor& target, std::string& out) {
  switch (node.kind) {
    case Node::Kind::Empty:
      return;
    case Node::Kind::Text:
      out += target.ascii_forms && !node.ascii_form.empty() ? node.ascii_form : node.text;
      return;
    case Node::Kind::AsciiText:
      if (target.ascii_text)
        out += node.text;
      return;
    case Node::Kind::Sequence: {
      std::size_t tail = tail_child(node);
      for (std::size_t i = 0; i < node.children.size(); ++i)
        emit(node.children[i], at_tail && i >= tail, target, out);
      return;
    }
    case Node::Kind::Alternation:
      out += "(?:";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
          out += '|';
        emit(node.children[i], at_tail, target, out);
      }
      out += ')';
      return;
    case Node::Kind::Repeat: {
      std::size_t open = out.size();
      out += "(?:";
      emit(node.children[0], at_tail && node.max == 1, target, out);
      if (out.size() == open + 3) {
        out.resize(open);  // a repeat of nothing is nothing
        return;
      }
      out += ')';
      if (node.min == 0 && node.max == -1) {
        out += '*';
      } else if (node.min == 1 && node.max == -1) {
        out += '+';
      } else if (node.min == 0 && node.max == 1) {
        out += '?';
      } else {
        out += '{';
        out += std::to_string(node.min);
        if (node.max != node.min) {
          out += ',';
          if (node.max != -1)
            out += std::to_string(node.max);
        }
        out += '}';
      }
      // Lazy: the same places start a match, and the automaton stops at the first end it finds
      // instead of running on to the longest.
      out += '?';
      return;
    }
    case Node::Kind::LookAhead:
      if (at_tail)
        emit(node.children[0], true, target, out);
      return;
    case Node::Kind::CaseGroup:
      out += node.ignore_case ? "(?i:" : "(?-i:";
      emit(node.children[0], at_tail, target, out);
      out += ')';
      return;
  }
}

bool nullable(const Node& node, bool at_tail) {
  switch (node.kind) {
    case Node::Kind::Empty:
      return true;
    case Node::Kind::Text:
      return node.text_nullable;
    case Node::Kind::AsciiText:
      return true;
    case Node::Kind::Sequence: {
      std::size_t tail = tail_child(node);
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (!nullable(node.children[i], at_tail && i >= tail))
          return false;
      }
      return true;
    }
    case Node::Kind::Alternation:
      for (const Node& child : node.children) {
        if (nullable(child, at_tail))
          return true;
      }
      return false;
    case Node::Kind::Repeat:
      return node.min == 0 || nullable(node.children[0], at_tail && node.max == 1);
    case Node::Kind::LookAhead:
      return !at_tail || nullable(node.children[0], true);
    case Node::Kind::CaseGroup:
      return nullable(node.children[0], at_tail);
  }
  return true;
}

// Only where a match starts counts, so what may match nothing at the very end of the pattern can
// go: the automaton then stops where the rest ends, not at the end of the line.
void drop_nullable_tail(Node& node) {
  switch (node.kind) {
    case Node::Kind::Sequence:
      while (node.children.size() > 1 && nullable(node.children.back(), true))
        node.children.pop_back();
      if (!node.children.empty())
        drop_nullable_tail(node.children.back());
      return;
    case Node::Kind::Alternation:
      for (Node& child : node.children)
        drop_nullable_tail(child);
      return;
    case Node::Kind::CaseGroup:
      drop_nullable_tail(node.children[0]);
      return;
    default:
      return;
  }
}

// Reads an Oniguruma pattern (Ruby syntax) into the widened tree of both supersets; none when it
// met anything it does not read.
class PatternReader {
 public:
  explicit PatternReader(std::string_view source) : source_(source) {}

  std::optional<Node> read() {
    Node root = alternation();
    if (!ok_ || at_ != source_.size())
      return std::nullopt;
    return root;
  }
  // Whether the pattern has case-insensitive groups (read as RE2's), which is right only on
  // ASCII text and for a pattern with no character that folds to an ASCII one.
  bool has_case_folding() const { return case_folding_; }

 private:
  bool more() const { return at_ < source_.size(); }
  char peek(std::size_t ahead = 0) const {
    return at_ + ahead < source_.size() ? source_[at_ + ahead] : '\0';
  }
  Node fail() {
    ok_ = false;
    at_ = source_.size();
    return Node{};
  }
  bool expect(char c) {
    if (peek() != c || !more()) {
      fail();
      return false;
    }
    ++at_;
    return true;
  }

  Node alternation() {
    if (++depth_ > kMaxDepth)
      return fail();
    Node first = sequence();
    if (!ok_ || peek() != '|' || !more()) {
      --depth_;
      return first;
    }
    Node node;
    node.kind = Node::Kind::Alternation;
    node.children.push_back(std::move(first));
    while (ok_ && peek() == '|' && more()) {
      ++at_;
      node.children.push_back(sequence());
    }
    --depth_;
    if (node.children.size() == 1)
      return std::move(node.children[0]);
    return node;
  }

  Node sequence() {
    Node node;
    node.kind = Node::Kind::Sequence;
    node.children.reserve(4);
    // Whether the last thing read was a comment or option group, which no repeat may follow
    // (Oniguruma would repeat what came before it).
    bool after_skip = false;
    while (ok_ && more() && peek() != '|' && peek() != ')') {
      int min = 0;
      int max = -1;
      std::size_t after = 0;
      if (repeat_at(min, max, after)) {
        if (node.children.empty() || after_skip)
          return fail();
        Node repeat;
        repeat.kind = Node::Kind::Repeat;
        repeat.min = std::min(min, kMaxRepeat);
        repeat.max = max > kMaxRepeat ? -1 : max;
        repeat.children.push_back(std::move(node.children.back()));
        node.children.back() = std::move(repeat);
        at_ = after;
        continue;
      }
      after_skip = false;
      if (peek() == '(' && peek(1) == '?' && peek(2) == '#') {
        skip_comment();
        after_skip = true;
        continue;
      }
      if (peek() == '(' && peek(1) == '?' && is_option_letter(peek(2))) {
        bool isolated = false;
        int case_change = 0;
        Node group = option_group(isolated, case_change);
        if (!ok_)
          return Node{};
        if (isolated) {
          // `(?m)` applies to the rest of the enclosing group, alternatives included.
          group = alternation();
          node.children.push_back(with_case(std::move(group), case_change));
          break;
        }
        add_child(node, with_case(std::move(group), case_change));
        continue;
      }
      add_child(node, atom());
    }
    return node;
  }

  // Adds a piece to a sequence. Two texts before it are joined: they emit as one, and a repeat
  // can no longer take the former last one.
  static void add_child(Node& sequence, Node child) {
    std::vector<Node>& children = sequence.children;
    std::size_t size = children.size();
    if (size >= 2 && children[size - 2].kind == Node::Kind::Text &&
        children[size - 1].kind == Node::Kind::Text) {
      Node& joined = children[size - 2];
      const Node& next = children[size - 1];
      if (!joined.ascii_form.empty() || !next.ascii_form.empty()) {
        if (joined.ascii_form.empty())
          joined.ascii_form = joined.text;
        joined.ascii_form += next.ascii_form.empty() ? next.text : next.ascii_form;
      }
      joined.text += next.text;
      joined.text_nullable = joined.text_nullable && next.text_nullable;
      children.back() = std::move(child);
      return;
    }
    children.push_back(std::move(child));
  }

  // A repeat operator at the current place: *, +, ?, or an interval {n}, {n,}, {,m}, {n,m}
  // (anything else after '{' is a plain '{').
  bool repeat_at(int& min, int& max, std::size_t& after) const {
    char c = peek();
    if (!more())
      return false;
    if (c == '*' || c == '+' || c == '?') {
      min = c == '+' ? 1 : 0;
      max = c == '?' ? 1 : -1;
      after = at_ + 1;
      return true;
    }
    if (c != '{')
      return false;
    std::size_t at = at_ + 1;
    auto number = [&](int& out) {
      std::size_t begin = at;
      long value = 0;
      while (at < source_.size() && source_[at] >= '0' && source_[at] <= '9') {
        value = std::min<long>(value * 10 + (source_[at] - '0'), 1'000'000);
        ++at;
      }
      out = static_cast<int>(value);
      return at > begin;
    };
    int low = 0;
    int high = -1;
    bool has_low = number(low);
    if (at < source_.size() && source_[at] == ',') {
      ++at;
      bool has_high = number(high);
      if (!has_low && !has_high)
        return false;
      if (!has_high)
        high = -1;
    } else {
      if (!has_low)
        return false;
      high = low;
    }
    if (at >= source_.size() || source_[at] != '}')
      return false;
    min = low;
    max = high;
    after = at + 1;
    return true;
  }

  static bool is_option_letter(char c) { return c == 'i' || c == 'm' || c == 'x' || c == '-'; }

  static Node with_case(Node inner, int case_change) {
    if (case_change == 0)
      return inner;
    Node node;
    node.kind = Node::Kind::CaseGroup;
    node.ignore_case = case_change > 0;
    node.children.push_back(std::move(inner));
    return node;
  }

  void skip_comment() {
    at_ += 3;
    while (more() && peek() != ')') {
      if (peek() == '\\')
        ++at_;
      ++at_;
    }
    expect(')');
  }

  // `(?m-i)` or `(?m-i:...)`: turning on multi-line mode (which `.` already takes), turning
  // options off, and case-insensitivity where it is read; `case_change` +1 or -1 when the group
  // turns case-insensitivity on or off.
  Node option_group(bool& isolated, int& case_change) {
    at_ += 2;
    bool on = true;
    while (more() && is_option_letter(peek())) {
      char c = peek();
      if (c == '-') {
        on = false;
      } else if (c == 'i') {
        case_folding_ = true;
        case_change = on ? 1 : -1;
      } else if (on && c != 'm') {
        return fail();
      }
      ++at_;
    }
    if (peek() == ')' && more()) {
      ++at_;
      isolated = true;
      return Node{};
    }
    if (!expect(':'))
      return Node{};
    Node inner = alternation();
    expect(')');
    return inner;
  }

  Node atom() {
    char c = peek();
    switch (c) {
      case '(':
        return group();
      case '[': {
        ++at_;
        CharSet set = class_body();
        return ok_ ? Node::make_text(set.text(), set.text(true)) : Node{};
      }
      case '\\':
        return escape();
      case '.':
        ++at_;
        return Node::make_text("(?s:.)", kAnyAsciiCharacter);
      case '^':
        ++at_;
        return Node::make_text("(?m:^)", true);
      case '$':
        ++at_;
        return Node::make_text("(?m:$)", true);
      default: {
        char32_t literal = 0;
        if (!code_point(literal))
          return fail();
        return Node::make_text(code_point_text(literal), ascii_code_point_text(literal));
      }
    }
  }

  // One UTF-8 character of the pattern.
  bool code_point(char32_t& out) {
    support::DecodedCodePoint decoded = support::decode_next_code_point(source_, at_);
    if (!decoded.valid)
      return false;
    out = decoded.code_point;
    at_ += decoded.length;
    return true;
  }

  Node group() {
    ++at_;
    if (peek() != '?') {
      Node inner = alternation();
      expect(')');
      return inner;
    }
    ++at_;
    char kind = peek();
    ++at_;
    switch (kind) {
      case ':':
      case '>':
        break;
      case '=': {
        Node look;
        look.kind = Node::Kind::LookAhead;
        look.children.push_back(alternation());
        expect(')');
        return look;
      }
      case '!':
        alternation();
        expect(')');
        return Node{};
      case '<':
        if (peek() == '=' || peek() == '!') {
          ++at_;
          alternation();
          expect(')');
          return Node{};
        }
        if (!skip_name('>'))
          return fail();
        break;
      case '\'':
        if (!skip_name('\''))
          return fail();
        break;
      default:
        return fail();
    }
    Node inner = alternation();
    expect(')');
    return inner;
  }

  // A group name up to `close` (consumed).
  bool skip_name(char close) {
    std::size_t begin = at_;
    while (more() && peek() != close) {
      char c = peek();
      if (!(c == '_' || c == '-' || c == '+' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z')))
        return false;
      ++at_;
    }
    if (!more() || at_ == begin)
      return false;
    ++at_;
    return true;
  }

  // \x{HHHH}, \xHH, \uHHHH or \0oo after the letter; false for a value beyond ASCII written as
  // a byte, or a malformed number.
  bool numeric_escape(char letter, char32_t& out) {
    auto hex_digits = [&](std::size_t most, std::size_t least) {
      std::size_t count = 0;
      out = 0;
      while (count < most && support::hex_value(peek()) >= 0 && more()) {
        out = out * 16 + static_cast<char32_t>(support::hex_value(peek()));
        ++at_;
        ++count;
      }
      return count >= least;
    };
    if (letter == 'x' && peek() == '{') {
      ++at_;
      if (!hex_digits(8, 1) || !expect('}'))
        return false;
      return out <= kLastCodePoint && !(out >= 0xD800 && out <= 0xDFFF);
    }
    if (letter == 'x')
      return hex_digits(2, 1) && out < 0x80;
    if (letter == 'u')
      return hex_digits(4, 4) && !(out >= 0xD800 && out <= 0xDFFF);
    // '0' followed by up to two more octal digits.
    out = 0;
    for (int i = 0; i < 2 && is_octal(peek()) && more(); ++i) {
      out = out * 8 + static_cast<char32_t>(peek() - '0');
      ++at_;
    }
    return out < 0x80;
  }

  Node escape() {
    ++at_;
    if (!more())
      return fail();
    char c = peek();
    if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t literal = 0;
      if (!code_point(literal))
        return fail();
      return Node::make_text(code_point_text(literal), ascii_code_point_text(literal));
    }
    ++at_;
    if (is_class_escape_letter(c))
      return Node::make_text(class_escape_text(c, false), class_escape_text(c, true));
    if (char32_t control = control_escape(c))
      return Node::make_text(code_point_text(control), ascii_code_point_text(control));
    switch (c) {
      case 'b':
      case 'B': {
        // On ASCII text Oniguruma's word boundaries are RE2's.
        Node boundary = Node::make_text(c == 'b' ? "\\b" : "\\B");
        boundary.kind = Node::Kind::AsciiText;
        return boundary;
      }
      case 'G':
        // Holds only where the search starts: dropping it keeps every match.
        return Node{};
      case 'A':
        return Node::make_text("\\A", true);
      case 'z':
        return Node::make_text("\\z", true);
      case 'Z':
        return Node::make_text("(?m:$)", true);
      case 'x':
      case 'u':
      case '0': {
        char32_t value = 0;
        if (!numeric_escape(c, value))
          return fail();
        return Node::make_text(code_point_text(value), ascii_code_point_text(value));
      }
      case 'k':
      case 'g': {
        char open = peek();
        if (!more() || (open != '<' && open != '\''))
          return fail();
        ++at_;
        if (!skip_name(open == '<' ? '>' : '\''))
          return fail();
        return Node::any_text();
      }
      case 'p':
      case 'P':
        if (!skip_property())
          return fail();
        return Node::make_text(kAnyCharacter, kAnyAsciiCharacter);
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      // A back-reference (or an octal escape): any text covers both.
      while (more() && peek() >= '0' && peek() <= '9')
        ++at_;
      return Node::any_text();
    }
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      return fail();
    return Node::make_text(code_point_text(static_cast<unsigned char>(c)));
  }

  // `{Name}` or `{^Name}` after \p or \P.
  bool skip_property() {
    if (!expect('{'))
      return false;
    while (more() && peek() != '}') {
      char c = peek();
      if (!(c == '^' || c == '_' || c == ' ' || c == '-' || (c >= '0' && c <= '9') ||
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return false;
      ++at_;
    }
    return expect('}');
  }

  // After '[': the class up to and including its ']'.
  CharSet class_body() {
    if (++depth_ > kMaxDepth) {
      fail();
      return CharSet{};
    }
    bool negated = false;
    if (peek() == '^' && more()) {
      negated = true;
      ++at_;
    }
    CharSet result = class_union(true);
    while (ok_ && peek() == '&' && peek(1) == '&') {
      at_ += 2;
      result.intersect(class_union(false));
    }
    expect(']');
    --depth_;
    return negated ? result.complement() : result;
  }

  // Class items up to ']' or '&&' (neither consumed).
  CharSet class_union(bool at_class_start) {
    CharSet set;
    bool first = at_class_start;
    while (ok_) {
      if (!more()) {
        fail();
        break;
      }
      char c = peek();
      if (c == ']' && !first)
        break;
      if (c == '&' && peek(1) == '&')
        break;
      first = false;
      if (c == '[') {
        if (peek(1) == ':') {
          CharSet posix;
          if (!posix_bracket(posix))
            fail();
          set.unite(posix);
          continue;
        }
        ++at_;
        set.unite(class_body());
        continue;
      }
      CharSet item;
      char32_t single = 0;
      bool is_set = false;
      if (!class_item(item, single, is_set)) {
        fail();
        break;
      }
      if (is_set) {
        set.unite(item);
        continue;
      }
      if (peek() == '-' && peek(1) != ']' && more()) {
        // A range: both ends are single characters.
        ++at_;
        if (peek() == '[') {
          fail();
          break;
        }
        CharSet last_item;
        char32_t last = 0;
        bool last_is_set = false;
        if (!class_item(last_item, last, last_is_set) || last_is_set || last < single) {
          fail();
          break;
        }
        set.add_range(single, last);
        continue;
      }
      set.add(single);
    }
    return set;
  }

  // `[:name:]` or `[:^name:]`, its set in `set`.
  bool posix_bracket(CharSet& set) {
    at_ += 2;
    bool negated = peek() == '^';
    if (negated)
      ++at_;
    std::size_t begin = at_;
    while (more() && peek() >= 'a' && peek() <= 'z')
      ++at_;
    if (at_ == begin || peek() != ':' || peek(1) != ']')
      return false;
    set = posix_bracket_set(source_.substr(begin, at_ - begin));
    if (negated)
      set = set.complement();
    at_ += 2;
    return true;
  }

  // One class item that is not a nested class: a set (`is_set`, in `set`) or one character (in
  // `single`).
  bool class_item(CharSet& set, char32_t& single, bool& is_set) {
    is_set = false;
    if (peek() != '\\')
      return code_point(single);
    ++at_;
    if (!more())
      return false;
    char c = peek();
    if (static_cast<unsigned char>(c) >= 0x80)
      return code_point(single);
    ++at_;
    if (is_class_escape_letter(c)) {
      set = class_escape_set(c);
      is_set = true;
      return true;
    }
    if (char32_t control = control_escape(c)) {
      single = control;
      return true;
    }
    switch (c) {
      case 'b':
        single = '\b';
        return true;
      case 'x':
      case 'u':
      case '0':
        return numeric_escape(c, single);
      case 'p':
      case 'P':
        set = CharSet::unknown();
        is_set = true;
        return skip_property();
      default:
        break;
    }
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      return false;
    single = static_cast<unsigned char>(c);
    return true;
  }

  std::string_view source_;
  bool case_folding_ = false;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

}  // namespace

SupersetPatterns superset_patterns(std::string_view source) {
  PatternReader reader(source);
  std::optional<Node> root = reader.read();
  SupersetPatterns patterns;
  if (!root || nullable(*root, true))
    return patterns;
  drop_nullable_tail(*root);
  bool for_any_text = true;
  bool for_ascii_text = true;
  if (reader.has_case_folding()) {
    // Beyond ASCII only the U+FFFF stand-in, which has no case, may stand in a pattern whose
    // case-insensitive groups are read.
    std::string rest(source);
    for (std::size_t at = rest.find(kStandIn); at != std::string::npos; at = rest.find(kStandIn))
      rest.erase(at, kStandIn.size());
    for_any_text = false;
    for_ascii_text = support::is_ascii(rest);
  }
  // Classes and escapes come out longer than written.
  std::size_t room = source.size() * 2;
  if (for_any_text) {
    patterns.any_text.emplace().reserve(room);
    emit(*root, true, EmitFor{}, *patterns.any_text);
  }
  if (for_ascii_text) {
    patterns.ascii_text.emplace().reserve(room);
    emit(*root, true, EmitFor{true, !reader.has_case_folding()}, *patterns.ascii_text);
  }
  return patterns;
}

std::optional<std::string> superset_pattern(std::string_view source, bool ascii_text) {
  SupersetPatterns patterns = superset_patterns(source);
  return ascii_text ? std::move(patterns.ascii_text) : std::move(patterns.any_text);
}

}  // namespace zarovadav2::highlight::search
