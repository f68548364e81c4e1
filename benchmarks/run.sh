#!/usr/bin/env bash
# Runs the Google Benchmark programs and writes the figures and ratios to docs/performance.md.
# A benchmark, not a test: nothing here fails on a figure.
#   benchmarks/run.sh            (after scripts/install.sh or scripts/test.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --build --preset release --target zelvora_benchmarks zelvora_noise_benchmark zelvora-render zelvora_live_benchmark >/dev/null
json=$(mktemp)
noise_json=$(mktemp)
trap 'rm -f "$json" "$noise_json"' EXIT
build/release/benchmarks/zelvora_benchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_out="$json" --benchmark_out_format=json >&2
build/release/benchmarks/zelvora_noise_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_out="$noise_json" --benchmark_out_format=json >&2
sox_lines=$(bash benchmarks/render_vs_sox.sh 5 | grep -E '^(zelvora-render|sox)')
# The player's callback on JACK's dummy back end, LIVE_SECONDS per period size (default 20).
live_lines=$(bash benchmarks/live_callback.sh "${LIVE_SECONDS:-20}")

python3 - "$json" "$sox_lines" "$live_lines" "$noise_json" > docs/performance.md <<'PY'
import json, sys, platform, datetime, subprocess
data = json.load(open(sys.argv[1]))
median = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
noise = {b["run_name"]: b for b in json.load(open(sys.argv[4]))["benchmarks"] if b.get("aggregate_name") == "median"}
def ns(name): return median[name]["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[median[name]["time_unit"]]
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
print("# Performance\n")
print(f"Measured {datetime.date.today()} on {cpu}, {data['context']['num_cpus']} cores, "
      f"{platform.system()} {platform.release()}, release build (g++ -O3), with `bash benchmarks/run.sh`")
print("(Google Benchmark, median of 5 repetitions). Figures vary from machine to machine; the ratios are what")
print("matter, and nothing fails on them.\n")
print("## processBlock at 48 kHz, playing\n")
print("Each tone kernel this CPU runs, at block 512 (`ZelvoraAudioProcessor` given that kernel), against")
print("the floor loop: the two double-precision sines of the C library, their float conversion and the")
print("gain per frame, with the phase steps that keep the sines going. Hosts get the last one listed.\n")
print("| kernel | ns/frame | floor loop ns/frame | ratio | goal |")
print("|---|---|---|---|---|")
floor512 = ns("floorLoop/512") / 512
goals = {"AVX-512": "≤ 0.35", "AVX2+FMA": "≤ 0.6"}
for name, b in sorted(median.items()):
    if name.startswith("processBlock/kernel"):
        label = b.get("label", "?")
        p = ns(name) / 512
        print(f"| {label} | {p:.2f} | {floor512:.2f} | {p / floor512:.3f} | {goals.get(label, '')} |")
print("\nAs hosts get it, by block size:\n")
print("| block | plug-in ns/frame | floor loop ns/frame | ratio |")
print("|---|---|---|---|")
for n in (32, 128, 512, 4096):
    p, f = ns(f"processBlock/{n}") / n, ns(f"floorLoop/{n}") / n
    print(f"| {n} | {p:.2f} | {f:.2f} | {p / f:.3f} |")
print()
print("## An instance\n")
zi, ei = ns("instance/zelvora"), ns("instance/empty")
zm = median["memory/zelvora/iterations:1"]["bytes_per_instance"]; em = median["memory/empty/iterations:1"]["bytes_per_instance"]
print("| | ZelvoraFree | empty processor | ratio | goal |")
print("|---|---|---|---|---|")
print(f"| create + prepare + destroy | {zi / 1000:.1f} µs | {ei / 1000:.1f} µs | {zi / ei:.2f} | ≤ 1.2 |")
print(f"| heap in use, 100 live instances | {zm / 1024:.1f} KiB each | {em / 1024:.1f} KiB each | {zm / max(em, 1):.2f} | ≤ 1.2 |")
print("\n## The window\n")
ze, ee, zr = ns("editor/zelvora"), ns("editor/empty"), ns("editor/repaint")
print("| | ZelvoraFree | empty editor, 540 × 330 | ratio | goal |")
print("|---|---|---|---|---|")
print(f"| create + paint once into an image | {ze / 1000:.1f} µs | {ee / 1000:.1f} µs | {ze / ee:.2f} | ≤ 3 |")
print(f"| repaint of an open window | {zr / 1000:.1f} µs | | | |")
print("""
## Where the goals are missed, and why

Profiled with `valgrind --tool=callgrind build/release/benchmarks/zelvora_benchmarks
--benchmark_filter='^instance/zelvora$'` (and `'^editor/zelvora$'`), counting instructions:

- **An instance.** The empty processor has no parameters; ZelvoraFree builds its parameter tree. About
  half of an instance's instructions are its constructor, and of those most are the framework's
  `AudioProcessorValueTreeState`: the four parameters and their adapters, and the state tree that it
  builds, redirects (`updateParameterConnectionsToChildTrees`) and fills (`flushParameterValuesToValueTree`);
  the destructor takes another sixth. This is what any JUCE plug-in with a parameter tree pays, once per
  instance, on the message thread; nothing of it reaches the audio thread. Without a timer already running
  in the process, each instance also starts and joins JUCE's timer thread for the tree's timer (about
  2 ms of wall time, seen with `strace -f -c`: one `clone3` and a `clock_nanosleep` per instance); hosts
  keep timers of their own running, and so does the benchmark.
- **The window.** The title and hint are shaped once, when the window is laid out, and kept
  (before, every paint shaped them afresh: 85 % of opening and painting). What remains, seen with
  `perf record --call-graph dwarf` on `'^editor/zelvora$'`, is the framework's widgets and their text:
  painting is 60 % of opening and painting, and text most of that (drawing glyphs 36 %, a third of it
  looking each glyph up in the framework's glyph cache by its font; each `Label` shaping its text afresh
  at every paint, 26 %); creating is the rest (shaping the title and hint 16 %, the sliders' text boxes
  and look 9 %, colour settings 7 %). The empty editor has no widget and no text. Three times the empty
  editor would take a window that draws its own controls instead of the framework's `Slider`,
  `ComboBox` and `Label`, giving up the keyboard and text entry and the accessibility they bring for
  under half a millisecond once per opening, on the message thread: not done. Nothing of it is on the audio thread.
- **Rendering** (goal met). The render runs on two threads: the host and the plug-in on one, conversion
  to 16-bit, encoding and writing on the other (`perf record` on a 10-minute render: about 0.24 s of
  CPU on the first, 0.19 s on the second, three quarters of it the framework's float-to-integer
  conversion). The output goes out in 1 MiB writes, each handed to the disk at once
  (`sync_file_range`), so that the sync that makes the file durable before it takes the output's name
  waits only for the disk to catch up (about 0.07 s, seen with `strace -f -tt`; before, 0.2 s for the
  whole file); the process start takes 0.05 s. The framework's VST3 host used to scan a flag word for
  every 32 of the plug-in's 2 084 parameters in every block (a fifth of the first thread); its patched
  header skips the clear ones.""")
print("\n## The noise bed\n")
print("`NoiseGenerator::add` at 48 kHz in blocks of 512, per sample of each ear (CPU time), and making a")
print("generator (its filter designed and its level calibrated from its impulse response):\n")
print("| colour | ns per sample | making one at 48 kHz | at 384 kHz |")
print("|---|---|---|---|")
for i, colour in enumerate(("white", "pink", "brown")):
    make = lambda rate: noise[f"making/{i}/{rate}"]["cpu_time"]
    print(f"| {colour} | {noise[f'noise/{i}/512']['per_sample'] * 1e9:.2f} | {make(48000):.0f} µs | {make(384000):.0f} µs |")
print("\n## Rendering from the shell\n")
print("`bash benchmarks/render_vs_sox.sh 5`: a 10-minute stereo 48 kHz 16-bit file, zelvora-render against")
print("`sox -n -r 48000 -c 2 -b 16 out.wav synth 600 sine 200 sine 210`, five paired runs (goal: sox time /")
print("render time ≥ 6); then one 24-hour file:\n")
print("```\n" + sys.argv[2] + "\n```")
print("\n## Playing live\n")
print("`bash benchmarks/live_callback.sh SECONDS` (`LIVE_SECONDS` here): zelvora-play's audio callback on a JACK")
print("server of its own (jackd's dummy back end, real-time scheduling where allowed) at periods of 64, 256 and")
print("1024 frames, examples/descent.session looped, every callback timed; its cost as a share of the period,")
print("and the xruns JACK counted:\n")
print("```\n" + sys.argv[3] + "\n```")
PY
echo "wrote docs/performance.md"
