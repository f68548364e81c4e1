#!/usr/bin/env python3
"""Measures a recorded take: the frequency of each channel from its rising zero crossings, and its
peak level. Reads Ardour's mono WAV files (32-bit float or 16/24-bit integer).
Usage: analyse.py LEFT.wav RIGHT.wav   -> prints "RESULT <key> <value>" lines."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from measure import frequency, peak  # noqa: E402


def samples(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path + " is no WAV file"
    pos, fmt, rate, bits = 12, None, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = struct.unpack_from("<H", body, 24)[0]
            assert channels == 1, "expected a mono take"
        elif chunk == b"data":
            if fmt == 3 and bits == 32:
                return rate, struct.unpack("<%df" % (len(body) // 4), body)
            if fmt == 1 and bits == 16:
                return rate, [s / 32768.0 for s in struct.unpack("<%dh" % (len(body) // 2), body)]
            if fmt == 1 and bits == 24:
                return rate, [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                              for i in range(0, len(body) - 2, 3)]
            raise SystemExit("unsupported WAV format %s/%s" % (fmt, bits))
        pos += 8 + size + (size & 1)
    raise SystemExit("no audio in " + path)


def measure(path):
    rate, x = samples(path)
    # Skip the first 100 ms: the take may begin before the first block of tone arrives.
    x = x[rate // 10:]
    level = peak(x, empty=0.0)
    return rate, len(x), frequency(x, rate), (20 * math.log10(level) if level > 0 else -200.0)


for name, path in zip(("left", "right"), sys.argv[1:3]):
    rate, count, hz, peak_db = measure(path)
    print("RESULT %s_rate %d" % (name, rate))
    print("RESULT %s_seconds %.3f" % (name, count / rate))
    print("RESULT %s_hz %.4f" % (name, hz))
    print("RESULT %s_peak_db %.3f" % (name, peak_db))
