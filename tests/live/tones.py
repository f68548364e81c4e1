#!/usr/bin/env python3
"""Measures a live recording: each channel's frequency and peak, after its first START seconds.

  tones.py FILE START   -> "LEFT_HZ RIGHT_HZ LEFT_PEAK RIGHT_PEAK" (Hz; peaks linear)

A live server on a busy machine can miss a period now and then, which leaves a seam in the recording;
the frequency is therefore the median over single periods (between rising zero crossings), which a
few seams cannot move, rather than the mean over the whole take."""
import array
import statistics
import subprocess
import sys


def decode(path):
    rate = int(subprocess.run(["soxi", "-r", path], check=True, capture_output=True, text=True).stdout)
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2", "-"],
                         check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return rate, samples[0::2], samples[1::2]


def frequency(x, rate):
    crossings = [i - 1 + (-x[i - 1]) / (x[i] - x[i - 1]) for i in range(1, len(x)) if x[i - 1] < 0.0 <= x[i]]
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    return rate / statistics.median(periods) if len(periods) >= 10 else 0.0


def main():
    rate, left, right = decode(sys.argv[1])
    skip = int(float(sys.argv[2]) * rate)
    left, right = left[skip:], right[skip:]
    peaks = [max((abs(v) for v in c), default=0.0) for c in (left, right)]
    print(f"{frequency(left, rate):.4f} {frequency(right, rate):.4f} {peaks[0]:.6f} {peaks[1]:.6f}")


if __name__ == "__main__":
    main()
