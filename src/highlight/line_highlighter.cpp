/*
 * Splits lines into styled pieces by running a grammar's rules over them, with a stack of open
 * rules kept from line to line, so lines must come in file order. highlight_line strips the line
 * ending and calls tokenize_line, which takes the answer from the memo or lets tokenize_fresh run
 * tokenize_string, the loop that searches, pushes and pops. Scopes are interned nodes that carry
 * their style. fail() spoils one line, while go_plain() ends highlighting for the rest of the
 * file; both return false, and that false travels up to tokenize_line.
 */
#include "highlight/line_highlighter.hpp"

#include <algorithm>
#include <limits>

#include "support/time.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::highlight {
namespace {

// Private patterns (end patterns filled in from their begin match) kept per highlighter before
// the cache starts afresh: a file with thousands of distinct here-document tags stays bounded.
constexpr std::size_t kMaxPrivatePatterns = 2048;

// A node with more children for fixed names than this finds the rest in the highlighter's table.
constexpr std::size_t kMaxScannedChildren = 32;

constexpr double kMebibyte = 1 << 20;

// Oniguruma expects valid UTF-8: every byte of an invalid sequence becomes '?', which keeps every
// offset, so the tokens still fit the line as given.
void replace_invalid_utf8(std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t valid = support::valid_utf8_prefix_length(std::string_view(text).substr(at));
    at += valid;
    if (at < text.size())
      text[at++] = '?';
  }
}

}  // namespace

std::vector<std::string_view> scope_names(const ScopeNode* node) {
  std::vector<std::string_view> names;
  for (; node != nullptr; node = node->parent)
    names.push_back(node->path.scope);
  std::reverse(names.begin(), names.end());
  return names;
}

LineHighlighter::LineHighlighter(const GrammarSet& grammars, std::size_t grammar,
                                 const Theme& theme)
    : grammars_(grammars), grammar_(grammars.compiled(grammar)), theme_(theme) {}

// Interns scope nodes: a parent and a name lead to one node however often they are pushed, so a
// scope path can be compared by pointer. Keys and nodes point at the strings in names_ and at
// other nodes in nodes_, so neither container may move or drop its elements while nodes are in
// use.
const ScopeNode* LineHighlighter::push_scope(const ScopeNode* parent, std::string_view scope) {
  auto known = names_.find(scope);
  const std::string* name = known != names_.end() ? &*known : &*names_.emplace(scope).first;
  NodeKey key{parent, name};
  auto found = children_.find(key);
  if (found != children_.end())
    return found->second;
  ScopeNode& node = nodes_.emplace_back();
  node.path.scope = *name;
  node.path.parent = parent != nullptr ? &parent->path : nullptr;
  node.parent = parent;
  node.style = theme_.style_for(node.path, parent != nullptr ? parent->style : theme_.defaults());
  children_.emplace(key, &node);
  return &node;
}

const ScopeNode* LineHighlighter::push_scopes(const ScopeNode* parent,
                                              const std::optional<std::string>& scopes) {
  return scopes ? push_scope_list(parent, *scopes) : parent;
}

// Works in three ways: no name leaves the parent, a fixed name goes through a cache keyed by the
// address of the ScopeName, and a name that uses captures is resolved for this match. The address
// key needs the grammar's rules to stay in place.
const ScopeNode* LineHighlighter::push_name(const ScopeNode* parent, const ScopeName& name,
                                            std::string_view line,
                                            const std::vector<search::Capture>& captures) {
  if (!name.text)
    return parent;
  if (!name.has_captures) {
    // Once the node's list holds 32 entries it is no longer scanned and lookups go to the table. A
    // name held in both still gives the same node, because push_scope interns it.
    if (parent != nullptr && parent->named_children.size() < kMaxScannedChildren) {
      for (const auto& [known, child] : parent->named_children) {
        if (known == &name)
          return child;
      }
      const ScopeNode* child = push_scope_list(parent, *name.text);
      parent->named_children.emplace_back(&name, child);
      return child;
    }
    auto [it, inserted] = named_children_.try_emplace(NamedKey{parent, &name}, nullptr);
    if (inserted)
      it->second = push_scope_list(parent, *name.text);
    return it->second;
  }
  return push_scopes(parent, name.resolve(line, &captures));
}

