// SBaGen's .sbg sessions, read into the plain description of a tone timeline: the grammar of SBaGen
// 1.4.4 (comments, option lines, tone-sets, waveforms, blocks, the 24-hour timeline and its fades,
// the built-in programs) and what its forks added that files use (white/, brown/, C@P/A, -p sigmoid).
// The file comes from a stranger: everything is bounded, and a file that is not a session is refused
// with its file, its line and what is wrong.
#pragma once

#include "core/Failure.h"
#include "session/Tones.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats
{
// Bounds on what a file may hold, far above any session a person writes (the largest known
// expands to 720 time lines of as many tone-sets).
inline constexpr size_t maxSbgFileBytes = 1024 * 1024;
inline constexpr size_t maxSbgLineLength = 4095; // SBaGen's own buffer: a longer line it misreads
inline constexpr size_t maxSbgNames = 4096; // tone-sets and blocks defined
inline constexpr int maxSbgBlockDepth = 16; // blocks calling blocks
inline constexpr size_t maxSbgTimeLines = 10000; // after blocks are expanded
inline constexpr size_t maxSbgSegments = 50000; // of the timeline over its whole length: 64 MiB at most

struct SbgContext
{
    double clock = 0.0; // the wall clock, seconds since local midnight: NOW, and where live play starts
    std::optional<double> seconds; // the length asked for on the command line: beats -L and -E
    bool live = false; // played to a device rather than rendered
    bool fromFirstLine = false; // the command line chose where to start (--from): not the wall clock
    std::string currentFolder; // where a soundtrack is looked for first; empty: the process's own
};

struct SbgSoundtrack
{
    std::string path; // as found: in the current folder, else beside the session file
    std::string origin; // "file.sbg:3: ", for the music reader's messages
    std::optional<int> group; // the #n of "file.ogg#n": which SBAGEN_LOOPER settings apply
};

struct SbgSession
{
    std::string title; // the ## description lines, one per line
    session::ToneTimeline tones; // from where the session starts to `seconds`
    double seconds = 0.0; // one hour for a render of a session that never ends
    // The session never ends and is played live: `tones` is one turn of the 24-hour ring, which
    // repeats unchanged after `seconds`.
    bool endless = false;
    std::optional<int> rate; // -r
    // The clock at the session's start, in seconds since midnight; NaN when the session does not
    // follow the clock (a program, -i, or a file that starts at its first line with -S or -q).
    double startClock = std::nan ("");
    double preview = 1.0; // -q N: the timeline runs N times faster than the sound
    std::optional<SbgSoundtrack> soundtrack; // -m
    std::vector<std::string> notes; // what the listener should know: tone-sets scaled, options ignored
};

// Reads a session from the file's text; `path` names it in messages and locates a soundtrack beside
// it. Fails with session::sbgFileError and one line naming the file, the line and what is wrong.
SbgSession readSbg (std::string_view text, const std::string& path, const SbgContext& context);

// The same from a file, read only as far as the bound on a session's size: a missing, unreadable
// or larger file is refused before it is loaded.
SbgSession readSbgFile (const std::string& path, const SbgContext& context);

// Whether a file whose name says nothing holds an SBaGen session rather than the commands' own
// session lines: its first line that is no comment is an SBaGen option, definition or time line.
bool looksLikeSbg (std::string_view text);
} // namespace formats
