#!/usr/bin/env bash
# What Debian's hardening costs: the release build (hardened) against a second tree built with
# -DZELVORA_HARDENING=OFF (build/unhardened, configured here the first time), on the processBlock
# benchmarks and on the whole 20-minute renders of benchmarks/render_session.sh. The two run in
# turns, and the ratio hardened / unhardened is taken pair by pair, so that a machine whose speed
# drifts moves both sides alike; medians of PAIRS.
# A benchmark, not a test: it never fails on a figure.
#   benchmarks/hardening.sh [PAIRS]     (after scripts/install.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
pairs=${1:-5}
targets=(--target zelvora_benchmarks zelvora-render)
cmake --build --preset release "${targets[@]}" >/dev/null
[ -f build/unhardened/CMakeCache.txt ] || cmake --preset release -B build/unhardened -DZELVORA_HARDENING=OFF >/dev/null
cmake --build build/unhardened "${targets[@]}" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

block() {  # block TREE PAIR: the processBlock benchmarks, as JSON
  "build/$1/benchmarks/zelvora_benchmarks" --benchmark_filter='^processBlock/' --benchmark_min_time=0.2 \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/$1.$2.json" --benchmark_out_format=json >/dev/null 2>&1
}
render() {  # render TREE: one run of each of benchmarks/render_session.sh's renders, wall and CPU seconds
  ZELVORA_RENDER="build/$1/tools/zelvora-render" bash benchmarks/render_session.sh 1 |
    awk '/^fixed/ { print "fixed", $4, $7 } /^descent/ { print "session", $3, $6 }' >>"$work/$1.renders"
}

# Each pair starts with the other tree, so that going first or second favours neither.
for pair in $(seq "$pairs"); do
  trees=(release unhardened)
  [ $((pair % 2)) = 0 ] && trees=(unhardened release)
  for tree in "${trees[@]}"; do
    block "$tree" "$pair"
    render "$tree"
  done
done

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1 /proc/loadavg)"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC'); $pairs pairs, hardened = build/release, unhardened = build/unhardened"
python3 - "$work" "$pairs" <<'PY'
import json, statistics, sys
work, pairs = sys.argv[1], int(sys.argv[2])
def ns_per_frame(tree, pair):
    data = json.load(open(f"{work}/{tree}.{pair}.json"))
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
        name, arg = b["run_name"].rsplit("/", 1)
        # Each kernel at block 512, then the one hosts get by block size.
        title = f"{b['label']} kernel, block {arg}" if "kernel" in name else f"as hosts get it, block {arg}"
        order = int(name.rsplit("kernel", 1)[1]) if "kernel" in name else int(arg)
        out[("kernel" not in name, order, title)] = b["real_time"] * scale / int(arg)
    return out
runs = {t: [ns_per_frame(t, p) for p in range(1, pairs + 1)] for t in ("release", "unhardened")}
med = statistics.median
width = 36
print(f"{'processBlock at 48 kHz, ns/frame':{width}} {'hardened':>9} {'unhardened':>11} {'ratio':>7}")
for key in sorted(runs["release"][0]):
    h = [r[key] for r in runs["release"]]; u = [r[key] for r in runs["unhardened"]]
    print(f"{key[2]:{width}} {med(h):9.2f} {med(u):11.2f} {med(a / b for a, b in zip(h, u)):7.3f}")
def renders(tree):
    rows = {}
    for line in open(f"{work}/{tree}.renders"):
        name, wall, cpu = line.split()
        rows.setdefault(name, []).append((float(wall), float(cpu)))
    return rows
h, u = renders("release"), renders("unhardened")
print(f"{'render, 20:00 at 48 kHz 16-bit':{width}} {'hardened':>9} {'unhardened':>11} {'ratio':>7}")
for name, title in (("fixed", "one setting"), ("session", "examples/descent.session")):
    for i, what in ((0, "wall s"), (1, "CPU s")):
        a = [r[i] for r in h[name]]; b = [r[i] for r in u[name]]
        print(f"{title + ', ' + what:{width}} {med(a):9.3f} {med(b):11.3f} {med(x / y for x, y in zip(a, b)):7.3f}")
PY
