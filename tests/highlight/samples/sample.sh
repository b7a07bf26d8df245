#!/usr/bin/env bash
set -euo pipefail

# comment
name=${1:-world}
readonly count=$((2 + 3))
files=("a b" c)

greet() {
  local who="$1"
  echo "Hello, ${who}! $(date +%Y)" >&2
}

for f in "${files[@]}"; do
  if [[ -f "$f" && $count -gt 1 ]]; then
    greet "$f" | tr 'a-z' 'A-Z'
  fi
done
cat <<EOT
here $name
EOT
case "$name" in
  w*) echo yes ;;
  *) exit 1 ;;
esac