// Pushes a space-separated list from left to right: "a.b c.d" adds a.b, then c.d under it, and
// returns the node of c.d. With no space left, substr takes the whole rest.
const ScopeNode* LineHighlighter::push_scope_list(const ScopeNode* parent, std::string_view rest) {
  while (true) {
    std::size_t space = rest.find(' ');
    parent = push_scope(parent, rest.substr(0, space));
    if (space == std::string_view::npos)
      return parent;
    rest.remove_prefix(space + 1);
  }
}

bool LineHighlighter::fail(support::Error error) {
  if (!error_)
    error_ = std::move(error);
  return false;
}

bool LineHighlighter::scan_status(search::ScanStatus status) {
  switch (status) {
    case search::ScanStatus::RetryLimit:
      return fail(support::Error::format("a pattern search gave up at its retry limit of {} steps",
                                         search::kRetryLimitInSearch));
    case search::ScanStatus::Failed:
      return fail(support::Error("pattern search failed"));
    case search::ScanStatus::Matched:
    case search::ScanStatus::NoMatch:
      return true;
  }
  return true;
}

bool LineHighlighter::go_plain(std::string reason) {
  if (!plain_reason_)
    plain_reason_ = std::move(reason);
  return false;
}

// The allowance grows with the text read so far, since tokenize_line adds to text_bytes_: after
// 512 KiB it is the base plus half of the per-MiB amount.
std::chrono::nanoseconds LineHighlighter::text_budget() const {
  const std::chrono::duration<double, std::milli> per_mib = limits_.text_budget_per_mib;
  return limits_.text_budget_base + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        per_mib * (double(text_bytes_) / kMebibyte));
}

// The CPU clock runs no faster than the steady clock, so the budget cannot be spent before as
// much steady time as was left of it at the last reading has passed.
std::chrono::steady_clock::time_point LineHighlighter::text_budget_check_time() const {
  const std::chrono::nanoseconds left = text_budget() - text_cpu_used_;
  return text_cpu_read_at_ + std::max(left, std::chrono::nanoseconds(0));
}

// The CPU clock is not read until enough steady time has passed for the budget to be spent; before
// that the answer is false at the price of a comparison. The CPU time is a difference from the
// first line's reading, so the lines of one highlighter belong on one thread.
bool LineHighlighter::text_budget_spent(std::chrono::steady_clock::time_point now) {
  if (now < text_budget_check_time())
    return false;
  text_cpu_used_ = support::thread_cpu_time() - text_cpu_start_;
  text_cpu_read_at_ = now;
  return text_cpu_used_ >= text_budget();
}

std::string LineHighlighter::text_budget_reason() const {
  return fmt::format("highlighting took longer than {} ms of CPU",
                     std::chrono::duration_cast<std::chrono::milliseconds>(text_budget()).count());
}

bool LineHighlighter::over_budget() {
  // The clock is looked at on one step in 64. The count runs on across lines, so a file of many
  // short lines is checked as well.
  if ((++steps_ & 63) != 0)
    return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < deadline_)
    return false;
  if (now >= line_deadline_)
    return !fail(support::Error::format("the line took longer than {} ms", limits_.budget.count()));
  if (text_budget_spent(now))
    return !go_plain(text_budget_reason());
  // Still within both limits: the next look waits for whichever can run out first.
  deadline_ = std::min(line_deadline_, text_budget_check_time());
  return false;
}

// Searches from `pos` with the patterns of the frame's rule. The return value tells whether the
// search worked and `matched` whether it found something, so callers must check both. A begin/end
// frame with its own end text needs a scanner of its own, cached in end_scanners_ by rule, anchor
// flags and that text.
bool LineHighlighter::find(const Rule& rule, const Frame& frame, bool allow_a, bool allow_g,
                           int pos, search::ScanMatch& out, bool& matched) {
  const search::Scanner* scanner;
  if (rule.kind == RuleKind::BeginEnd && frame.has_end_rule) {
    // Checked before the lookup, so the scanner about to be used is not among those dropped. The
    // cached scanners are built with private_regexes_, so both are emptied together.
    if (private_regexes_.size() > kMaxPrivatePatterns) {
      end_scanners_.clear();
      private_regexes_.clear();
      search_.clear_private();
    }
    std::string key = fmt::format("{}:{}:{}", rule.id, allow_a * 2 + allow_g, frame.end_rule);
    auto found = end_scanners_.find(key);
    if (found == end_scanners_.end()) {
      found =
          end_scanners_
              .emplace(std::move(key), grammar_.scanner_with_end(rule, allow_a, allow_g,
                                                                 frame.end_rule, private_regexes_))
              .first;
    }
    scanner = &found->second;
  } else {
    scanner = &grammar_.scanner(rule, allow_a, allow_g);
  }
  search::ScanStatus status = search_.find(*scanner, pos, out);
  matched = status == search::ScanStatus::Matched;
  return scan_status(status);
}

