/*
 * Plays a decoded recording as an endless bed of randomly picked, cross-faded pieces, and reads
 * the tags that ask for it. Tag bytes yield a loop string and a gain; the string, with a group
 * number from the file name, is parsed into settings, which the constructor turns into sample
 * counts. After that the sample position and one random state per stream decide everything, so
 * startAt and read must step through the pieces by the same rule. Both change that shared state
 * and must not run at the same time.
 */
#include "audio/Looper.h"

#include "audio/Music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace audio
{
namespace
{
constexpr double halfPi = 1.5707963267948966;
constexpr size_t tagBytes = 1 << 20; // where the tags must begin and end: a cover picture may be large
constexpr double longestSeconds = 1.0e6; // any number in a tag beyond this is refused

// Built byte by byte, so neither alignment nor the machine's byte order matters: 01 02 00 00 gives
// 513. The caller must have four bytes there.
std::uint32_t little32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
}

// A Vorbis comment block: vendor, count, then count entries KEY=value, each after its length.
void readComments (const unsigned char* p, size_t size, SoundtrackTags& tags)
{
    size_t at = 0;
    auto take32 = [&] (std::uint32_t& v) {
        // at never passes size, so this subtraction cannot wrap; the checks below keep it so.
        if (size - at < 4)
            return false;
        v = little32 (p + at);
        at += 4;
        return true;
    };
    std::uint32_t vendor = 0, count = 0;
    if (! take32 (vendor) || vendor > size - at)
        return;
    at += vendor;
    if (! take32 (count))
        return;
    // count may claim more than the block holds: the loop then ends at the first entry that does
    // not fit, and tags found before it stay. When a key comes twice, the last accepted value
    // wins.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t length = 0;
        if (! take32 (length) || length > size - at)
            return;
        const auto entry = juce::String::fromUTF8 ((const char*) p + at, (int) length);
        at += length;
        const auto key = entry.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = entry.fromFirstOccurrenceOf ("=", false, false).trim();
        if (key.equalsIgnoreCase ("SBAGEN_LOOPER"))
            tags.looper = value;
        else if (key.equalsIgnoreCase ("REPLAYGAIN_TRACK_GAIN"))
        {
            const auto number = value.upToFirstOccurrenceOf ("dB", false, true).trim();
            // Text that is no number would convert to 0 and pass for a real gain of 0 dB, so the
            // characters are checked first.
            if (number.containsOnly ("+-.0123456789") && number.containsAnyOf ("0123456789"))
                if (const auto db = number.getDoubleValue(); std::isfinite (db) && std::abs (db) <= 60.0)
                    tags.trackGainDb = db;
        }
    }
}

// The second packet of an Ogg file's first stream: Vorbis's or Opus's comment header.
void readOgg (const unsigned char* p, size_t size, SoundtrackTags& tags)
{
    // Kept outside the page loop, since a packet may run on from one page into the next.
    std::vector<unsigned char> packet;
    int packets = 0;
    std::uint32_t serial = 0;
    for (size_t at = 0; size - at >= 27 && std::memcmp (p + at, "OggS", 4) == 0;)
    {
        const auto pageSerial = little32 (p + at + 14);
        const auto segments = (size_t) p[at + 26];
        if (size - at < 27 + segments)
            break;
        const auto* lacing = p + at + 27;
        auto body = at + 27 + segments;
        if (at == 0)
            serial = pageSerial;
        // A packet ends with the first segment shorter than 255: 600 bytes are 255, 255 and 90,
        // and 510 bytes are 255, 255 and 0. Segments of another stream are not collected, but body
        // must still move past them.
        for (size_t s = 0; s < segments; ++s)
        {
            const auto n = (size_t) lacing[s];
            if (size - body < n)
                return;
            if (pageSerial == serial)
                packet.insert (packet.end(), p + body, p + body + n);
            body += n;
            if (n < 255 && pageSerial == serial)
            {
                if (packets++ == 1)
                {
                    if (packet.size() >= 7 && std::memcmp (packet.data(), "\x03vorbis", 7) == 0)
                        readComments (packet.data() + 7, packet.size() - 7, tags);
                    else if (packet.size() >= 8 && std::memcmp (packet.data(), "OpusTags", 8) == 0)
                        readComments (packet.data() + 8, packet.size() - 8, tags);
                    return;
                }
                packet.clear();
            }
        }
        at = body;
    }
}

