#!/usr/bin/env python3
"""Measures a rendered file on its own, independently of zelvora-render's meter: sox decodes it (WAV,
FLAC or Ogg Vorbis) and each request prints one line.

  measure.py FILE REQUEST...
    freq START LENGTH   left and right frequency (Hz) over the window, from rising zero crossings
    peak START LENGTH   left and right peak (linear) over the window
    maxstep             the largest change between neighbouring samples, left and right
    ears                the largest difference between the left and right sample of a frame
    amp HZ START LENGTH left and right amplitude (linear) of the sine at HZ over the window, which
                        should hold a whole number of its cycles
    pulse START LENGTH  the rate (Hz) at which the left channel's loudness pulses, and the share of
                        the time it is on (above half its peak); for tones of 200 Hz and above
    info                sample rate and number of frames
  START and LENGTH are in seconds; START may be negative to count from the end.

The test scripts and the other measuring scripts (tests/daw, tests/live, tests/play) import it for
the same decoding and the same frequency and peak.
"""
import array
import math
import statistics
import subprocess
import sys


def interleaved(path):
    """Every frame of a file sox reads, as 32-bit floats, left and right in turn."""
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2", "-"],
                         check=True, capture_output=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return samples


def decode(path):
    """The file's rate, and its left and right channels."""
    rate = int(subprocess.run(["soxi", "-r", path], check=True, capture_output=True, text=True).stdout)
    samples = interleaved(path)
    return rate, samples[0::2], samples[1::2]


def rising_crossings(x):
    """Where x rises through zero, in samples, placed between the two samples by a straight line."""
    return [i - 1 + (-x[i - 1]) / (x[i] - x[i - 1]) for i in range(1, len(x)) if x[i - 1] < 0.0 <= x[i]]


def frequency(x, rate):
    """The mean frequency over the whole of x: its periods between the first and last rising crossing."""
    crossings = rising_crossings(x)
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def median_frequency(x, rate):
    """The frequency of x's median period: a few seams (periods a live server missed) cannot move it."""
    crossings = rising_crossings(x)
    periods = [b - a for a, b in zip(crossings, crossings[1:])]
    return rate / statistics.median(periods) if len(periods) >= 10 else 0.0


def peak(x, empty=None):
    """The largest magnitude in x; for no samples, `empty`, or an error where none is given."""
    if len(x) == 0 and empty is not None:
        return empty
    return max(abs(v) for v in x)


def amplitude(x, hz, rate):
    """The amplitude of the sine at hz in x (a correlation with it, as one bin of a Fourier transform)."""
    w = 2.0 * math.pi * hz / rate
    re = sum(v * math.cos(w * i) for i, v in enumerate(x))
    im = sum(v * math.sin(w * i) for i, v in enumerate(x))
    return 2.0 * math.hypot(re, im) / len(x)


def pulse(x, rate):
    """The rate and duty of x's loudness: its peak over each 5 ms (a 200 Hz tone's period), and where
    that rises through half the loudest, placed between chunks by a straight line."""
    chunk = rate // 200
    envelope = [peak(x[i:i + chunk]) for i in range(0, len(x) - chunk + 1, chunk)]
    half = max(envelope) / 2.0
    rises = [i - 1 + (half - envelope[i - 1]) / (envelope[i] - envelope[i - 1])
             for i in range(1, len(envelope)) if envelope[i - 1] < half <= envelope[i]]
    if len(rises) < 2:
        return 0.0, 0.0
    rate_hz = (len(rises) - 1) * rate / chunk / (rises[-1] - rises[0])
    return rate_hz, sum(1 for e in envelope if e > half) / len(envelope)


def main():
    path, requests = sys.argv[1], sys.argv[2:]
    rate, left, right = decode(path)
    frames = len(left)

    def window(start, length):
        first = int(round((float(start) if float(start) >= 0 else frames / rate + float(start)) * rate))
        return slice(max(0, first), min(frames, first + int(round(float(length) * rate))))

    i = 0
    while i < len(requests):
        what = requests[i]
        if what == "freq":
            w = window(requests[i + 1], requests[i + 2])
            print(f"{frequency(left[w], rate):.4f} {frequency(right[w], rate):.4f}")
            i += 3
        elif what == "peak":
            w = window(requests[i + 1], requests[i + 2])
            print(f"{peak(left[w]):.6f} {peak(right[w]):.6f}")
            i += 3
        elif what == "maxstep":
            steps = [max(abs(c[n + 1] - c[n]) for n in range(len(c) - 1)) for c in (left, right)]
            print(f"{steps[0]:.6f} {steps[1]:.6f}")
            i += 1
        elif what == "ears":
            print(f"{max(abs(a - b) for a, b in zip(left, right)):.6f}")
            i += 1
        elif what == "amp":
            w = window(requests[i + 2], requests[i + 3])
            hz = float(requests[i + 1])
            print(f"{amplitude(left[w], hz, rate):.6f} {amplitude(right[w], hz, rate):.6f}")
            i += 4
        elif what == "pulse":
            w = window(requests[i + 1], requests[i + 2])
            print("%.4f %.4f" % pulse(left[w], rate))
            i += 3
        elif what == "info":
            print(f"{rate} {frames}")
            i += 1
        else:
            sys.exit(f"unknown request {what}")


if __name__ == "__main__":
    main()