bool LineHighlighter::find_while(const Rule& rule, const Frame& frame, bool allow_a, bool allow_g,
                                 int pos, search::ScanMatch& out, bool& matched) {
  search::Scanner own;
  const search::Scanner* scanner;
  if (frame.has_end_rule) {
    // The filled-in text is one pattern, so a scanner with a single entry is built on the spot;
    // `own` has to live until the search has returned.
    own.regexes.push_back(private_regexes_.get(
        rule.end.has_anchor ? resolve_anchors(frame.end_rule, allow_a, allow_g) : frame.end_rule));
    own.ids.push_back(kWhileRuleId);
    scanner = &own;
  } else {
    scanner = &grammar_.while_scanner(rule, allow_a, allow_g);
  }
  search::ScanStatus status = search_.find(*scanner, pos, out);
  matched = status == search::ScanStatus::Matched;
  return scan_status(status);
}

// Searches the top rule, then the injections whose selector fits the current scopes. An injected
// match wins when it starts earlier; on the same start it needs priority -1. With the rule
// matching at 5, an injection at 3 wins, while one at 5 with priority 0 loses.
bool LineHighlighter::match_rule_or_injections(bool first_line, int line_pos, int anchor,
                                               search::ScanMatch& out, bool& matched) {
  const Frame& top = stack_.back();
  if (!find(grammar_.rule(top.rule), top, first_line, line_pos == anchor, line_pos, out, matched))
    return false;
  const std::vector<Injection>& injections = grammar_.injections();
  if (injections.empty())
    return true;
  std::vector<std::string_view> scopes = scope_names(top.content_scopes);
  int best_start = std::numeric_limits<int>::max();
  int best_priority = 0;
  search::ScanMatch best;
  search::ScanMatch candidate;
  Frame plain;
  for (const Injection& injection : injections) {
    if (!injection.selector.matches(scopes))
      continue;
    bool found = false;
    if (!find(grammar_.rule(injection.rule), plain, first_line, line_pos == anchor, line_pos,
              candidate, found))
      return false;
    // The comparison is >=, so of injections starting at one place the first in the list stays.
    // One that starts at line_pos cannot be beaten, which ends the loop.
    if (!found || candidate.captures[0].start >= best_start)
      continue;
    best_start = candidate.captures[0].start;
    best_priority = injection.selector.priority;
    std::swap(best, candidate);
    if (best_start == line_pos)
      break;
  }
  if (best_start == std::numeric_limits<int>::max())
    return true;
  if (!matched || best_start < out.captures[0].start ||
      (best_priority == -1 && best_start == out.captures[0].start)) {
    out = std::move(best);
    matched = true;
  }
  return true;
}

// One set of buffers per nesting depth, so a nested tokenize_string does not overwrite the match
// its caller is still reading. Callers hold references while deeper levels make the container
// grow, so growth must not move its elements.
LineHighlighter::DepthBuffers& LineHighlighter::depth_buffers(int depth) {
  auto index = static_cast<std::size_t>(depth);
  if (index >= depth_buffers_.size())
    depth_buffers_.resize(index + 1);
  return depth_buffers_[index];
}

