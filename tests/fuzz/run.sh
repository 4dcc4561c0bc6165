#!/usr/bin/env bash
# The fuzzing campaign behind `make fuzz`: builds the libFuzzer programs with
# clang (AddressSanitizer, UndefinedBehaviorSanitizer), writes the seeds,
# runs every target (or the ones named) for FUZZ_SECONDS each, FUZZ_JOBS at a
# time, merges the inputs that reached new code into corpus/<target>/, and
# stores one minimised input per new fault in findings/<target>/. Ends with a
# summary: execs, inputs kept and faults per target.
#
# Settings (environment): FUZZ_SECONDS (180), FUZZ_JOBS (half the cores),
# FUZZ_MINIMIZE_SECONDS (30, per fault; 0 keeps the input as found),
# FUZZ_BUILD (build-fuzz), JOBS (build jobs).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECS=${FUZZ_SECONDS:-180}
CORES=$(nproc)
PAR=${FUZZ_JOBS:-$(( CORES > 1 ? CORES / 2 : 1 ))}
MINSECS=${FUZZ_MINIMIZE_SECONDS:-30}
BJOBS=${JOBS:-$CORES}
OUT=$BUILD/campaign
# One allocation above this is a finding: inputs are a few kilobytes.
MALLOC_MB=64
BIN=$BUILD/tests/fuzz

# Largest input per target; the seeds fit.
max_len() {
  case "$1" in
    img_v2 | img_v1 | sfx | col) echo 16384 ;;
    txd | texio | dfftxd) echo 12288 ;;
    dff) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

if ! command -v clang++ >/dev/null; then
  echo "make fuzz needs clang (`bash scripts/deps.sh fuzz` installs it)." >&2
  exit 1
fi

mapfile -t ALL < <(sed -n 's/^DELV_FUZZ_TARGET(\([a-z0-9_]*\)).*/\1/p' "$HERE/targets.def")
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL[@]}")
for t in "${TARGETS[@]}"; do
  if ! printf '%s\n' "${ALL[@]}" | grep -qx "$t"; then
    echo "no fuzz target \"$t\" (targets: ${ALL[*]})" >&2
    exit 1
  fi
done

echo "== building the fuzz programs in $BUILD"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DDELV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
cmake --build "$BUILD" -j"$BJOBS" --target fuzz_programs >/dev/null || {
  echo "building the fuzz programs failed" >&2
  exit 1
}

rm -rf "$OUT"
mkdir -p "$OUT/seeds" "$OUT/logs"
# Scratch files of the targets (a crashed run leaves its own behind) go
# where they are removed at the end, in memory where there is room for them.
if [ -w /dev/shm ]; then SCRATCH=$(mktemp -d /dev/shm/delvfuzz-XXXXXX); else SCRATCH=$(mktemp -d "$OUT/tmp-XXXXXX"); fi
trap 'rm -rf "$SCRATCH"' EXIT
export TMPDIR=$SCRATCH
"$BIN/fuzz_seeds" "$OUT/seeds" >/dev/null || exit 1

# The fault an input shows, as one line that does not depend on addresses
# or on the input's own values; empty when the input runs clean alone.
signature() {
  local t=$1 file=$2 log s
  log=$("$BIN/fuzz_$t" -runs=1 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=$MALLOC_MB "$file" 2>&1) && return 0
  s=$(printf '%s\n' "$log" | sed -n 's/^FINDING: [a-z0-9_]*: //p' | head -1)
  if [ -z "$s" ]; then
    s=$(printf '%s\n' "$log" | sed -n 's/^SUMMARY: \(AddressSanitizer\|UndefinedBehaviorSanitizer\|LeakSanitizer\): //p' |
      head -1 | sed -E 's#[^ ]*/(formats|preview|platform|tests)/#\1/#g')
  fi
  if [ -z "$s" ]; then
    local kind frame
    kind=$(printf '%s\n' "$log" | sed -n 's/.*ERROR: libFuzzer: \([a-z -]*[a-z]\).*/\1/p' | head -1)
    frame=$(printf '%s\n' "$log" | grep -E '^ *#[0-9]+ 0x[0-9a-f]+ in .* /' | grep -F "$ROOT/" |
      grep -vE 'libfuzzer\.cpp|/usr/' | head -1 |
      sed -E -e 's/\(anonymous namespace\):://g' -e 's/^ *#[0-9]+ 0x[0-9a-f]+ in ([^(]*).* [^ ]*\/([^/ ]+:[0-9]+)(:[0-9]+)?$/\1 (\2)/')
    s="${kind:-crash} in ${frame:-code outside the project}"
  fi
  printf '%s\n' "$s"
}

slug() { printf '%s' "$1" | tr -c 'A-Za-z0-9' '-' | tr -s '-' | cut -c1-60 | sed 's/-$//'; }

