#!/usr/bin/env bash
# Scan throughput against GNU find: generates a tree of 101,050 folders holding 1,000 skills (plus
# folders that both pass over), walks it with the scan's walk and with find using the same prunes,
# and prints folders per second for each and their ratio. Usage: bench/scan_vs_find.sh [BUILD_DIR] [RUNS]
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

folders=$(find "$tree" -maxdepth 12 "${prunes[@]}" -o \( -type d -print \) | wc -l)
find_found=$(find_skills | wc -l)
walk_counter() {  # a counter of the walk's CSV report, by its column name
  PENWICK_SCAN_TREE="$tree" "$bench" --benchmark_filter=BM_walk_tree --benchmark_min_time=0 \
    --benchmark_format=csv 2>/dev/null | awk -F, -v name="\"$1\"" '
      NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) column = i; next }
      /BM_walk_tree/ { printf "%d\n", $column }'
}
echo "folders listed: find $folders, walk $(walk_counter folders)"
echo "SKILL.md found: find $find_found, walk $(walk_counter skills)"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds_of() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

walk_times=() find_times=()
for _ in $(seq "$runs"); do
  walk_times+=("$(seconds_of env PENWICK_SCAN_TREE="$tree" "$bench" --benchmark_filter=BM_walk_tree --benchmark_min_time=0)")
  find_times+=("$(seconds_of find_skills)")
done
walk=$(printf '%s\n' "${walk_times[@]}" | median)
find=$(printf '%s\n' "${find_times[@]}" | median)
awk -v n="$folders" -v w="$walk" -v f="$find" -v runs="$runs" 'BEGIN {
  printf "whole process, median of %d runs (one walk each):\n", runs
  printf "  scan walk  %.3f s  %9.0f folders/s\n", w, n / w
  printf "  GNU find   %.3f s  %9.0f folders/s\n", f, n / f
  printf "  walk time / find time = %.2f\n", w / f
}'
