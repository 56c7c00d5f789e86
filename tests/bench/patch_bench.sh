#!/usr/bin/env bash
# Bytes moved for a release, and the cost of applying a patch.
#
#   tests/bench/patch_bench.sh [BUILD-DIR] [COMMITS] [BUILDS-DIR]
#
# 1. Builds QVLauncher.exe (the Windows program, a stand-in for qv.exe) at COMMITS consecutive
#    commits of main that changed the program's code (default 7), each in a temporary
#    worktree (kept in BUILDS-DIR, default build-patch-bench/, so a second run reuses them).
#    For each pair of consecutive builds it prints, as % of the new build: the gzip -9 copy,
#    qvpublish's patch (BUILD-DIR/bin/patch_tool), `zstd -19 --patch-from` and `bsdiff`, and
#    the median of each over the pairs (target for the patch: <= 3 %).
# 2. Makes a 100 MiB qv.exe (this machine's shared libraries laid end to end) and its next
#    build (bytes changed in every MiB, blocks inserted and dropped), and applies the patch
#    RUNS times (QV_PATCH_BENCH_RUNS, default 5) with patch_tool and, as the baseline, with
#    `zstd -d --patch-from` on zstd's patch of the same pair: median seconds and peak resident
#    memory of each, as ratios to the baseline and to the old + new file.
# Use a Release build (cmake -B build-release -DCMAKE_BUILD_TYPE=Release, target patch_tool).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
commits=${2:-7}
builds=${3:-$root/build-patch-bench}
runs=${QV_PATCH_BENCH_RUNS:-5}
tool=$build/bin/patch_tool
[[ -x $tool ]] || { echo "no $tool (build target patch_tool)" >&2; exit 1; }
for program in zstd bsdiff bspatch gzip /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "needs $program (scripts/setup-debian.sh)" >&2; exit 1; }
done
mkdir -p "$builds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
size() { stat -c %s "$1"; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", 100 * a / b }'; }

# 1. The builds, oldest first.
mapfile -t hashes < <(git -C "$root" log --first-parent --format=%h -n "$commits" main -- \
    launch update services platform resources cmake CMakeLists.txt | tac)
export CCACHE_BASEDIR=$builds CCACHE_NOHASHDIR=true
for hash in "${hashes[@]}"; do
    [[ -s $builds/$hash.exe ]] && continue
    echo "building QVLauncher.exe at $hash"
    git -C "$root" worktree add --detach -f "$builds/src-$hash" "$hash" >/dev/null
    cmake -S "$builds/src-$hash" -B "$builds/build-$hash" -G Ninja \
        --toolchain "$builds/src-$hash/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DQV_BUILD_TESTS=OFF -DQV_WINDOWS_PROGRAM=ON >"$builds/build-$hash.log"
    cmake --build "$builds/build-$hash" -j 6 --target QVLauncher >>"$builds/build-$hash.log"
    cp "$builds/build-$hash/bin/QVLauncher.exe" "$builds/$hash.exe"
    git -C "$root" worktree remove --force "$builds/src-$hash"
done

printf '\n%-17s %10s %8s %8s %8s %8s\n' "pair" "new bytes" "gzip %" "patch %" "zstd %" "bsdiff %"
: >"$work/figures"
previous=
for hash in "${hashes[@]}"; do
    new=$builds/$hash.exe
    if [[ -n $previous ]]; then
        old=$builds/$previous.exe
        "$tool" make "$old" "$new" "$work/p" >/dev/null
        "$tool" apply "$old" "$work/p" "$work/n" >/dev/null
        cmp -s "$work/n" "$new" || { echo "the patch $previous-$hash does not apply" >&2; exit 1; }
        zstd -q -f -19 --patch-from="$old" "$new" -o "$work/z"
        bsdiff "$old" "$new" "$work/b"
        full=$(size "$new")
        row=("$(percent "$(gzip -9 -c "$new" | wc -c)" "$full")" "$(percent "$(size "$work/p")" "$full")"
             "$(percent "$(size "$work/z")" "$full")" "$(percent "$(size "$work/b")" "$full")")
        printf '%-17s %10d %8s %8s %8s %8s\n' "$previous-$hash" "$full" "${row[@]}"
        echo "${row[*]}" >>"$work/figures"
    fi
    previous=$hash
done
printf '%-17s %10s' "median" ""
for column in 1 2 3 4; do printf ' %8s' "$(cut -d' ' -f$column "$work/figures" | median)"; done
echo
patch_median=$(cut -d' ' -f2 "$work/figures" | median)
awk -v m="$patch_median" 'BEGIN { exit !(m <= 3) }' &&
    echo "patch median $patch_median % of the new build: within 3 %" ||
    echo "patch median $patch_median % of the new build: ABOVE 3 %"

# 2. A 100 MiB qv.exe and its next build.
size_mib=100
python3 - "$work/old100" "$work/new100" "$size_mib" <<'PY'
import glob, os, random, sys
size = int(sys.argv[3]) << 20
data = bytearray()
for path in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
    if len(data) < size and os.path.isfile(path) and os.path.getsize(path) > 1 << 20:
        data += open(path, "rb").read()
data = data[:size]
open(sys.argv[1], "wb").write(data)
rng = random.Random(1)
for at in range(4096, len(data), 1 << 20):
    for k in range(16):
        data[at + 97 * k] ^= 0x5A                         # a few bytes changed in every MiB
for _ in range(20):
    at = rng.randrange(len(data))
    data[at:at] = bytes(rng.randrange(256) for _ in range(4096))   # code added
    at = rng.randrange(len(data))
    del data[at:at + 4096]                                # code dropped
open(sys.argv[2], "wb").write(data)
PY
echo
echo "100 MiB qv.exe: making the patches (this takes a while)"
make_seconds=$("$tool" make "$work/old100" "$work/new100" "$work/p100")
zstd -q -f -19 --long=27 --patch-from="$work/old100" "$work/new100" -o "$work/z100"
echo "patch $(size "$work/p100") bytes ($(percent "$(size "$work/p100")" "$(size "$work/new100")") %, made in $make_seconds s), zstd's $(size "$work/z100") bytes"
: >"$work/ours"; : >"$work/zstd"; : >"$work/ours-rss"; : >"$work/zstd-rss"
for ((run = 0; run < runs; ++run)); do
    /usr/bin/time -f '%e %M' -o "$work/t" "$tool" apply "$work/old100" "$work/p100" "$work/n100" >/dev/null
    read -r seconds rss <"$work/t"; echo "$seconds" >>"$work/ours"; echo "$rss" >>"$work/ours-rss"
    cmp -s "$work/n100" "$work/new100" || { echo "the 100 MiB patch does not apply" >&2; exit 1; }
    /usr/bin/time -f '%e %M' -o "$work/t" zstd -q -f -d --long=27 --patch-from="$work/old100" "$work/z100" -o "$work/zn100"
    read -r seconds rss <"$work/t"; echo "$seconds" >>"$work/zstd"; echo "$rss" >>"$work/zstd-rss"
done
ours=$(median <"$work/ours"); zstd_s=$(median <"$work/zstd")
ours_rss=$(median <"$work/ours-rss"); zstd_rss=$(median <"$work/zstd-rss")
both_kib=$((($(size "$work/old100") + $(size "$work/new100")) / 1024))
echo "apply, median of $runs (wall time of the whole command, files read and written):"
echo "  patch_tool apply      $ours s, peak RSS $ours_rss KiB"
echo "  zstd -d --patch-from  $zstd_s s, peak RSS $zstd_rss KiB (baseline)"
awk -v a="$ours" -v b="$zstd_s" -v r="$ours_rss" -v z="$zstd_rss" -v both="$both_kib" 'BEGIN {
    printf "  time %.2fx the baseline; peak RSS %.2fx the baseline, %.2fx old + new\n", a / b, r / z, r / both }'