# Signatures of the known faults that fail again, which are reported apart
# from new ones.
declare -A KNOWN
for t in "${TARGETS[@]}"; do
  for f in "$HERE/known/$t"/*; do
    [ -f "$f" ] || continue
    s=$(signature "$t" "$f")
    [ -n "$s" ] && KNOWN["$t|$s"]=1
  done
done

run_target() {
  local t=$1 len
  len=$(max_len "$t")
  mkdir -p "$OUT/work/$t" "$OUT/art/$t" "$HERE/corpus/$t"
  local dirs=("$OUT/work/$t" "$OUT/seeds/$t" "$HERE/corpus/$t")
  [ -d "$HERE/reproducers/$t" ] && dirs+=("$HERE/reproducers/$t")
  (cd "$OUT/work" && "$BIN/fuzz_$t" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=$MALLOC_MB -max_len="$len" \
    -artifact_prefix="$OUT/art/$t/" "${dirs[@]}" >"$OUT/logs/$t.log" 2>&1)
  local before after
  before=$(find "$HERE/corpus/$t" -type f | wc -l)
  "$BIN/fuzz_$t" -merge=1 -max_len="$len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=$MALLOC_MB \
    "$HERE/corpus/$t" "$OUT/work/$t" >"$OUT/logs/$t.merge.log" 2>&1
  after=$(find "$HERE/corpus/$t" -type f | wc -l)
  echo $((after - before)) >"$OUT/logs/$t.kept"

  # One input per fault: the smallest, minimised.
  declare -A best
  local f s
  local flaky=0
  for f in "$OUT/art/$t"/*; do
    [ -f "$f" ] || continue
    s=$(signature "$t" "$f")
    if [ -z "$s" ]; then
      flaky=$((flaky + 1))
      continue
    fi
    if [ -z "${best[$s]:-}" ] || [ "$(stat -c %s "$f")" -lt "$(stat -c %s "${best[$s]}")" ]; then best[$s]=$f; fi
  done
  echo "$flaky" >"$OUT/logs/$t.flaky"
  : >"$OUT/logs/$t.faults"
  for s in "${!best[@]}"; do
    if [ -n "${KNOWN["$t|$s"]:-}" ]; then
      printf 'known\t%s\n' "$s" >>"$OUT/logs/$t.faults"
      continue
    fi
    f=${best[$s]}
    local small="$OUT/art/$t/min-$(basename "$f")"
    if [ "$MINSECS" -gt 0 ] && "$BIN/fuzz_$t" -minimize_crash=1 -max_total_time="$MINSECS" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=$MALLOC_MB -exact_artifact_path="$small" "$f" >/dev/null 2>&1 &&
      [ -f "$small" ] && [ "$(signature "$t" "$small")" = "$s" ]; then
      f=$small
    fi
    mkdir -p "$HERE/findings/$t"
    local keep="$HERE/findings/$t/$(slug "$s")"
    if [ ! -f "$keep" ] || [ "$(stat -c %s "$f")" -lt "$(stat -c %s "$keep")" ]; then cp "$f" "$keep"; fi
    printf 'new\t%s\n' "$s" >>"$OUT/logs/$t.faults"
  done
}

echo "== fuzzing ${#TARGETS[@]} targets for $SECS s each, $PAR at a time"
for t in "${TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$PAR" ]; do wait -n; done
  run_target "$t" &
done
wait

echo
echo "== summary ($SECS s per target)"
printf '%-8s %12s %8s %6s %6s %8s\n' target execs kept new known unrepro
for t in "${TARGETS[@]}"; do
  execs=$(grep -Eo '^#[0-9]+' "$OUT/logs/$t.log" | tail -1 | tr -d '#')
  kept=$(cat "$OUT/logs/$t.kept" 2>/dev/null || echo 0)
  new=$(grep -c '^new' "$OUT/logs/$t.faults" 2>/dev/null)
  known=$(grep -c '^known' "$OUT/logs/$t.faults" 2>/dev/null)
  flaky=$(cat "$OUT/logs/$t.flaky" 2>/dev/null || echo 0)
  printf '%-8s %12s %8s %6s %6s %8s\n' "$t" "${execs:-0}" "$kept" "${new:-0}" "${known:-0}" "$flaky"
done
echo
for t in "${TARGETS[@]}"; do
  [ -s "$OUT/logs/$t.faults" ] || continue
  sort "$OUT/logs/$t.faults" | while IFS=$'\t' read -r kind s; do printf '%s: %s: %s\n' "$t" "$kind" "$s"; done
done
echo
echo "New faults are in tests/fuzz/findings/<target>/, new corpus inputs in tests/fuzz/corpus/<target>/;"
echo "unrepro counts crashes whose input ran clean alone; the inputs and logs are in $OUT."
