#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build once over its seed corpus in tests/data/fuzz/<target>/
# (the seeds and the inputs that once crashed it), adding no new inputs: the fuzz build and the
# readers stay sound on them. Fails when a target has no seeds or a seed folder no target.
#   tests/run_fuzz_seeds.sh build/fuzz
set -euo pipefail
build=${1:?usage: run_fuzz_seeds.sh FUZZ_BUILD_DIR}
seeds=$(cd "$(dirname "$0")" && pwd)/data/fuzz
logs=$build/fuzz-seed-logs
mkdir -p "$logs"
status=0
shopt -s nullglob
targets=("$build"/fuzzers/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzz_seeds: no fuzz targets in $build/fuzzers" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  inputs=("$seeds/$name"/*)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "run_fuzz_seeds: $name has no seeds in $seeds/$name" >&2
    status=1
    continue
  fi
  if "$target" -rss_limit_mb=4096 "${inputs[@]}" >"$logs/$name.log" 2>&1; then
    echo "run_fuzz_seeds: $name: ${#inputs[@]} inputs sound"
  else
    echo "run_fuzz_seeds: $name failed on its seeds:" >&2
    tail -n 40 "$logs/$name.log" >&2
    status=1
  fi
done
for folder in "$seeds"/*/; do
  name=$(basename "$folder")
  if [ ! -x "$build/fuzzers/$name" ]; then
    echo "run_fuzz_seeds: seeds for $name, but no such fuzz target" >&2
    status=1
  fi
done
exit $status
