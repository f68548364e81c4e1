#!/usr/bin/env python3
"""Measures a live recording: each channel's frequency and peak, after its first START seconds.

  tones.py FILE START   -> "LEFT_HZ RIGHT_HZ LEFT_PEAK RIGHT_PEAK" (Hz; peaks linear)

A live server on a busy machine can miss a period now and then, which leaves a seam in the recording;
the frequency is therefore the median over single periods (between rising zero crossings), which a
few seams cannot move, rather than the mean over the whole take."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from measure import decode, median_frequency, peak  # noqa: E402


def main():
    rate, left, right = decode(sys.argv[1])
    skip = int(float(sys.argv[2]) * rate)
    left, right = left[skip:], right[skip:]
    peaks = [peak(c, empty=0.0) for c in (left, right)]
    print(f"{median_frequency(left, rate):.4f} {median_frequency(right, rate):.4f} {peaks[0]:.6f} {peaks[1]:.6f}")


if __name__ == "__main__":
    main()
