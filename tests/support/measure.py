#!/usr/bin/env python3
"""Measures a rendered file on its own, independently of zelvora-render's meter: sox decodes it (WAV,
FLAC or Ogg Vorbis) and each request prints one line.

  measure.py FILE REQUEST...
    freq START LENGTH   left and right frequency (Hz) over the window, from rising zero crossings
    peak START LENGTH   left and right peak (linear) over the window
    maxstep             the largest change between neighbouring samples, left and right
    rms START LENGTH    left and right RMS (dBFS) over the window
    correlation START LENGTH
                        the correlation of left and right over the window (-1 to 1), of their changes
                        from sample to sample, so that a slow drift (brown noise) weighs no more
                        than the rest
    slope START LENGTH LOW HIGH
                        per channel: the slope of the power spectrum (dB per octave) fitted from
                        LOW to HIGH Hz, and how far the octave bands' mean power strays from that
                        line at most (dB): "LEFT_SLOPE LEFT_STRAY RIGHT_SLOPE RIGHT_STRAY"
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
import cmath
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


def rms_db(x):
    """The RMS of x in dB (full scale 1)."""
    return 10.0 * math.log10(sum(v * v for v in x) / len(x))


def correlation(x, y):
    mx, my = sum(x) / len(x), sum(y) / len(y)
    sxy = sum((a - mx) * (b - my) for a, b in zip(x, y))
    sxx = sum((a - mx) ** 2 for a in x)
    syy = sum((b - my) ** 2 for b in y)
    return sxy / math.sqrt(sxx * syy)


def fft(x):
    """The discrete Fourier transform of x, whose length is a power of two (iterative radix 2)."""
    n = len(x)
    bits = n.bit_length() - 1
    a = [complex(x[int(format(i, f"0{bits}b")[::-1], 2)]) for i in range(n)]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        twiddles = [step ** k for k in range(size // 2)]
        for start in range(0, n, size):
            for k in range(size // 2):
                even, odd = a[start + k], a[start + k + size // 2] * twiddles[k]
                a[start + k], a[start + k + size // 2] = even + odd, even - odd
        size *= 2
    return a


def power_spectrum(x, size=8192):
    """Welch's estimate: the mean power of each bin over Hann-windowed, half-overlapping segments."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / size) for i in range(size)]
    power = [0.0] * (size // 2)
    segments = 0
    for start in range(0, len(x) - size + 1, size // 2):
        spectrum = fft([v * w for v, w in zip(x[start:start + size], window)])
        for k in range(size // 2):
            power[k] += abs(spectrum[k]) ** 2
        segments += 1
    return [p / segments for p in power]


def slope(x, rate, low, high, size=8192):
    """The fitted slope (dB per octave) of x's power spectrum from low to high Hz, and the largest
    distance of an octave band's mean power (from low upwards) from that line."""
    power = power_spectrum(x, size)
    bins = [k for k in range(1, size // 2) if low <= k * rate / size <= high]
    octaves = [math.log2(k * rate / size / low) for k in bins]
    levels = [10.0 * math.log10(power[k]) for k in bins]
    mo, ml = sum(octaves) / len(octaves), sum(levels) / len(levels)
    fitted = sum((o - mo) * (l - ml) for o, l in zip(octaves, levels)) / sum((o - mo) ** 2 for o in octaves)
    # Each octave band's mean power against the fitted line's mean over the same bins.
    stray = 0.0
    for band in range(math.ceil(math.log2(high / low))):
        inside = [(k, o) for k, o in zip(bins, octaves) if band <= o < band + 1]
        if inside:
            mean = sum(power[k] for k, _ in inside) / len(inside)
            line = sum(10 ** ((ml + fitted * (o - mo)) / 10.0) for _, o in inside) / len(inside)
            stray = max(stray, abs(10.0 * math.log10(mean / line)))
    return fitted, stray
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
        elif what == "rms":
            w = window(requests[i + 1], requests[i + 2])
            print(f"{rms_db(left[w]):.4f} {rms_db(right[w]):.4f}")
            i += 3
        elif what == "correlation":
            w = window(requests[i + 1], requests[i + 2])
            changes = [[b - a for a, b in zip(c[w], c[w][1:])] for c in (left, right)]
            print(f"{correlation(*changes):.5f}")
            i += 3
        elif what == "slope":
            w = window(requests[i + 1], requests[i + 2])
            low, high = float(requests[i + 3]), float(requests[i + 4])
            measured = [slope(c[w], rate, low, high) for c in (left, right)]
            print(" ".join(f"{s:.3f} {d:.3f}" for s, d in measured))
            i += 5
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