// Gives the captures of a match their scopes, with `local` as a stack of open captures. With named
// captures 0 over 0-10, 1 over 0-4 and 2 over 6-9, reaching capture 2 closes 1 at 4 and fills 4-6
// with the scopes of 0. What is still open at the end is closed innermost first. captures[0], the
// whole match, must exist when there are rules.
bool LineHighlighter::handle_captures(const char* text, bool first_line, std::size_t frame_index,
                                      const std::vector<CaptureRule>& rules,
                                      const std::vector<search::Capture>& captures, Tokens& tokens,
                                      int depth) {
  if (rules.empty())
    return true;
  std::string_view line(text, search_.subject_length());
  const ScopeNode* frame_content = stack_[frame_index].content_scopes;
  std::size_t count = std::min(rules.size(), captures.size());
  std::vector<CaptureScope>& local = depth_buffers(depth).scopes;
  local.clear();
  int max_end = captures[0].end;
  for (std::size_t i = 0; i < count; ++i) {
    const CaptureRule& rule = rules[i];
    if (!rule.present)
      continue;
    const search::Capture& capture = captures[i];
    if (capture.length() == 0)
      continue;
    // A group inside a lookahead may start beyond the whole match; that text is not consumed yet,
    // so it gets no scopes here.
    if (capture.start > max_end)
      break;
    while (!local.empty() && local.back().end <= capture.start) {
      tokens.produce(local.back().scopes, local.back().end);
      local.pop_back();
    }
    tokens.produce(local.empty() ? frame_content : local.back().scopes, capture.start);
    if (rule.retokenize != 0) {
      if (depth + 1 > kMaxCaptureDepth)
        return fail(support::Error::format("captures nested deeper than {}", kMaxCaptureDepth));
      const ScopeNode* name_scopes = push_name(frame_content, rule.name, line, captures);
      const ScopeNode* content_scopes = push_name(name_scopes, rule.content_name, line, captures);
      // The captured text is tokenized on a stack whose top is the frame the captures belong to.
      std::vector<Frame>& above = depth_buffers(depth).above;
      // Frames lie above this one when a while condition lower in the stack has captures. They are
      // moved aside and put back after the nested run, also when it failed.
      above.assign(std::make_move_iterator(stack_.begin() + frame_index + 1),
                   std::make_move_iterator(stack_.end()));
      stack_.resize(frame_index + 1);
      std::size_t floor = stack_.size();
      Frame frame;
      frame.rule = rule.retokenize;
      frame.enter_pos = capture.start;
      frame.name_scopes = name_scopes;
      frame.content_scopes = content_scopes;
      stack_.push_back(std::move(frame));
      // The nested run sets a subject that ends at capture.end, so the outer one has to come back
      // before the search goes on. Both begin at `text`, which keeps offsets those of the line.
      search::SearchContext::Subject outer = search_.current_subject();
      bool ok = tokenize_string(text, capture.end, first_line && capture.start == 0, capture.start,
                                tokens, false, depth + 1);
      // Drops the pushed frame and whatever rules the captured text left open, so they do not leak
      // into the rest of the line.
      stack_.resize(floor);
      for (Frame& moved : above)
        stack_.push_back(std::move(moved));
      search_.restore_subject(outer);
      if (!ok)
        return false;
      continue;
    }
    if (rule.name.text) {
      const ScopeNode* base = local.empty() ? frame_content : local.back().scopes;
      local.push_back(CaptureScope{push_name(base, rule.name, line, captures), capture.end});
    }
  }
  while (!local.empty()) {
    tokens.produce(local.back().scopes, local.back().end);
    local.pop_back();
  }
  return true;
}

// Before a line is matched, its open while rules must show that they still hold. They are checked
// from the outermost in, and the first that does not match is removed with the frames above it.
// With a condition that matches "> " at the line start, line_pos and anchor move to 2 and the
// line's own matching starts there.
bool LineHighlighter::check_while_conditions(const char* text, bool& first_line, int& line_pos,
                                             int& anchor, Tokens& tokens) {
  anchor = stack_.back().begin_captured_eol ? 0 : -1;
  std::vector<std::size_t> while_frames;  // outermost first
  for (std::size_t i = 0; i < stack_.size(); ++i) {
    if (grammar_.rule(stack_[i].rule).kind == RuleKind::BeginWhile)
      while_frames.push_back(i);
  }
  // The while conditions are checked before the line's own matches, at the same depth.
  search::ScanMatch& match = depth_buffers(0).match;
  for (std::size_t index : while_frames) {
    const Rule& rule = grammar_.rule(stack_[index].rule);
    bool matched = false;
    if (!find_while(rule, stack_[index], first_line, line_pos == anchor, line_pos, match, matched))
      return false;
    if (!matched || match.id != kWhileRuleId) {
      stack_.resize(index);
      break;
    }
    if (!match.captures.empty()) {
      tokens.produce(stack_[index].content_scopes, match.captures[0].start);
      if (!handle_captures(text, first_line, index, rule.end_captures, match.captures, tokens, 0))
        return false;
      tokens.produce(stack_[index].content_scopes, match.captures[0].end);
      anchor = match.captures[0].end;
      if (match.captures[0].end > line_pos) {
        line_pos = match.captures[0].end;
        first_line = false;
      }
    }
  }
  return true;
}