// FLAC's metadata blocks, up to the VORBIS_COMMENT one (type 4).
void readFlac (const unsigned char* p, size_t size, SoundtrackTags& tags)
{
    // Starts behind the four-byte marker the caller has matched, so size - at cannot wrap. Each
    // header is a last-block flag and a seven-bit type, then a big-endian length of 24 bits: 00 01
    // 00 means 256 bytes.
    for (size_t at = 4; size - at >= 4;)
    {
        const auto header = p[at];
        const auto length = (size_t) p[at + 1] << 16 | (size_t) p[at + 2] << 8 | (size_t) p[at + 3];
        at += 4;
        if (size - at < length)
            return;
        if ((header & 0x7f) == 4)
            return readComments (p + at, length, tags);
        at += length;
        if ((header & 0x80) != 0)
            return;
    }
}

// SplitMix64: the state moves on by a fixed odd step and the result is a mix of it, so the seed
// alone settles the whole sequence, and zero is as good a seed as another.
std::uint64_t nextRandom (std::uint64_t& state) noexcept
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
} // namespace

SoundtrackTags readSoundtrackTags (const void* data, size_t size)
{
    SoundtrackTags tags;
    const auto* p = static_cast<const unsigned char*> (data);
    if (size >= 4 && std::memcmp (p, "OggS", 4) == 0)
        readOgg (p, size, tags);
    else if (size >= 4 && std::memcmp (p, "fLaC", 4) == 0)
        readFlac (p, size, tags);
    return tags;
}

SoundtrackTags readSoundtrackTags (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    // A comment header that runs past these bytes fails the readers' bounds checks, and its tags
    // count as missing. A failed read counts as no bytes.
    std::vector<unsigned char> head (tagBytes);
    const auto got = in.read (head.data(), (int) head.size());
    return readSoundtrackTags (head.data(), (size_t) std::max (0, got));
}

// A tag of -7 dB gives 10^(-10/20), about 0.316.
double replayGain (const SoundtrackTags& tags) { return tags.trackGainDb ? std::pow (10.0, (*tags.trackGainDb - 3.0) / 20.0) : 1.0; }

Decoded decodeForLooper (const juce::File& file, int sessionRate, double longest)
{
    Music music (file, sessionRate);
    // Its first pass stops where the music's own loop would begin its seam's fade.
    constexpr double seamFade = 0.05;
    // Music shorter than the fade gives a negative time here, which becomes zero samples below.
    const auto seconds = std::min (longest, music.seconds() - seamFade);
    const auto samples = (size_t) std::max (0.0, std::floor (seconds * sessionRate));
    Decoded d { std::vector<float> (samples), std::vector<float> (samples) };
    music.startAt (0);
    constexpr size_t block = 1 << 16;
    // 100000 samples are read as 65536 and then 34464. read returns false only once the music has
    // failed, so failure() then holds a value.
    for (size_t done = 0; done < samples; done += block)
        if (! music.read (d.left.data() + done, d.right.data() + done, (int) std::min (block, samples - done)))
            throw *music.failure();
    return d;
}

std::pair<juce::String, int> splitLoopGroup (const juce::String& name)
{
    // The last # counts: a#b.ogg#12 gives a#b.ogg and 12. Without a # the index is -1, and a
    // leading # would leave no file name, so both return the name whole. Six digits at most keep
    // the group within an int.
    const auto hash = name.lastIndexOfChar ('#');
    const auto digits = name.substring (hash + 1);
    if (hash <= 0 || digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 6)
        return { name, 0 };
    return { name.substring (0, hash), digits.getIntValue() };
}

