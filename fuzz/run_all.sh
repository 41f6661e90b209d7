#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds from its seed corpus.
# Usage: fuzz/run_all.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in answer description job_header; do
  exe="$build/fuzz/fuzz_$target"
  [ -x "$exe" ] || { echo "missing $exe"; exit 1; }
  # New inputs found go to a scratch corpus; the seeds in the repository stay as they are.
  work=$(mktemp -d)
  cp "$here/corpus/$target"/* "$work"/ 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
       -print_final_stats=1 "$work" 2>&1 | tail -n 12; then
    status=1
  fi
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  rm -rf "$work"
done
exit $status
