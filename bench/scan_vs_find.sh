#!/usr/bin/env bash
# Scan throughput against fd (Debian's fd-find, one thread) and GNU find: generates a tree of 101,050
# folders holding 1,000 skills (plus folders that all pass over), walks it with the scan's walk, with
# `fdfind -j1` and with find using the same prunes, the three in turns, and prints folders per second
# for each and the walk's ratio to each. fd is the anchor; without fdfind its line is left out.
# BASELINE_BENCH names another build's skills_scan_bench to walk in the same turns (a before/after).
# Usage: bench/scan_vs_find.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-$(dirname "$0")/../build-skills}
runs=${2:-5}
bench="$build/skills_scan_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }

tree=$(mktemp -d /tmp/penwick-scan-tree.XXXXXX)
trap 'rm -rf "$tree"' EXIT

echo "generating the tree in $tree ..."
for p in $(seq -w 0 49); do
  mkdir -p "$tree/p$p"/m{00..19}/l{00..99}
  for m in $(seq -w 0 19); do
    printf -- '---\nname: l00\ndescription: Generated skill %s-%s.\n---\n\n# Skill\n' "$p" "$m" >"$tree/p$p/m$m/l00/SKILL.md"
    printf '# Notes\n' >"$tree/p$p/m$m/README.md"
  done
  # Folders both walks pass over, with content that would cost time if entered.
  mkdir -p "$tree/p$p"/{node_modules,.git,build,target,dist,.cache}/{a,b,c}/{d,e,f}
  touch "$tree/p$p/node_modules/a/d/SKILL.md" "$tree/p$p/.git/a/d/skill.md"
done
deep="$tree"
for level in $(seq 1 14); do deep="$deep/d$level"; done
mkdir -p "$deep"
printf -- '---\nname: d12\n---\n' >"$tree/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/SKILL.md"
printf -- '---\nname: d14\n---\n' >"$deep/SKILL.md"

# The walk lists folders down to depth 12 and sees the files in them, at depth 13.
prunes=( \( -type d \( \( -name '.*' ! -name .claude \) -o -name dist -o -name node_modules -o -name build
  -o -name CacheStorage -o -name target -o -name 'Music Library.musiclibrary' -o -name vendor
  -o -name 'Photos Library.photoslibrary' -o -name Caches
  -o -path '/System*' -o -path '/private*' -o -path '/dev*' -o -path '/Volumes*' -o -path '/usr*' -o -path '/bin*'
  -o -path '/sbin*' -o -path '/cores*' -o -path '/opt*' -o -path '/Library*' -o -path '/proc*' -o -path '/sys*' \)
  -prune \) )
find_skills() { find "$tree" -maxdepth 13 "${prunes[@]}" -o \( -type f -iname SKILL.md -print \); }
# fd reads no ignore files here, as the walk reads none; it passes over every hidden name (the tree
# has no .claude or .agents folder, the only hidden ones the walk enters), and the system paths lie
# outside the tree.
fd_prunes=()
for name in dist node_modules build CacheStorage target 'Music Library.musiclibrary' vendor \
  'Photos Library.photoslibrary' Caches; do fd_prunes+=(--exclude "$name"); done
fd_skills() { fdfind -j1 --no-ignore --max-depth 13 --type f --ignore-case "${fd_prunes[@]}" '^skill\.md$' "$tree"; }
have_fd=1
command -v fdfind >/dev/null 2>&1 || { have_fd=0; echo "no fdfind (apt-get install fd-find): fd's line is left out" >&2; }

folders=$(find "$tree" -maxdepth 12 "${prunes[@]}" -o \( -type d -print \) | wc -l)
find_found=$(find_skills | wc -l)
# One walk, unwatched, as fd and find walk once.
walk_once() { walk_with "$bench" "$@"; }
walk_with() {
  local binary=$1
  shift
  env PENWICK_SCAN_TREE="$tree" "$binary" --benchmark_filter='BM_walk_tree/progress:0' --benchmark_min_time=0 "$@"
}
baseline=${BASELINE_BENCH:-}
walk_counter() {  # a counter of the walk's CSV report, by its column name
  walk_once \
    --benchmark_format=csv 2>/dev/null | awk -F, -v name="\"$1\"" '
      NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i; next }
      /BM_walk_tree/ { printf "%d\n", $column }'
}
echo "folders listed: find $folders, walk $(walk_counter folders)"
echo "SKILL.md found: find $find_found, walk $(walk_counter skills)"
[ "$have_fd" = 1 ] && echo "SKILL.md found: fd $(fd_skills | wc -l)"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
# Wall and CPU (user + system) seconds of one process: on a loaded machine the wall time counts the
# waits for a core, the CPU time does not.
times_of() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.6f %.6f\n", $1, $2 + $3 }'
}

declare -A wall cpu
tools=(walk)
[ -n "$baseline" ] && tools+=(baseline)
[ "$have_fd" = 1 ] && tools+=(fd)
tools+=(find)
run_tool() {
  case $1 in
    walk) walk_once ;;
    baseline) walk_with "$baseline" ;;
    fd) fd_skills ;;
    find) find_skills ;;
  esac
}
for _ in $(seq "$runs"); do
  for tool in "${tools[@]}"; do
    read -r w c < <(times_of run_tool "$tool")
    wall[$tool]+="$w " cpu[$tool]+="$c "
  done
done

of() { printf '%s\n' ${1} | "$2"; }
echo "whole process, median of $runs runs (one walk each, in turns), load average $(cut -d' ' -f1-3 /proc/loadavg):"
printf '  %-10s %9s %15s %9s %15s %12s\n' "" "wall s" "(range)" "CPU s" "(range)" "folders/CPU s"
for tool in "${tools[@]}"; do
  printf '  %-10s %9.3f %15s %9.3f %15s %12.0f\n' "$tool" "$(of "${wall[$tool]}" median)" "$(of "${wall[$tool]}" range)" \
    "$(of "${cpu[$tool]}" median)" "$(of "${cpu[$tool]}" range)" "$(awk -v n="$folders" -v c="$(of "${cpu[$tool]}" median)" 'BEGIN { print n / c }')"
done
ratio() {  # the first tool's median over the second's, wall and CPU
  awk -v a="$(of "${wall[$1]}" median)" -v b="$(of "${wall[$2]}" median)" -v c="$(of "${cpu[$1]}" median)" \
    -v d="$(of "${cpu[$2]}" median)" -v name="$1 / $2" 'BEGIN { printf "  %-18s wall %.2f  CPU %.2f\n", name, a / b, c / d }'
}
for first in walk ${baseline:+baseline}; do
  [ "$have_fd" = 1 ] && ratio "$first" fd
  ratio "$first" find
done
