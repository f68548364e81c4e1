#!/usr/bin/env python3
"""Lines a recording of zelvora-play up with the render of the same session, period by period.

  align.py RECORDING REFERENCE.f32 PERIOD OUT.wav

The recording (any file sox reads) starts with silence before the session; the session's first
period starts on a period boundary. Each recorded period must be the render's samples (32-bit float,
interleaved stereo) at its place in the session, to within 1e-6; an xrun may drop or skip periods,
after which the next period is looked for further on. Prints "periods N matched M skips S silent Z
unmatched U difference D", then "gap FROM TO" (seconds) for each stretch of the session the
recording lacks; writes the session's timeline, as recorded, to OUT.wav (gaps silent).
"""
import array
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from measure import interleaved  # noqa: E402


def main():
    got, want = interleaved(sys.argv[1]), array.array("f", open(sys.argv[2], "rb").read())
    period, out = int(sys.argv[3]) * 2, sys.argv[4]
    first = next((i for i, v in enumerate(got) if v != 0.0), None)
    if first is None:
        sys.exit("the recording is silent")
    # The recording's first sound is the render's: the sines start at phase 0 (a silent first frame),
    # a noise bed or music at once.
    sounding = next((i for i, v in enumerate(want) if v != 0.0), 0)
    start = (first // 2 - sounding // 2) * 2

    def difference(at, ref):
        n = min(period, len(want) - ref, len(got) - at)
        return max(abs(got[at + i] - want[ref + i]) for i in range(n)) if n > 0 else None

    # A session that fades in from silence sounds in the recording only once its samples pass the
    # recorder's last bits, a little after its true start: found again a few periods in, where it is
    # loud enough to tell one offset from another.
    probe = start + 32 * period
    if probe - start < len(want) and (difference(probe, probe - start) or 0.0) > 1e-6:
        start = next((s for s in range(start - 2, start - period - 2, -2)
                      if s >= 0 and (difference(probe, probe - s) or 1.0) <= 1e-6), start)

    timeline = array.array("f", bytes(4 * len(want)))
    covered = [False] * ((len(want) + period - 1) // period + 1)
    shift, stats, worst = 0, dict(periods=0, matched=0, skips=0, silent=0, unmatched=0), 0.0
    at = start
    while at < len(got) and at - start - shift < len(want):
        ref = at - start - shift
        stats["periods"] += 1
        d = difference(at, ref)
        if d is not None and d > 1e-6:
            if not any(got[at:at + period]):
                stats["silent"] += 1
                at += period
                continue
            for jump in list(range(1, 64)) + list(range(-1, -8, -1)):
                r = ref + jump * period
                if 0 <= r < len(want) and (difference(at, r) or 1.0) <= 1e-6:
                    shift -= jump * period
                    stats["skips"] += 1
                    ref, d = r, difference(at, r)
                    break
            else:
                stats["unmatched"] += 1
                at += period
                continue
        n = min(period, len(want) - ref)
        timeline[ref:ref + n] = got[at:at + n]
        covered[ref // period] = True
        stats["matched"] += 1
        worst = max(worst, d or 0.0)
        at += period
    print(" ".join(f"{k} {v}" for k, v in stats.items()) + f" difference {worst:.3g}")
    last = (len(want) + period - 1) // period
    k = 0
    while k < last:
        if not covered[k]:
            j = k
            while j < last and not covered[j]:
                j += 1
            print(f"gap {k * period / 2 / 48000:.4f} {j * period / 2 / 48000:.4f}")
            k = j
        k += 1
    subprocess.run(["sox", "-t", "f32", "-r", "48000", "-c", "2", "-", out], input=timeline.tobytes(), check=True)


if __name__ == "__main__":
    main()
