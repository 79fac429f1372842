#!/usr/bin/env bash
# Runs every solar-iv-measure command of the fenced shell blocks of README.md and docs/*.md,
# page by page and in the order a reader meets them, each page in a scratch copy of the files
# the project ships, so that an example naming a file nobody supplies, an option the command
# no longer takes or a command line it refuses fails here before a reader finds it.
#
#   bash tests/docs/run_examples.sh COMMAND SOURCE_DIR
#
# COMMAND is the built solar-iv-measure; the examples name it build/batch/solar-iv-measure
# (from the top of the tree) or solar-iv-measure (installed). A command fails the check when
# it exits with 2 (a wrong command line) or its standard error says a file it names is not
# there. Exit status 1 is an answer some examples show (two listings that differ), not a
# failure. Prints each command with its exit status.
set -uo pipefail
command=$(realpath "$1")
source_dir=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

pages=("$source_dir/README.md")
for page in "$source_dir"/docs/*.md; do pages+=("$page"); done

# The lines of the page's ```sh blocks that start a solar-iv-measure command, joined over a
# trailing backslash.
commands_of() {
  awk '
    /^```/ { if (inblock) { inblock = 0 } else if ($0 ~ /^```(sh|bash|console)?[ \t]*$/) { inblock = 1 }; next }
    !inblock { next }
    {
      line = $0
      if (pending != "") { line = pending " " line; pending = "" }
      if (line ~ /\\$/) { sub(/\\$/, "", line); pending = line; next }
      if (line ~ /^[ \t]*(build\/batch\/)?solar-iv-measure([ \t]|$)/) print line
    }' "$1"
}

failed=0
ran=0
for page in "${pages[@]}"; do
  name=${page#"$source_dir"/}
  work="$scratch/${name//\//_}"
  mkdir -p "$work/build/batch" "$work/bin" "$work/data"
  cp -r "$source_dir/data/examples" "$work/data/examples"
  ln -s "$command" "$work/build/batch/solar-iv-measure"
  ln -s "$command" "$work/bin/solar-iv-measure"
  while IFS= read -r line; do
    ran=$((ran + 1))
    (cd "$work" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 bash -c "$line" >"$work/.out" 2>"$work/.err")
    status=$?
    verdict=ok
    if [ "$status" -eq 2 ]; then
      verdict="FAILED: a wrong command line"
    elif grep -qE "No such file or directory|unknown option" "$work/.err"; then
      verdict="FAILED: a file or an option that is not there"
    fi
    printf '%s: [%d] %s\n' "$name" "$status" "$line"
    if [ "$verdict" != ok ]; then
      failed=$((failed + 1))
      echo "  $verdict"
      sed 's/^/  | /' "$work/.err" | head -5
    fi
  done < <(commands_of "$page")
done

echo "$ran commands run, $failed failed"
[ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
