/*
 * Builds each folder's ignore rules from its parent's and decides whether a path is ignored.
 * `extend_rules` puts a folder's own layers in front of the inherited ones, and
 * `IgnoreRules::match` relies on that order when it returns the first verdict other than None.
 * `match_layer` turns the walked path into the one a layer's patterns expect.
 */
#include "walker/ignore_rules.hpp"

namespace condensa::walker {
namespace {

IgnoreMatch match_layer(const IgnoreLayer& layer, std::string_view relative_path, bool is_dir) {
  const FolderPosition& position = layer.position;
  // With `strip` 4 for the folder "src", the path "src/a.c" is matched as "a.c".
  if (position.above_root.empty())
    return layer.rules->matched(relative_path.substr(position.strip), is_dir);
  // With `above_root` "u/proj", the path "a.c" is matched as "u/proj/a.c". The buffer is per
  // thread, so calls reuse its capacity without a lock.
  thread_local std::string candidate;
  candidate.assign(position.above_root);
  if (!relative_path.empty()) {
    candidate += '/';
    candidate.append(relative_path);
  }
  return layer.rules->matched(candidate, is_dir);
}

bool has_rules(const std::shared_ptr<const Gitignore>& rules) {
  return rules && !rules->empty();
}

}  // namespace

IgnoreMatch IgnoreRules::match(std::string_view relative_path, bool is_dir) const {
  // A Whitelist verdict ends the search too: "!a.log" in an ".ignore" file wins over "*.log" in a
  // ".gitignore".
  for (const IgnoreLayer& layer : dot_ignores) {
    if (IgnoreMatch m = match_layer(layer, relative_path, is_dir); m != IgnoreMatch::None)
      return m;
  }
  if (!in_repository)
    return IgnoreMatch::None;
  for (const IgnoreLayer& layer : git_ignores) {
    if (IgnoreMatch m = match_layer(layer, relative_path, is_dir); m != IgnoreMatch::None)
      return m;
  }
  if (git_exclude) {
    if (IgnoreMatch m = match_layer(*git_exclude, relative_path, is_dir); m != IgnoreMatch::None)
      return m;
  }
  if (git_global)
    return match_layer(*git_global, relative_path, is_dir);
  return IgnoreMatch::None;
}

std::shared_ptr<const IgnoreRules> extend_rules(const std::shared_ptr<const IgnoreRules>& parent,
                                                FolderIgnoreFiles files, FolderPosition position) {
  bool adds_git_ignore =
      has_rules(files.git_ignore) && (files.is_repository_top || (parent && parent->in_repository));
  // A repository's top folder needs its own object even without patterns, because `in_repository`
  // and the inherited git layers change there.
  if (parent && !has_rules(files.dot_ignore) && !adds_git_ignore && !files.is_repository_top)
    return parent;
  auto rules = parent ? std::make_shared<IgnoreRules>(*parent) : std::make_shared<IgnoreRules>();
  if (has_rules(files.dot_ignore))
    rules->dot_ignores.insert(rules->dot_ignores.begin(), IgnoreLayer{files.dot_ignore, position});
  if (files.is_repository_top) {
    // A repository's own top folder ends the reach of the .gitignore files above it.
    rules->in_repository = true;
    // Must come before the folder's own ".gitignore" is inserted below, or that layer would be
    // dropped too.
    rules->git_ignores.clear();
    rules->git_exclude.reset();
    rules->git_global.reset();
    if (has_rules(files.git_exclude))
      rules->git_exclude = IgnoreLayer{files.git_exclude, position};
    // As in ripgrep, the global file's patterns see the path relative to the walked root,
    // wherever the repository's top folder is.
    if (has_rules(files.git_global))
      rules->git_global = IgnoreLayer{files.git_global, FolderPosition{}};
  }
  if (adds_git_ignore)
    rules->git_ignores.insert(rules->git_ignores.begin(), IgnoreLayer{files.git_ignore, position});
  return rules;
}

}  // namespace condensa::walker