// Reads entries from left to right, later ones replacing earlier ones. From s5 #1 s10-20 f2, group
// 1 gets pieces of 10 to 20 seconds and a fade of 2, group 0 pieces of 5 seconds and the default
// fade. Entries of other groups are still checked, so a mistake in one refuses the tag for every
// group.
std::optional<LoopSettings> parseLoopTag (const juce::String& tag, int group, juce::String& problem)
{
    LoopSettings settings;
    const auto text = tag.toStdString();
    size_t i = 0;
    std::string digits;
    // Leaves the text it read in digits for the caller. It takes no sign, because '-' separates
    // the ends of a range.
    auto number = [&] (double& value) {
        const auto start = i;
        while (i < text.size() && (std::isdigit ((unsigned char) text[i]) != 0 || text[i] == '.'))
            ++i;
        digits = text.substr (start, i - start);
        if (digits.empty() || std::count (digits.begin(), digits.end(), '.') > 1 || digits == ".")
            return false;
        value = std::strtod (digits.c_str(), nullptr);
        return std::isfinite (value) && value <= longestSeconds;
    };
    bool applies = true;
    while (i < text.size())
    {
        if (std::isspace ((unsigned char) text[i]) != 0)
        {
            ++i;
            continue;
        }
        const auto letter = text[i++];
        double a = 0.0, b = -1.0;
        if (! number (a))
        {
            problem = juce::String ("a number must follow '") + letter + "'";
            return std::nullopt;
        }
        // Must come before a second number overwrites digits. A number with a point becomes -1, so
        // c1.0 is refused.
        const auto whole = digits.find ('.') == std::string::npos ? std::atoi (digits.substr (0, 7).c_str()) : -1;
        bool range = false;
        if (i < text.size() && text[i] == '-')
        {
            ++i;
            if (! number (b))
            {
                problem = juce::String ("a number must follow '") + letter + "'s '-'";
                return std::nullopt;
            }
            range = true;
        }
        auto refuse = [&] (const char* why) {
            problem = juce::String ("'") + letter + "': " + why;
            return std::nullopt;
        };
        if (letter != 's' && letter != 'd' && range)
            return refuse ("takes one number");
        switch (letter)
        {
            case '#': applies = whole == group; break;
            case 's':
                if (a <= 0.0 || (range && b < a))
                    return refuse ("segments last a positive time, the shorter first");
                if (applies)
                {
                    // b is still -1 without a range, so a single time has to set both ends from a.
                    settings.shortest = a;
                    settings.longest = range ? b : a;
                }
                break;
            case 'f':
                if (applies)
                    settings.fade = a;
                break;
            case 'c':
                if (whole != 1 && whole != 2)
                    return refuse ("one or two streams");
                if (applies)
                    settings.streams = whole;
                break;
            case 'w':
                if (whole != 0 && whole != 1)
                    return refuse ("0 or 1");
                if (applies)
                    settings.swapSecond = whole == 1;
                break;
            case 'd':
                if (! range || b <= a)
                    return refuse ("a part from one time to a later one");
                if (applies)
                {
                    settings.partFrom = a;
                    settings.partTo = b;
                }
                break;
            default: problem = juce::String ("unknown entry '") + letter + "'"; return std::nullopt;
        }
    }
    return settings;
}

Looper::Looper (std::vector<float> l, std::vector<float> r, double sampleRate, const LoopSettings& settings, std::uint64_t s)
    : left (std::move (l)), right (std::move (r)), rate (sampleRate), seed (s)
{
    const auto frames = (std::int64_t) std::min (left.size(), right.size());
    auto samples = [&] (double seconds) { return (std::int64_t) std::llround (std::clamp (seconds, 0.0, longestSeconds) * rate); };
    partFrom = std::min (frames, samples (settings.partFrom));
    // At 48 kHz, d10-20 on a file of 60 seconds gives partFrom 480000 and, below, partLength
    // 480000.
    const auto partTo = settings.partTo < 0.0 ? frames : std::clamp (samples (settings.partTo), partFrom, frames);
    partLength = partTo - partFrom;
    if (partLength == 0) // a part beyond the file's end: the whole file
    {
        partFrom = 0;
        partLength = frames;
    }
    // With no segment length set, both ends are the whole part: pick has no room to move, and the
    // bed is a plain loop. With the part above, s5-30 gives 240000 and 480000, as no piece can
    // outlast the part.
    shortest = settings.shortest < 0.0 ? partLength : std::clamp<std::int64_t> (samples (settings.shortest), 1, partLength);
    longest = settings.shortest < 0.0 ? partLength : std::clamp<std::int64_t> (samples (settings.longest), shortest, partLength);
    // At most half the shortest piece, so a piece has finished fading in before it starts to fade
    // out. read relies on this: it never mixes more than two pieces of a stream.
    fade = std::min (samples (settings.fade), shortest / 2);
    streams.resize (settings.streams == 2 ? 2 : 1);
    for (size_t i = 0; i < streams.size(); ++i)
        streams[i].swapped = i == 1 && settings.swapSecond;
    // Two streams of independent pieces add up in power as one does.
    streamGain = streams.size() == 2 ? (float) std::sqrt (0.5) : 1.0f;
    auto most = 0.0f;
    for (const auto* ear : { &left, &right })
        for (auto i = partFrom; i < partFrom + partLength; ++i)
            most = std::max (most, std::abs ((*ear)[(size_t) i]));
    // With a largest sample of 0.5, a fade and two streams this is 0.5 x 1.414 x 0.707 x 2 = 1.
    // Scanning the part is enough, since no piece leaves it.
    bound = (double) most * (fade > 0 ? std::sqrt (2.0) : 1.0) * (double) streamGain * (double) streams.size();
    // Comes last, because picking the first pieces needs the lengths and the streams in place.
    startAt (0);
}