// Matches rules from line_pos to the end of the text. A turn finds the next match, gives the text
// before it the current scopes, then pops the top rule or pushes a new one. A match that consumes
// nothing has to pass the checks below, which stop the line where the loop would otherwise run on.
// On false the stack may be left half changed; tokenize_fresh puts it back.
bool LineHighlighter::tokenize_string(const char* text, int length, bool first_line, int line_pos,
                                      Tokens& tokens, bool check_while, int depth) {
  search_.set_subject(text, length);
  std::string_view line(text, length);
  int anchor = -1;
  if (check_while && !check_while_conditions(text, first_line, line_pos, anchor, tokens))
    return false;
  search::ScanMatch& match = depth_buffers(depth).match;
  while (true) {
    if (over_budget())
      return false;
    bool matched = false;
    if (!match_rule_or_injections(first_line, line_pos, anchor, match, matched))
      return false;
    if (!matched) {
      tokens.produce(stack_.back().content_scopes, length);
      return true;
    }
    const std::vector<search::Capture>& captures = match.captures;
    const int start = captures[0].start;
    const int end = captures[0].end;
    const bool advanced = end > line_pos;

    if (match.id == kEndRuleId) {
      Frame& top = stack_.back();
      const Rule& rule = grammar_.rule(top.rule);
      tokens.produce(top.content_scopes, start);
      // The end match belongs to the rule's name but not to its content name, so the content
      // scopes are dropped before its captures are handled.
      top.content_scopes = top.name_scopes;
      if (!handle_captures(text, first_line, stack_.size() - 1, rule.end_captures, captures, tokens,
                           depth))
        return false;
      // Read from the stack again: handle_captures may reallocate it, after which `top` would
      // dangle.
      tokens.produce(stack_.back().content_scopes, end);
      Frame popped = std::move(stack_.back());
      stack_.pop_back();
      anchor = popped.anchor_pos;
      if (!advanced && popped.enter_pos == line_pos) {
        // The grammar pushed and popped a rule without advancing: stay in it for this line.
        stack_.push_back(std::move(popped));
        tokens.produce(stack_.back().content_scopes, length);
        return true;
      }
    } else {
      const Rule& rule = grammar_.rule(match.id);
      tokens.produce(stack_.back().content_scopes, start);
      std::size_t before = stack_.size();
      if (before >= kMaxRuleDepth)
        return go_plain(fmt::format("rules nested deeper than {}", kMaxRuleDepth));
      const ScopeNode* name_scopes =
          push_name(stack_.back().content_scopes, rule.name, line, captures);
      Frame frame;
      frame.rule = match.id;
      frame.enter_pos = line_pos;
      frame.anchor_pos = anchor;
      // In a line's own run this means the line feed was matched too; check_while_conditions then
      // puts the anchor at the start of the next line.
      frame.begin_captured_eol = end == length;
      frame.name_scopes = name_scopes;
      frame.content_scopes = name_scopes;
      stack_.push_back(std::move(frame));

      if (rule.kind == RuleKind::BeginEnd || rule.kind == RuleKind::BeginWhile) {
        if (!handle_captures(text, first_line, stack_.size() - 1, rule.begin_captures, captures,
                             tokens, depth))
          return false;
        tokens.produce(stack_.back().content_scopes, end);
        anchor = end;
        Frame& pushed = stack_.back();
        pushed.content_scopes = push_name(name_scopes, rule.content_name, line, captures);
        // An end pattern that refers to the begin match can differ from push to push, so its text
        // is kept in the frame: a begin match that captured EOF gives an end pattern looking for
        // EOF.
        if (rule.end.has_back_references) {
          pushed.has_end_rule = true;
          pushed.end_rule = rule.end.with_back_references(line, captures);
        }
        if (!advanced) {
          // Pushing the same rule again at the same place would never end: stop the line here.
          bool same = false;
          // Frames pushed at this place lie directly under the new one, so the walk stops at the
          // first with another enter_pos. Rules open since earlier lines have -1 and do not count.
          for (std::size_t i = before; i-- > 0 && stack_[i].enter_pos == pushed.enter_pos;) {
            if (stack_[i].rule == pushed.rule) {
              same = true;
              break;
            }
          }
          if (same) {
            stack_.pop_back();
            tokens.produce(stack_.back().content_scopes, length);
            return true;
          }
        }
      } else {
        // This kind of match is on the stack just so that its captures find its scopes there, and
        // it comes off again at once.
        if (!handle_captures(text, first_line, stack_.size() - 1, rule.begin_captures, captures,
                             tokens, depth))
          return false;
        tokens.produce(stack_.back().content_scopes, end);
        stack_.pop_back();
        if (!advanced) {
          // A match that consumes nothing: leave the enclosing rule and stop the line here.
          if (stack_.size() > 1)
            stack_.pop_back();
          tokens.produce(stack_.back().content_scopes, length);
          return true;
        }
      }
    }
    if (end > line_pos) {
      line_pos = end;
      first_line = false;
    }
  }
}

