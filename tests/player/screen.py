#!/usr/bin/env python3
"""Reads the player's window in a screenshot: where its parts are, by their colours.

  screen.py layout SHOT.png X Y WIDTH HEIGHT   the window's area in the shot; prints "name value..."
                                               lines (window coordinates), exits 1 naming what is off
  screen.py banner SHOT.png X Y WIDTH HEIGHT   exits 0 when the message bar shows

The colours are the window's own: the picture's light card and its panels' frame, the accent of the
play button and the band's name, the amber of the message bar.
"""
import subprocess
import sys

CARD, FRAME, ACCENT, WARNING = (252, 252, 250), (184, 188, 196), (79, 209, 197), (224, 160, 64)


def read(shot, x, y, w, h):
    ppm = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6 WIDTH HEIGHT MAX, then one whitespace byte
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    width, height, data = int(fields[1]), int(fields[2]), ppm[at + 1:]
    return width, height, lambda px, py: tuple(data[3 * (py * width + px):3 * (py * width + px) + 3])


def near(c, wanted, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(c, wanted))


def runs(values):
    """The longest run of True, as (start, end)."""
    best, start = (0, -1), None
    for i, v in enumerate(values + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            if i - 1 - start > best[1] - best[0]:
                best = (start, i - 1)
            start = None
    return best


def layout(width, height, at):
    problems, found = [], {}
    # The card: down a column just inside its left edge, and across a row just below its top.
    top, bottom = runs([near(at(16, y), CARD, 2) for y in range(height)])
    left, right = runs([near(at(x, top + 2), CARD, 2) for x in range(width)])
    found["card"] = (left, top, right, bottom)
    if right - left < 0.8 * width or bottom - top < 0.55 * height:
        problems.append(f"the picture's card is {right - left}x{bottom - top}, in a {width}x{height} window")
    # Where the session's time runs: the picture's own mapping (its time axis from 78 to 938 of its
    # 960 pixels' width), scaled to the card; the beat panel's frame must stand at its end (its start
    # may lie under the play position), across a row through the panel (56 to 356 of 680).
    sx, sy = (right - left - 1) / 960.0, (bottom - top - 1) / 680.0
    start, end, row = left + 1 + 78 * sx, left + 1 + 938 * sx, top + 1 + int(200 * sy)
    found["axis"] = (round(start, 1), round(end, 1), row)
    edge = [x for x in range(int(end) - 3, int(end) + 4) if max(at(x, row)) < 215]
    if not edge:
        problems.append(f"no frame of the beat panel near x {end:.0f} on row {row}")
    # Below the card: the readout, then the transport.
    readout = [(x, y) for y in range(bottom + 4, min(height, bottom + 60)) for x in range(0, width, 1)]
    band = [x for x, y in readout if near(at(x, y), ACCENT, 40)]
    if not band:
        problems.append("no band name in the accent colour under the picture")
    else:
        found["band"] = (min(band), max(band), max(band) - min(band))
    time = [x for x, y in readout if x < 240 and min(at(x, y)) > 215]
    if not time:
        problems.append("no time in white at the left under the picture")
    play = [(x, y) for y in range(height - 80, height) for x in range(0, 120) if near(at(x, y), ACCENT, 40)]
    if len(play) < 800:
        problems.append(f"no play button at the bottom left ({len(play)} accent pixels)")
    else:
        found["play"] = (sum(x for x, _ in play) // len(play), sum(y for _, y in play) // len(play))
    return found, problems


def main():
    what, shot = sys.argv[1], sys.argv[2]
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    width, height, at = read(shot, x, y, w, h)
    if what == "layout":
        found, problems = layout(width, height, at)
        for name, values in found.items():
            print(name, *values)
        for p in problems:
            print("problem:", p, file=sys.stderr)
        sys.exit(1 if problems else 0)
    if what == "banner":
        count = sum(1 for yy in range(60, min(height, 120)) for xx in range(0, width, 2) if near(at(xx, yy), WARNING, 10))
        sys.exit(0 if count > 500 else 1)
    sys.exit(f"unknown request {what}")


if __name__ == "__main__":
    main()