// A piece of a length between the shortest and the longest, from where neither of the last two began
// within half its length, if the part leaves room for that.
Looper::Piece Looper::pick (Stream& s) const
{
    Piece p;
    p.length = shortest + (longest > shortest ? (std::int64_t) (nextRandom (s.random) % (std::uint64_t) (longest - shortest + 1)) : 0);
    // How far the start can move before the piece would pass the part's end: a part of 100 and a
    // piece of 40 allow offsets 0 to 60, and one less than 20 from a recent start is drawn again.
    // After eight draws the last one stands, which bounds the work when read gets here through
    // advance.
    const auto room = partLength - p.length;
    p.from = partFrom;
    if (room > 0)
        for (int tries = 0; tries < 8; ++tries)
        {
            p.from = partFrom + (std::int64_t) (nextRandom (s.random) % (std::uint64_t) (room + 1));
            bool near = false;
            for (int k = 0; k < std::min (s.heard, (int) s.recent.size()); ++k)
                near = near || std::abs (p.from - s.recent[(size_t) k]) < p.length / 2;
            if (! near)
                break;
        }
    // The two slots are overwritten in turn, and heard also tells how many of them are filled.
    s.recent[(size_t) (s.heard++ % (int) s.recent.size())] = p.from;
    return p;
}

void Looper::reset (Stream& s, std::uint64_t streamSeed, bool halfWay) const
{
    // Both must be set before the first pick, which uses them. recent need not be cleared, since
    // heard = 0 hides its contents.
    s.random = streamSeed;
    s.heard = 0;
    s.current = pick (s);
    // A second stream is half way through its first piece at the start, so that the two change
    // pieces at different times.
    s.current.begin = halfWay ? -(s.current.length / 2) : 0;
    s.next = pick (s);
    s.next.begin = s.current.begin + s.current.length - fade;
}

void Looper::advance (Stream& s) const
{
    // The piece keeps its begin, so it carries on from where its fade-in has brought it.
    s.current = s.next;
    s.next = pick (s);
    s.next.begin = s.current.begin + s.current.length - fade;
}

void Looper::startAt (std::int64_t sample)
{
    at = std::max<std::int64_t> (0, sample);
    for (size_t i = 0; i < streams.size(); ++i)
    {
        auto& s = streams[i];
        // The offset gives each stream its own sequence of picks from one seed.
        reset (s, seed + 0x51ed27u * i, i == 1);
        // The same test as in read, so a jump makes the same draws as playing through. Pieces of
        // no length would never get past at, hence the check of partLength.
        while (partLength > 0 && at >= s.current.begin + s.current.length)
            advance (s);
    }
}

void Looper::read (float* outLeft, float* outRight, int n) noexcept
{
    // Cleared first, because each stream adds its share.
    std::fill (outLeft, outLeft + n, 0.0f);
    std::fill (outRight, outRight + n, 0.0f);
    if (partLength == 0)
    {
        at += n;
        return;
    }
    for (auto& s : streams)
    {
        auto* l = s.swapped ? outRight : outLeft;
        auto* r = s.swapped ? outLeft : outRight;
        for (int i = 0; i < n; ++i)
        {
            const auto t = at + i;
            while (t >= s.current.begin + s.current.length)
                advance (s);
            // t is before the current piece's end here, so the index stays inside the part.
            const auto from = (size_t) (s.current.from + (t - s.current.begin));
            auto a = (double) left[from], b = (double) right[from];
            if (fade > 0 && t >= s.next.begin)
            {
                // An equal-power cross-fade: pieces of one recording, but not in phase.
                const auto x = ((double) (t - s.next.begin) + 0.5) / (double) fade * halfPi;
                // The half above puts each sample in the middle of its step: a fade of 4 has x at
                // 1/8, 3/8, 5/8 and 7/8 of a quarter turn.
                const auto into = (size_t) (s.next.from + (t - s.next.begin));
                const auto out = std::cos (x), in = std::sin (x);
                a = a * out + (double) left[into] * in;
                b = b * out + (double) right[into] * in;
            }
            l[i] += (float) a * streamGain;
            r[i] += (float) b * streamGain;
        }
    }
    // Moved only after the last stream, since each counts its time from the same at.
    at += n;
}
} // namespace audio