// Positions are left out of the hash, as tokenize_line resets them before it stores a stack it has
// matched with. Scope nodes are interned, so hashing the address stands for the whole scope path.
std::size_t LineHighlighter::StackHash::operator()(const std::vector<Frame>& stack) const {
  std::size_t hash = stack.size();
  auto mix = [&](std::size_t value) { hash = (hash ^ value) * 0x100000001b3ULL; };
  for (const Frame& frame : stack) {
    mix(static_cast<std::size_t>(frame.rule));
    mix(std::hash<const void*>()(frame.content_scopes));
    mix(frame.begin_captured_eol * 2 + frame.has_end_rule);
    if (frame.has_end_rule)
      mix(std::hash<std::string>()(frame.end_rule));
  }
  return hash;
}

std::size_t LineHighlighter::StackHash::bytes(const std::vector<Frame>& stack) {
  std::size_t total = stack.size() * sizeof(Frame);
  for (const Frame& frame : stack)
    total += frame.end_rule.capacity();
  return total;
}

// The order of the steps matters: the budget is checked first, then the length, then the memo, and
// real matching comes last. A line that fails leaves stack_, state_id_ and started_ as they were
// before matching, so the next line goes on from there. `line` comes without its line ending.
support::Result<void> LineHighlighter::tokenize_line(std::string_view line,
                                                     std::vector<Token>& tokens) {
  tokens.clear();
  ++line_count_;
  text_bytes_ += line.size() + 1;
  const auto now = std::chrono::steady_clock::now();
  if (line_count_ == 1) {
    text_cpu_start_ = support::thread_cpu_time();
    text_cpu_read_at_ = now;
  }
  bool first_line = !started_;
  if (first_line) {
    stack_.clear();
    const Rule& root = grammar_.rule(grammar_.root_rule());
    std::optional<std::string> name = root.name.resolve({}, nullptr);
    const ScopeNode* scopes = push_scope(nullptr, name ? std::string_view(*name) : "unknown");
    Frame frame;
    frame.rule = grammar_.root_rule();
    frame.name_scopes = scopes;
    frame.content_scopes = scopes;
    stack_.push_back(std::move(frame));
  }
  if (!plain_rest_ && text_budget_spent(now))
    plain_rest_ = PlainRest{line_count_, text_budget_reason()};
  if (plain_rest_)
    return plain_line(tokens);
  if (line.size() > limits_.max_tokenized_length) {
    // Too long to match: the line gets one token in the scopes it starts in, and the open rules
    // pass on unchanged. On the first line the state still needs an id, or the next line could not
    // use the memo.
    tokens.push_back(Token{0, stack_.back().content_scopes});
    if (first_line && memo_enabled_)
      state_id_ = memo_.intern(stack_);
    started_ = true;
    return {};
  }
  // The first line is not remembered: \A and the first-line anchors hold only there.
  std::optional<std::uint32_t> before = first_line ? std::nullopt : state_id_;
  if (before) {
    // The key is the state before the line plus its text, which together settle the tokens and the
    // state after it. The stack is replaced just when the state changes.
    if (const auto* known = memo_.find(*before, line)) {
      tokens = known->tokens;
      if (known->next_state != *before)
        stack_ = memo_.state(known->next_state);
      state_id_ = known->next_state;
      return {};
    }
  }
  if (!tokenize_fresh(line, first_line, tokens, now)) {
    if (!plain_reason_)
      return error_ ? *error_ : support::Error("highlighting failed");
    plain_rest_ = PlainRest{line_count_, std::move(*plain_reason_)};
    return plain_line(tokens);
  }
  started_ = true;
  // Positions are of this line only; the next line starts with none, so the stack is kept so.
  for (Frame& frame : stack_) {
    // Left in place, an old position could equal one in the next line and set off the checks for
    // matches that consume nothing.
    frame.enter_pos = -1;
    frame.anchor_pos = -1;
  }
  state_id_ = memo_enabled_ ? memo_.intern(stack_) : std::nullopt;
  if (before && state_id_)
    memo_.remember(*before, line, tokens, *state_id_);
  return {};
}

support::Result<void> LineHighlighter::plain_line(std::vector<Token>& tokens) {
  // Uses the root frame, so the line gets the file's basic style whatever rules are open.
  tokens.assign(1, Token{0, stack_.front().content_scopes});
  started_ = true;
  return {};
}

bool LineHighlighter::tokenize_fresh(std::string_view line, bool first_line,
                                     std::vector<Token>& tokens,
                                     std::chrono::steady_clock::time_point now) {
  // Kept in a member so its room is reused line after line.
  std::vector<Frame>& saved = saved_stack_;
  saved = stack_;
  line_.assign(line);
  if (!support::is_valid_utf8(line_))
    replace_invalid_utf8(line_);
  // Patterns see a line feed at the end of the line, so `length` is one more than the line itself:
  // "ab" gives 3.
  line_.push_back('\n');
  error_.reset();
  plain_reason_.reset();
  line_deadline_ = now + limits_.budget;
  deadline_ = std::min(line_deadline_, text_budget_check_time());
  Tokens sink{&tokens, 0};
  const int length = static_cast<int>(line_.size());
  if (!tokenize_string(line_.data(), length, first_line, 0, sink, true, 0)) {
    stack_ = saved;
    tokens.clear();
    return false;
  }
  // A token at length - 1 covers just the added line feed: for "ab" that is one starting at 2. An
  // empty line loses its token that way and gets one back below, so a success gives at least one
  // token.
  if (!tokens.empty() && tokens.back().start == length - 1)
    tokens.pop_back();
  if (tokens.empty())
    tokens.push_back(Token{0, stack_.back().content_scopes});
  return true;
}

// The tokens are worked out without the line ending, but the last one is stretched to line.size(),
// so the pieces still cover it: "a\r\n" in one style is one piece from 0 to 3.
support::Result<void> LineHighlighter::highlight_line(std::string_view line,
                                                      std::vector<StyledPiece>& pieces) {
  pieces.clear();
  std::string_view content = line;
  if (!content.empty() && content.back() == '\n') {
    content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r')
      content.remove_suffix(1);
  }
  std::vector<Token>& tokens = token_buffer_;
  support::Result<void> result = tokenize_line(content, tokens);
  if (!result)
    return result;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::size_t start = std::min<std::size_t>(tokens[i].start, line.size());
    std::size_t end = i + 1 < tokens.size()
                          ? std::min<std::size_t>(tokens[i + 1].start, line.size())
                          : line.size();
    if (end <= start)
      continue;
    // Neighbours drawn alike are one piece: fewer sections to lay out and draw.
    const Style& style = tokens[i].scopes->style;
    if (!pieces.empty() && pieces.back().end == start && pieces.back().style == style)
      pieces.back().end = end;
    else
      pieces.push_back(StyledPiece{start, end, style});
  }
  return {};
}

}  // namespace zarovadav2::highlight
