#include "formats/Sbg.h"

#include "core/BoundedRead.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace formats
{
namespace
{
using session::ToneKind;
using session::ToneVoice;
using Slots = std::array<ToneVoice, session::maxToneSlots>;
using Strikes = std::array<bool, session::maxToneSlots>;

constexpr int64_t day = 24 * 3600 * 1000; // the ring, in milliseconds as SBaGen counts them
constexpr double maxFrequency = 20000.0;
constexpr double maxAmplitude = 1000.0; // percent: bells of 1000 % occur in files people trade

std::string shown (std::string_view text)
{
    // Shown in messages: a stranger's bytes, cut short and kept to printable ASCII.
    std::string kept;
    for (const char c : text.substr (0, 40))
        kept += (c >= ' ' && c <= '~') ? c : '?';
    return "'" + kept + (text.size() > 40 ? "...'" : "'");
}

bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string_view> wordsOf (std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && isSpace (line[i]))
            ++i;
        const auto start = i;
        while (i < line.size() && ! isSpace (line[i]))
            ++i;
        if (i > start)
            words.push_back (line.substr (start, i - start));
    }
    return words;
}

// "name:" as a definition starts: a letter, then letters, digits, '_' or '-'.
bool isDefinitionName (std::string_view word)
{
    if (word.size() < 2 || word.back() != ':' || ! isLetter (word[0]))
        return false;
    for (const char c : word.substr (1, word.size() - 2))
        if (! isLetter (c) && ! isDigit (c) && c != '_' && c != '-')
            return false;
    return true;
}

std::string format (const char* pattern, double a, double b, double c)
{
    char text[96];
    std::snprintf (text, sizeof text, pattern, a, b, c);
    return text;
}

// A time line's time: from a clock time or NOW (absolute), or from the last absolute one, plus the
// offsets after it.
struct Moment
{
    bool absolute = false;
    int64_t base = 0, offset = 0;
};

struct TimeLine
{
    int64_t at = 0; // ms since midnight
    size_t set = 0;
    char enter = '-', leave = '-';
    bool slide = false; // "->" after the name: the whole interval to the next line is one change
    int source = 0; // the file's line
};

struct Block
{
    std::vector<std::pair<int, std::string>> lines; // line number, text without comment
};

struct Name
{
    std::string name;
    bool block = false;
    size_t index = 0;
};

// A stretch of the ring, in milliseconds from its unwrapped start.
struct Period
{
    double start = 0.0, end = 0.0;
    Slots from {}, to {};
    Strikes strike {};
};

bool same (double a, double b) { return std::equal_to<double>() (a, b); }

bool isToneLike (ToneKind kind) { return kind == ToneKind::binaural || kind == ToneKind::isochronic || kind == ToneKind::wave; }

bool sameKind (const ToneVoice& a, const ToneVoice& b) { return a.kind == b.kind && a.wave == b.wave; }

ToneVoice silent (ToneVoice voice)
{
    voice.amplitude = 0.0;
    return voice;
}

ToneVoice between (const ToneVoice& a, const ToneVoice& b, double f)
{
    auto v = a;
    v.carrier = a.carrier + (b.carrier - a.carrier) * f;
    v.beat = a.beat + (b.beat - a.beat) * f;
    v.amplitude = a.amplitude + (b.amplitude - a.amplitude) * f;
    return v;
}

bool anyStrike (const Strikes& s) { return std::find (s.begin(), s.end(), true) != s.end(); }

class Reader
{
public:
    Reader (const std::string& p, const SbgContext& c) : path (p), context (c) {}

    SbgSession read (std::string_view text);

private:
    const std::string& path;
    const SbgContext& context;
    SbgSession result;

    std::vector<Slots> sets;
    std::vector<Name> names;
    std::vector<Block> blocks;
    std::vector<session::ToneWave> waves;
    std::vector<TimeLine> timeline;
    int64_t lastAbsolute = 0;
    bool seenContent = false;
    bool anyMix = false;

    // options
    bool startAtFirst = false, stopAtLast = false;
    std::optional<int64_t> startClock, length;
    int64_t fade = 60000;
    double quick = 0.0;
    int quickLine = 0;
    std::optional<std::pair<int, std::string>> soundtrack;
    std::optional<std::pair<int, std::vector<std::string>>> immediate, program;

    // where a line being read came from, for messages
    int line = 0;
    std::string calledFrom;

    // The wall clock, in ms since midnight, whatever the caller gives.
    int64_t now() const
    {
        if (! std::isfinite (context.clock))
            return 0;
        return ((int64_t) std::floor (std::fmod (context.clock, 86400.0) * 1000.0) % day + day) % day;
    }

    [[noreturn]] void refuse (const std::string& what) const
    {
        session::fail (session::sbgFileError,
                       juce::String::fromUTF8 ((path + ":" + std::to_string (line) + ": " + calledFrom + what).c_str()));
    }

    void note (const std::string& what)
    {
        const auto text = path + ":" + std::to_string (line) + ": " + what;
        if (result.notes.size() < 20 && std::find (result.notes.begin(), result.notes.end(), text) == result.notes.end())
            result.notes.push_back (text);
    }

    std::optional<double> number (std::string_view s, size_t& pos) const;
    double numberTo (std::string_view s, size_t& pos, std::string_view text) const;
    ToneVoice voice (std::string_view text, double& percent);
    size_t toneSet (const std::vector<std::string_view>& voices, const std::string& name);
    void wave (std::string_view name, const std::vector<std::string_view>& words);

    std::optional<int64_t> clock (std::string_view s, size_t& pos, int hourLimit) const;
    std::optional<Moment> moment (std::string_view word) const;
    int64_t clockOption (std::string_view word, const char* what) const;

    void options (const std::vector<std::string_view>& words);
    void timeLine (const std::vector<std::string_view>& words, const Moment* glued, int depth, std::vector<size_t>& calling);
    const Name* lookUp (std::string_view name) const;

    void drop (const std::vector<std::string>& words, bool sigmoid);
    void slideProgram (const std::vector<std::string>& words);
    size_t programSet (const std::string& tones, const std::vector<std::string>& extras);

    void findSoundtrack();
    std::vector<Period> ring() const;
    void unroll (const std::vector<Period>& periods, int64_t start, double span);
};

//==================================================================================================
// Numbers and voices

// A number as C reads it: sign, digits, decimals, exponent. Nothing when none starts at `pos`.
std::optional<double> Reader::number (std::string_view s, size_t& pos) const
{
    auto p = pos;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    if (p < s.size() && isLetter (s[p]))
    {
        std::string word;
        for (auto q = p; q < s.size() && isLetter (s[q]) && word.size() < 3; ++q)
            word += (char) (s[q] | 0x20);
        if (word == "inf" || word == "nan")
            refuse (shown (s) + " holds a number that is not finite");
        return std::nullopt;
    }
    const auto first = p;
    int digits = 0;
    while (p < s.size() && isDigit (s[p]))
        ++p, ++digits;
    if (p < s.size() && s[p] == '.')
        for (++p; p < s.size() && isDigit (s[p]); ++p)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E'))
    {
        auto q = p + 1;
        if (q < s.size() && (s[q] == '+' || s[q] == '-'))
            ++q;
        if (q < s.size() && isDigit (s[q]))
        {
            while (q < s.size() && isDigit (s[q]))
                ++q;
            p = q;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data() + first, s.data() + p, value);
    if (error != std::errc() || end != s.data() + p || ! std::isfinite (value))
        refuse (shown (s) + " holds a number beyond what a number holds");
    if (negative && same (value, 0.0))
        refuse (shown (s) + " holds -0: write 0");
    pos = p;
    return negative ? -value : value;
}

double Reader::numberTo (std::string_view s, size_t& pos, std::string_view text) const
{
    if (const auto n = number (s, pos))
        return *n;
    refuse (shown (text) + " is no voice: a number is missing or not a number");
}

ToneVoice Reader::voice (std::string_view text, double& percent)
{
    ToneVoice v;
    percent = 0.0;
    if (text == "-")
        return v;

    size_t p = 0;
    const auto startsWith = [&] (std::string_view prefix) {
        if (text.substr (0, prefix.size()) != prefix)
            return false;
        p = prefix.size();
        return true;
    };
    const auto expect = [&] (char c) {
        if (p >= text.size() || text[p] != c)
            refuse (shown (text) + " is no voice: '" + std::string (1, c) + "' expected after " + shown (text.substr (0, p)));
        ++p;
    };
    const auto signedBeat = [&] {
        if (p >= text.size() || (text[p] != '+' && text[p] != '-'))
            refuse (shown (text) + " is no voice: a carrier, then + or - and the beat, then /amplitude");
        const double sign = text[p++] == '-' ? -1.0 : 1.0;
        return sign * numberTo (text, p, text);
    };

    if (startsWith ("pink/") || startsWith ("white/") || startsWith ("brown/") || startsWith ("mix/"))
        v.kind = text[0] == 'p' ? ToneKind::pink : text[0] == 'w' ? ToneKind::white : text[0] == 'b' ? ToneKind::brown : ToneKind::mix;
    else if (startsWith ("bell"))
    {
        v.kind = ToneKind::bell;
        v.carrier = numberTo (text, p, text);
        expect ('/');
    }
    else if (startsWith ("spin:"))
    {
        v.kind = ToneKind::spin;
        v.carrier = numberTo (text, p, text);
        v.beat = signedBeat();
        expect ('/');
    }
    else if (text.size() > 7 && text.substr (0, 4) == "wave" && isDigit (text[4]) && isDigit (text[5]) && text[6] == ':')
    {
        const int number = (text[4] - '0') * 10 + (text[5] - '0');
        const auto found = std::find_if (waves.begin(), waves.end(), [&] (const auto& w) { return w.number == number; });
        if (found == waves.end())
            refuse (shown (text) + " plays wave" + std::string (text.substr (4, 2)) + ", which no line before it defines");
        v.kind = ToneKind::wave;
        v.wave = (int) (found - waves.begin());
        p = 7;
        v.carrier = numberTo (text, p, text);
        v.beat = signedBeat();
        expect ('/');
    }
    else if (const auto carrier = number (text, p))
    {
        v.kind = ToneKind::binaural;
        v.carrier = *carrier;
        if (p < text.size() && text[p] == '@')
        {
            ++p;
            v.kind = ToneKind::isochronic;
            v.beat = numberTo (text, p, text);
        }
        else if (p < text.size() && text[p] != '/')
            v.beat = signedBeat();
        expect ('/');
    }
    else
        refuse (shown (text) + " is no voice SBaGen reads (C+B/A, C/A, C@P/A, pink/, white/, brown/, mix/, bell, spin:, waveNN:, -)");

    percent = numberTo (text, p, text);
    if (p != text.size())
        refuse (shown (text) + " is no voice: " + shown (text.substr (p)) + " follows its amplitude");
    if (percent < 0.0 || percent > maxAmplitude)
        refuse (shown (text) + ": an amplitude is from 0 to 1000 (per cent of full scale)");
    if (v.kind == ToneKind::spin)
    {
        if (std::abs (v.carrier) > 100000.0 || std::abs (v.beat) > maxFrequency)
            refuse (shown (text) + ": a spin swings at most 100000 us, at most 20000 Hz");
    }
    else if (std::abs (v.carrier) + std::abs (v.beat) / 2.0 > maxFrequency || std::abs (v.beat) > maxFrequency)
        refuse (shown (text) + ": each ear's tone, and the beat, must stay within 20000 Hz");
    if (v.kind == ToneKind::mix)
        anyMix = true;
    return v;
}

size_t Reader::toneSet (const std::vector<std::string_view>& voices, const std::string& name)
{
    // SBaGen 1.4.4 drops the voices past the 16th without a word; a file that holds them was
    // never heard as written.
    if (voices.size() > session::maxToneSlots)
        refuse (name + ": " + std::to_string (voices.size()) + " voices; a tone-set holds at most "
                + std::to_string (session::maxToneSlots));
    Slots slots {};
    std::array<double, session::maxToneSlots> percents {};
    double sum = 0.0;
    for (size_t i = 0; i < voices.size(); ++i)
    {
        slots[i] = voice (voices[i], percents[i]);
        sum += percents[i];
    }
    // Mended: SBaGen 1.4.4 lets the voices' sum wrap round past full scale into full-scale jumps;
    // scaled down to fit instead, as its forks do.
    double scale = 1.0;
    if (sum > 100.0)
    {
        scale = 100.0 / sum;
        note (name + ": its voices sum to " + format ("%.4g", sum, 0, 0) + " % of full scale, scaled down by "
              + format ("%.2f", -20.0 * std::log10 (scale), 0, 0) + " dB to fit");
    }
    for (size_t i = 0; i < voices.size(); ++i)
        // Levels in steps of 1/4096 of full scale, truncated, as SBaGen holds them.
        slots[i].amplitude = std::floor (percents[i] * scale * 40.96 + 1e-9) / 4096.0; // not lost to rounding when scaled
    sets.push_back (slots);
    return sets.size() - 1;
}

void Reader::wave (std::string_view name, const std::vector<std::string_view>& words)
{
    const int nn = (name[4] - '0') * 10 + (name[5] - '0');
    if (std::any_of (waves.begin(), waves.end(), [&] (const auto& w) { return w.number == nn; }))
        refuse (std::string (name) + " is defined twice");
    session::ToneWave w { nn, {} };
    for (size_t i = 1; i < words.size(); ++i)
    {
        size_t p = 0;
        const auto value = number (words[i], p);
        if (! value || p != words[i].size())
            refuse (shown (words[i]) + " is no number, in " + std::string (name));
        if (std::abs (*value) > 1e9)
            refuse (shown (words[i]) + ": a waveform's values are at most 1e9");
        w.values.push_back (*value);
    }
    if (w.values.size() < 2)
        refuse (std::string (name) + " needs at least two values");
    if (std::all_of (w.values.begin(), w.values.end(), [&] (double v) { return same (v, w.values[0]); }))
        refuse (std::string (name) + ": its values are all the same, which is no waveform");
    waves.push_back (std::move (w));
}

//==================================================================================================
// Times and lines

// hh:mm or hh:mm:ss, one or two digits each, from `pos`.
std::optional<int64_t> Reader::clock (std::string_view s, size_t& pos, int hourLimit) const
{
    int fields[3] = {};
    int count = 0;
    auto p = pos;
    while (count < 3)
    {
        int digits = 0, value = 0;
        while (p < s.size() && isDigit (s[p]) && digits < 3)
            value = value * 10 + (s[p++] - '0'), ++digits;
        if (digits == 0 || digits > 2)
            return std::nullopt;
        fields[count++] = value;
        if (p < s.size() && s[p] == ':' && count < 3)
            ++p;
        else
            break;
    }
    if (count < 2 || fields[0] >= hourLimit || fields[1] >= 60 || fields[2] >= 60)
        return std::nullopt;
    pos = p;
    return ((int64_t) fields[0] * 3600 + fields[1] * 60 + fields[2]) * 1000;
}

std::optional<Moment> Reader::moment (std::string_view word) const
{
    Moment when;
    size_t p = 0;
    if (word.substr (0, 3) == "NOW")
    {
        when.absolute = true;
        when.base = now();
        p = 3;
    }
    else if (! word.empty() && isDigit (word[0]))
    {
        const auto at = clock (word, p, 24);
        if (! at)
            return std::nullopt;
        when.absolute = true;
        when.base = *at;
    }
    else if (word.empty() || word[0] != '+')
        return std::nullopt;
    while (p < word.size())
    {
        if (word[p++] != '+')
            return std::nullopt;
        const auto offset = clock (word, p, 24);
        if (! offset)
            return std::nullopt;
        when.offset = (when.offset + *offset) % day;
    }
    return when;
}

int64_t Reader::clockOption (std::string_view word, const char* what) const
{
    size_t p = 0;
    const auto at = clock (word, p, 24);
    if (! at || p != word.size())
        refuse (std::string (what) + " takes hh:mm or hh:mm:ss, not " + shown (word));
    return *at;
}

const Name* Reader::lookUp (std::string_view name) const
{
    // The newest definition of a name wins, as in SBaGen.
    for (auto n = names.rbegin(); n != names.rend(); ++n)
        if (n->name == name)
            return &*n;
    return nullptr;
}

void Reader::timeLine (const std::vector<std::string_view>& words, const Moment* glued, int depth, std::vector<size_t>& calling)
{
    auto when = moment (words[0]);
    if (! when)
        refuse (shown (words[0]) + " is no time: hh:mm[:ss], NOW or +hh:mm[:ss], each followed by any +hh:mm[:ss]");
    if (glued)
    {
        if (words[0][0] != '+')
            refuse (shown (words[0]) + ": every line in a block starts with a + time");
        when = Moment { glued->absolute, glued->base, (glued->offset + when->offset) % day };
    }
    if (words.size() < 2)
        refuse ("a time line is TIME [FADE] NAME [->]");

    TimeLine entry;
    size_t i = 1;
    // A fade word is known by not starting with a letter; "->" before a name is one too (enter by
    // fading, leave to silence), as SBaGen reads it.
    if (! isLetter (words[1][0]))
    {
        const auto fadeWord = words[1];
        if (fadeWord.size() != 2 || std::string_view ("<-=").find (fadeWord[0]) == std::string_view::npos
            || std::string_view (">-=").find (fadeWord[1]) == std::string_view::npos)
            refuse (shown (fadeWord) + " is no fade: one of < - = to enter, then one of > - = to leave");
        entry.enter = fadeWord[0];
        entry.leave = fadeWord[1];
        i = 2;
    }
    if (i >= words.size())
        refuse ("a time line is TIME [FADE] NAME [->]: the name is missing");
    const auto name = words[i];
    entry.slide = i + 1 < words.size() && words[i + 1] == "->";
    if (i + 1 + (entry.slide ? 1 : 0) < words.size())
        refuse (shown (words[i + 1 + (entry.slide ? 1 : 0)]) + " follows the name; a time line is TIME [FADE] NAME [->]");
    const auto* defined = lookUp (name);
    if (! defined)
        refuse (shown (name) + " is no tone-set or block defined before this line");

    if (when->absolute)
        lastAbsolute = when->base;
    if (defined->block)
    {
        if (i != 1 || entry.slide)
            refuse ("a block is called with its time alone, without fades or ->");
        if (std::find (calling.begin(), calling.end(), defined->index) != calling.end())
            refuse ("block " + shown (name) + " calls itself");
        if (depth >= maxSbgBlockDepth)
            refuse ("blocks nest deeper than " + std::to_string (maxSbgBlockDepth));
        const auto callerLine = line;
        const auto callerFrom = calledFrom;
        calling.push_back (defined->index);
        for (const auto& [number, text] : blocks[defined->index].lines)
        {
            line = number;
            calledFrom = "(in block " + shown (name) + ", called at line " + std::to_string (callerLine) + ") ";
            timeLine (wordsOf (text), &*when, depth + 1, calling);
        }
        calling.pop_back();
        line = callerLine;
        calledFrom = callerFrom;
        return;
    }
    if (timeline.size() >= maxSbgTimeLines)
        refuse ("more than " + std::to_string (maxSbgTimeLines) + " time lines, with blocks expanded");
    entry.at = ((when->absolute ? when->base : lastAbsolute) + when->offset) % day;
    entry.set = defined->index;
    entry.source = line;
    timeline.push_back (entry);
}

void Reader::options (const std::vector<std::string_view>& words)
{
    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto word = words[i];
        if (word.size() < 2 || word[0] != '-')
            refuse (shown (word) + " is no option");
        for (size_t j = 1; j < word.size(); ++j)
        {
            const char letter = word[j];
            // -i and -p take the rest of the line; letters with a value take the rest of the word or the next.
            if (letter == 'i' || letter == 'p')
            {
                if (immediate || program)
                    refuse ("one -i or -p line per session");
                std::vector<std::string> rest;
                if (j + 1 < word.size())
                    rest.emplace_back (word.substr (j + 1));
                for (auto k = i + 1; k < words.size(); ++k)
                    rest.emplace_back (words[k]);
                if (rest.empty())
                    refuse (std::string ("-") + letter
                            + (letter == 'i' ? " needs the voices to play" : " needs a program: drop, slide or sigmoid"));
                (letter == 'i' ? immediate : program) = std::pair { line, rest };
                return;
            }
            if (std::string_view ("SEQDWOMh").find (letter) != std::string_view::npos)
            {
                if (letter == 'S')
                    startAtFirst = true;
                else if (letter == 'E')
                    stopAtLast = true;
                else if (letter == 'M')
                    note ("-M (a soundtrack on standard input) is not played");
                continue;
            }
            if (std::string_view ("rbLTomRFcq").find (letter) == std::string_view::npos)
                refuse ("-" + std::string (1, letter) + " is no option SBaGen reads in a file");
            std::string_view value = word.substr (j + 1);
            if (value.empty())
            {
                if (++i >= words.size())
                    refuse ("-" + std::string (1, letter) + " needs a value");
                value = words[i];
            }
            const auto numberOf = [&] (double low, double high, const char* what) {
                size_t p = 0;
                const auto n = number (value, p);
                if (! n || p != value.size() || *n < low || *n > high)
                    refuse ("-" + std::string (1, letter) + " takes " + what + ", not " + shown (value));
                return *n;
            };
            switch (letter)
            {
                case 'r':
                {
                    const auto rate = numberOf (8000, 384000, "a rate from 8000 to 384000 Hz");
                    if (! same (rate, std::floor (rate)))
                        refuse ("-r takes a whole number of hertz, not " + shown (value));
                    result.rate = (int) rate;
                    break;
                }
                case 'b': numberOf (8, 16, "8 or 16 bits"); break; // the output's own format decides
                case 'L': length = clockOption (value, "-L"); break;
                case 'T': startClock = clockOption (value, "-T"); break;
                case 'o': note ("-o is not followed: the command line names the output"); break;
                case 'm':
                    // the first -m wins, as in SBaGen, so that the command line's beats the file's
                    if (! soundtrack)
                        soundtrack = std::pair { line, std::string (value) };
                    break;
                case 'R': numberOf (1, 1e6, "a rate in Hz"); break; // fades move smoothly here, not in steps
                case 'F': fade = (int64_t) numberOf (0, (double) day, "a fade in milliseconds, from 0 to a day"); break;
                case 'c': note ("-c (headphone compensation) is not played: the voices keep their written levels"); break;
                case 'q':
                    quick = numberOf (1, 1000, "a speed from 1 to 1000");
                    quickLine = line;
                    break;
                default: break;
            }
            break;
        }
    }
}

//==================================================================================================
// Programs: drop, slide and the forks' sigmoid build an ordinary timeline, as SBaGen does.

// A generated tone-set goes through text printed with %g, as SBaGen's does, so that its numbers are
// rounded to the same six digits.
size_t Reader::programSet (const std::string& tones, const std::vector<std::string>& extras)
{
    std::vector<std::string> texts { tones };
    texts.insert (texts.end(), extras.begin(), extras.end());
    std::vector<std::string_view> voices (texts.begin(), texts.end());
    return toneSet (voices, "the program's tone-set");
}

void Reader::drop (const std::vector<std::string>& words, bool sigmoid)
{
    const std::string which = sigmoid ? "-p sigmoid" : "-p drop";
    size_t w = 1;
    double d = 30, h = 30, wake = 3;
    if (w < words.size() && words[w][0] == 't')
    {
        const std::string_view t = words[w];
        size_t p = 1;
        double* fields[] { &d, &h, &wake };
        for (int k = 0; k < 3; ++k)
        {
            const auto n = number (t, p);
            if (! n || *n < 0 || *n > 1440 || (k < 2 && (p >= t.size() || t[p++] != ',')))
                refuse (which + ": " + shown (t) + " is not tD,H,W in minutes, from 0 to 1440");
            *fields[k] = std::floor (*n);
        }
        if (p != t.size())
            refuse (which + ": " + shown (t) + " is not tD,H,W in minutes");
        ++w;
    }
    if (w >= words.size())
        refuse (which + " needs its settings, such as 00ds+");
    const std::string_view settings = words[w];
    size_t p = 0;
    if (p >= settings.size() || ! isDigit (settings[0]))
        refuse (which + ": " + shown (settings) + " starts with the level, in digits");
    const auto level = *number (settings, p);
    if (p >= settings.size() || settings[p] < 'a' || settings[p] > 'l')
        refuse (which + ": " + shown (settings) + ": the level is followed by a letter from a to l");
    constexpr double targets[] { 4.4, 3.7, 3.1, 2.5, 2.0, 1.5, 1.2, 0.9, 0.7, 0.5, 0.4, 0.3 };
    const double target = targets[settings[p++] - 'a'];
    const bool slide = p < settings.size() && settings[p] == 's';
    const bool quickSteps = slide || (p < settings.size() && settings[p] == 'k');
    if (quickSteps)
        ++p;
    const bool hold = p < settings.size() && settings[p] == '+';
    if (hold)
        ++p;
    const bool wakeUp = p < settings.size() && settings[p] == '^';
    if (wakeUp)
        ++p;
    double amplitude = 1.0;
    if (p < settings.size() && settings[p] == '/')
    {
        ++p;
        const auto n = number (settings, p);
        if (! n)
            refuse (which + ": " + shown (settings) + ": a number follows /");
        amplitude = *n;
    }
    // The forks' sigmoid: beat = a tanh (l (t - D/2 - h)) + b, from S to the target over D minutes.
    double steepness = 0.125, shift = 0.0, startBeat = 10.0;
    while (sigmoid && p < settings.size() && settings[p] == ':' && p + 2 < settings.size() && settings[p + 2] == '=')
    {
        const char key = settings[p + 1];
        p += 3;
        const auto n = number (settings, p);
        if (! n || (key != 'l' && key != 'h' && key != 'S'))
            refuse (which + ": " + shown (settings) + ": after the level's letter and modifiers come :l=, :h= and :S= with numbers");
        (key == 'l' ? steepness : key == 'h' ? shift : startBeat) = *n;
    }
    if (p != settings.size())
        refuse (which + ": " + shown (settings.substr (p)) + " follows the settings");
    if (sigmoid && (same (steepness, 0.0) || std::abs (steepness) > 100 || std::abs (shift) > 1440 || startBeat < 0 || startBeat > 1000))
        refuse (which + ": l is not 0 and at most 100, h at most 1440 minutes, S from 0 to 1000 Hz");

    const std::vector<std::string> extras (words.begin() + (std::ptrdiff_t) w + 1, words.end());
    const double step = quickSteps ? 60 : 180; // seconds
    const double dropLength = std::ceil (d * 60 / step) * step;
    const double holdLength = slide ? h * 60 : std::ceil (h * 60 / step) * step;
    const double total = dropLength + (hold ? holdLength : 0);
    const int steps = (int) (dropLength / step);
    if (steps < 2)
        refuse (which + ": the drop needs at least two steps (D of at least " + std::to_string ((int) step * 2 / 60) + " minutes)");
    if (total + wake * 60 + 30 >= day / 1000.0)
        refuse (which + ": the program is longer than the day's ring");

    const double c2 = 200.0 - 2.0 * level, c0 = c2 + 5.0;
    const auto beatAt = [&] (int i) {
        const double t = (double) i / (steps - 1); // of the drop
        if (! sigmoid)
            return 10.0 * std::pow (target / 10.0, t);
        const double minutes = dropLength / 60, m = minutes * t;
        const double low = std::tanh (steepness * (-minutes / 2 - shift)), high = std::tanh (steepness * (minutes / 2 - shift));
        const double a = (target - startBeat) / (high - low), b = startBeat - a * low;
        return a * std::tanh (steepness * (m - minutes / 2 - shift)) + b;
    };
    const auto tones = [&] (double carrier, double beat) { return format ("%g+%g/%g", carrier, beat, amplitude); };
    const auto at = [&] (double seconds, size_t set, bool slides) {
        timeline.push_back ({ ((int64_t) std::llround (seconds * 1000) + day) % day, set, '-', '-', slides, line });
    };

    const auto off = programSet ("-", {});
    at (-5, off, true); // the 5 s fade-in before the start
    double end = 0;
    if (slide)
    {
        for (int i = 0; i < steps; ++i)
        {
            const double t = std::floor (i * dropLength / (steps - 1));
            at (t, programSet (tones (c0 + (c2 - c0) * t / total, beatAt (i)), extras), true);
        }
        end = dropLength;
        if (hold)
        {
            at (total, programSet (tones (c2, beatAt (steps - 1)), extras), true);
            end = total;
        }
    }
    else
    {
        const int count = (int) (total / step);
        const double slideLength = quickSteps ? 5 : 10;
        for (int i = 0; i < count; ++i)
        {
            const auto set = programSet (tones (c0 + (c2 - c0) * (i + 1) * step / total, beatAt (std::min (i, steps - 1))), extras);
            at (i * step, set, false);
            at (i * step + step - slideLength, set, true);
        }
        end = count * step - slideLength; // the last step's slide leads into the fade-out
    }
    if (wakeUp)
    {
        end += wake * 60;
        at (end, programSet (tones (c0, 10), extras), true);
    }
    at (end + 10, off, false); // the 10 s fade-out
    startAtFirst = stopAtLast = true;
}

void Reader::slideProgram (const std::vector<std::string>& words)
{
    size_t w = 1;
    double minutes = 30;
    if (w < words.size() && words[w][0] == 't')
    {
        const std::string_view t = words[w];
        size_t p = 1;
        const auto n = number (t, p);
        if (! n || p != t.size() || *n <= 0 || *n > 1400)
            refuse ("-p slide: " + shown (t) + " is not tM, minutes from 0 to 1400");
        minutes = *n;
        ++w;
    }
    if (w >= words.size())
        refuse ("-p slide needs its tone, such as 200+10/1");
    double percent = 0;
    const auto tone = voice (words[w], percent);
    if (tone.kind != ToneKind::binaural)
        refuse ("-p slide: " + shown (words[w]) + " is no binaural tone C+B/A");
    const std::vector<std::string> extras (words.begin() + (std::ptrdiff_t) w + 1, words.end());
    const auto tones = [&] (double carrier) {
        return format ("%g", carrier, 0, 0) + (tone.beat < 0 ? "-" : "+") + format ("%g/%g", std::abs (tone.beat), percent, 0);
    };
    const auto off = programSet ("-", {});
    const auto end = (int64_t) std::floor (minutes * 60000);
    timeline.push_back ({ day - 5000, off, '-', '-', true, line });
    timeline.push_back ({ 0, programSet (tones (tone.carrier), extras), '-', '-', true, line });
    timeline.push_back ({ end, programSet (tones (tone.beat / 2), extras), '-', '-', true, line });
    timeline.push_back ({ end + 10000, off, '-', '-', false, line });
    startAtFirst = stopAtLast = true;
}

//==================================================================================================
// The soundtrack

void Reader::findSoundtrack()
{
    namespace fs = std::filesystem;
    line = soundtrack->first;
    auto name = soundtrack->second;
    SbgSoundtrack found;
    found.origin = path + ":" + std::to_string (line) + ": ";
    if (const auto hash = name.rfind ('#'); hash != std::string::npos && hash + 1 < name.size()
        && std::all_of (name.begin() + (std::ptrdiff_t) hash + 1, name.end(), isDigit) && name.size() - hash <= 4)
    {
        found.group = std::stoi (name.substr (hash + 1));
        name.resize (hash);
    }
    // Looked for in the current folder, as SBaGen does, and then beside the session file (mended:
    // 1.4.4 looks beside its own program instead).
    std::vector<fs::path> places;
    const fs::path given (name);
    if (given.is_absolute())
        places.push_back (given);
    else
    {
        places.push_back (context.currentFolder.empty() ? given : fs::path (context.currentFolder) / given);
        places.push_back (fs::path (path).parent_path() / given);
    }
    std::error_code error;
    for (const auto& place : places)
        if (fs::is_regular_file (place, error))
        {
            // Whether it is audio, and whether its SBAGEN_LOOPER tag makes it an endless bed, is the
            // music reader's to say: it reads the file as every file from outside is read.
            found.path = place.string();
            result.soundtrack = found;
            return;
        }
    refuse ("no soundtrack " + shown (name) + " in the current folder or beside " + shown (path));
}

//==================================================================================================
// The timeline: each line's hold, then its change into the next, round the 24-hour ring.

std::vector<Period> Reader::ring() const
{
    const auto n = timeline.size();
    // Unwrapped: each line after the one before, the ring closing a day after the first.
    std::vector<int64_t> at (n + 1);
    at[0] = timeline[0].at;
    for (size_t i = 1; i < n; ++i)
        at[i] = at[i - 1] + (timeline[i].at - timeline[i - 1].at + day) % day;
    at[n] = at[0] + day;
    // Widened in file order, each change using the holds its neighbours have left; a line with ->
    // has no hold of its own.
    std::vector<double> holdStart (n), holdEnd (n);
    for (size_t i = 0; i < n; ++i)
    {
        holdStart[i] = (double) at[i];
        holdEnd[i] = timeline[i].slide ? (double) at[i] : (double) at[i + 1];
    }
    struct Window
    {
        double start, end;
    };
    std::vector<Window> windows (n);
    const double half = (double) (fade / 2);
    for (size_t i = 0; i < n; ++i)
    {
        if (timeline[i].slide)
        {
            windows[i] = { (double) at[i], (double) at[i + 1] };
            continue;
        }
        const auto j = (i + 1) % n;
        const double shiftNext = j == 0 ? (double) day : 0.0; // the next line, a day on
        const double t = (double) at[i + 1];
        const double a = std::min (half, holdEnd[i] - holdStart[i]);
        holdEnd[i] = t - a;
        const double b = std::min (half, holdEnd[j] - holdStart[j]);
        holdStart[j] = t + b - shiftNext;
        windows[i] = { t - a, t + b };
    }

    // A change of no length is no period, and a bell that would strike there is lost, as in SBaGen.
    std::vector<Period> built;
    const auto push = [&] (const Period& p) {
        if (p.end > p.start)
            built.push_back (p);
    };

    for (size_t i = 0; i < n; ++i)
    {
        const auto& here = timeline[i];
        const auto& previous = timeline[(i + n - 1) % n];
        const auto& from = sets[here.set];
        const auto& to = sets[timeline[(i + 1) % n].set];
        // A line's bells ring once: at the middle of a change into it, else as what follows a slide
        // into it starts. The first line's slide keeps them too: SBaGen builds it before the change
        // round the ring into that line, which takes them from its hold.
        const bool bellsNow = previous.slide;
        const bool slideBells = bellsNow || i == 0;

        Period hold { holdStart[i], holdEnd[i], from, from, {} };
        for (size_t s = 0; s < hold.from.size(); ++s)
            if (hold.from[s].kind == ToneKind::bell)
            {
                if (bellsNow && ! here.slide)
                    hold.strike[s] = true;
                else
                    hold.from[s] = hold.to[s] = {};
            }
        push (hold);

        const auto [w0, w1] = windows[i];
        const double middle = (w0 + w1) / 2;
        const auto& next = timeline[(i + 1) % n];
        const char leave = here.slide ? '=' : here.leave, enter = here.slide ? '=' : next.enter;
        Period first { w0, middle, {}, {}, {} }, second { middle, w1, {}, {}, {} }, whole { w0, w1, {}, {}, {} };
        bool split = false;
        for (size_t s = 0; s < session::maxToneSlots; ++s)
        {
            auto x = from[s], y = to[s];
            if (here.slide)
            {
                // A slide: the bells of a line entered by a slide ring as it starts; the next line's ring later.
                if (y.kind == ToneKind::bell)
                    y = {};
                if (x.kind == ToneKind::bell)
                {
                    if (! slideBells)
                        x = {};
                    else
                    {
                        whole.from[s] = whole.to[s] = first.from[s] = first.to[s] = x;
                        whole.strike[s] = first.strike[s] = true;
                        if (y.kind == ToneKind::off)
                            second.from[s] = second.to[s] = x;
                        else
                        {
                            split = true;
                            second.from[s] = silent (y);
                            second.to[s] = y;
                        }
                        continue;
                    }
                }
                if (! sameKind (x, y))
                {
                    // an empty slot takes the other side's voice, silent: a plain ramp of level
                    if (x.kind == ToneKind::off)
                        x = silent (y);
                    else if (y.kind == ToneKind::off)
                        y = silent (x);
                }
            }
            else if (x.kind == ToneKind::bell)
                x = {}; // a bell never carries across a change

            const bool throughSilence = y.kind == ToneKind::bell || ! sameKind (x, y)
                || (! here.slide
                    && (leave == '>' || enter == '<'
                        || (isToneLike (x.kind) && (leave == '-' || enter == '-')
                            && (! same (x.carrier, y.carrier) || ! same (x.beat, y.beat)))));
            if (throughSilence && ! (x.kind == ToneKind::off && y.kind == ToneKind::off))
            {
                split = true;
                first.from[s] = x;
                first.to[s] = silent (x);
                if (x.kind == ToneKind::off)
                    first.to[s] = {};
                if (y.kind == ToneKind::bell)
                {
                    second.from[s] = second.to[s] = y;
                    second.strike[s] = true;
                }
                else
                {
                    second.from[s] = y.kind == ToneKind::off ? y : silent (y);
                    second.to[s] = y;
                }
                whole.from[s] = whole.to[s] = {}; // unused once split
                continue;
            }
            whole.from[s] = x;
            whole.to[s] = y;
            first.from[s] = x;
            first.to[s] = second.from[s] = between (x, y, 0.5);
            second.to[s] = y;
        }
        if (split)
        {
            push (first);
            push (second);
        }
        else
            push (whole);
    }
    return built;
}

// The ring from `start` (ms since midnight), for `span` ms of the ring's own time.
void Reader::unroll (const std::vector<Period>& periods, int64_t start, double span)
{
    auto& segments = result.tones.segments;
    const double ringStart = periods.front().start;
    double position = (double) start;
    while (position < ringStart)
        position += (double) day;
    while (position >= ringStart + (double) day)
        position -= (double) day;
    const double origin = position;
    size_t index = 0;
    while (index + 1 < periods.size() && periods[index].end <= position)
        ++index;
    double turn = 0.0; // days added since the start
    const auto scale = 1.0 / (1000.0 * (quick > 0 ? quick : 1.0));

    const auto voiceAt = [] (const Period& p, double t) {
        Slots v;
        const double f = p.end > p.start ? (t - p.start) / (p.end - p.start) : 0.0;
        for (size_t s = 0; s < v.size(); ++s)
            v[s] = p.from[s].kind == ToneKind::bell ? p.from[s] : between (p.from[s], p.to[s], f);
        return v;
    };

    const double stop = origin + span;
    double reached = origin; // in the ring's time, exactly where the last segment ended
    for (size_t steps = 0; reached < stop; ++steps)
    {
        if (steps > 10 * maxSbgSegments)
            refuse ("the timeline needs more than " + std::to_string (maxSbgSegments) + " segments over this length");
        const auto& p = periods[index];
        const double pStart = p.start + turn, pEnd = p.end + turn;
        const double from = std::max (pStart, reached), to = std::min (pEnd, stop);
        if (to > from)
        {
            session::ToneSegment segment;
            segment.start = segments.empty() ? 0.0 : segments.back().end; // no gap left by rounding
            segment.end = (to - origin) * scale;
            segment.from = voiceAt (p, from - turn);
            segment.to = voiceAt (p, to - turn);
            if (same (from, pStart))
                segment.strike = p.strike;
            auto& last = segments;
            if (! last.empty() && last.back().from == last.back().to && segment.from == segment.to && last.back().to == segment.from
                && ! anyStrike (segment.strike))
                last.back().end = segment.end;
            else
            {
                if (segments.size() >= maxSbgSegments)
                    refuse ("the timeline needs more than " + std::to_string (maxSbgSegments) + " segments over this length");
                segments.push_back (segment);
            }
            reached = to;
        }
        if (++index == periods.size())
        {
            index = 0;
            turn += (double) day;
        }
        if (to >= stop)
            break;
    }
    if (! segments.empty())
        segments.back().end = result.seconds;

    // A bell struck while voices are still leaving the last tone-set could sum past full scale for
    // a moment (1.4.4 wraps round there): the strike is lowered to fit.
    for (size_t k = 0; k < segments.size(); ++k)
    {
        auto& g = segments[k];
        double others = 0.0, bells = 0.0;
        for (size_t s = 0; s < g.from.size(); ++s)
            if (g.from[s].kind != ToneKind::bell)
                others += std::max (g.from[s].amplitude, g.to[s].amplitude);
            else if (g.strike[s])
                bells += g.from[s].amplitude;
        if (bells <= 0.0 || others + bells <= 1.0)
            continue;
        const double fit = std::max (0.0, 1.0 - others) / bells;
        for (size_t s = 0; s < g.from.size(); ++s)
            if (g.strike[s] && g.from[s].kind == ToneKind::bell)
            {
                const auto struck = g.from[s];
                auto lowered = struck;
                lowered.amplitude = std::floor (struck.amplitude * fit * 4096.0) / 4096.0;
                for (auto j = k; j < segments.size() && segments[j].from[s] == struck && (j == k || ! segments[j].strike[s]); ++j)
                    segments[j].from[s] = segments[j].to[s] = lowered;
            }
    }
}

//==================================================================================================

SbgSession Reader::read (std::string_view text)
{
    if (text.size() > maxSbgFileBytes)
        session::fail (session::sbgFileError,
                       juce::String::fromUTF8 (
                           (path + ": larger than " + std::to_string (maxSbgFileBytes) + " bytes, which no SBaGen session is").c_str()));

    std::optional<std::pair<std::string, Block>> openBlock;
    int openedAt = 0;
    std::vector<size_t> calling;
    size_t begin = 0;
    while (begin <= text.size())
    {
        auto end = text.find ('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        auto raw = text.substr (begin, end - begin);
        begin = end + 1;
        ++line;
        if (raw.size() > maxSbgLineLength)
            refuse ("a line longer than " + std::to_string (maxSbgLineLength) + " characters");

        const auto hash = raw.find ('#');
        if (hash != std::string_view::npos)
        {
            // "##" comments describe the session
            if (raw.substr (hash, 2) == "##")
            {
                auto description = raw.substr (hash + 2);
                while (! description.empty() && isSpace (description.front()))
                    description.remove_prefix (1);
                while (! description.empty() && isSpace (description.back()))
                    description.remove_suffix (1);
                if (result.title.size() + description.size() < 4096)
                    result.title += (result.title.empty() ? "" : "\n") + std::string (description);
            }
            raw = raw.substr (0, hash);
        }
        const auto words = wordsOf (raw);
        if (words.empty())
        {
            if (end == text.size())
                break;
            continue;
        }

        if (openBlock)
        {
            if (words.size() == 1 && words[0] == "}")
            {
                if (openBlock->second.lines.empty())
                    refuse ("block " + shown (openBlock->first) + " is empty");
                if (names.size() >= maxSbgNames)
                    refuse ("more than " + std::to_string (maxSbgNames) + " tone-sets and blocks");
                blocks.push_back (std::move (openBlock->second));
                names.push_back ({ openBlock->first, true, blocks.size() - 1 });
                openBlock.reset();
            }
            else
            {
                if (words[0][0] != '+')
                    refuse (shown (words[0]) + ": every line in a block starts with a + time");
                if (openBlock->second.lines.size() >= maxSbgTimeLines)
                    refuse ("a block of more than " + std::to_string (maxSbgTimeLines) + " lines");
                openBlock->second.lines.emplace_back (line, std::string (raw));
            }
        }
        else if (words[0][0] == '-')
        {
            if (seenContent)
                refuse ("options come before the first tone-set or time line");
            options (words);
        }
        else if (isDefinitionName (words[0]) && words.size() >= 2)
        {
            seenContent = true;
            const std::string name (words[0].substr (0, words[0].size() - 1));
            if (name.size() == 6 && name.substr (0, 4) == "wave" && isDigit (name[4]) && isDigit (name[5]))
                wave (name, words);
            else if (words[1] == "{")
            {
                if (words.size() > 2)
                    refuse ("a block opens with " + shown (name + ": {") + " alone on its line");
                openBlock = std::pair { name, Block {} };
                openedAt = line;
            }
            else
            {
                if (names.size() >= maxSbgNames)
                    refuse ("more than " + std::to_string (maxSbgNames) + " tone-sets and blocks");
                const std::vector<std::string_view> voices (words.begin() + 1, words.end());
                const auto set = toneSet (voices, "tone-set " + shown (name));
                names.push_back ({ name, false, set });
            }
        }
        else
        {
            seenContent = true;
            timeLine (words, nullptr, 0, calling);
        }
        if (end == text.size())
            break;
    }
    if (openBlock)
    {
        line = openedAt;
        refuse ("block " + shown (openBlock->first) + " is not closed with }");
    }

    // -i and -p make the whole timeline.
    if ((immediate || program) && ! timeline.empty())
    {
        line = (immediate ? immediate : program)->first;
        refuse (std::string (immediate ? "-i" : "-p") + " makes the whole session: this file has time lines as well");
    }
    bool follows = ! (immediate || program);
    if (immediate)
    {
        line = immediate->first;
        const std::vector<std::string_view> voices (immediate->second.begin(), immediate->second.end());
        // Mended: SBaGen 1.4.4 parses -i in a file but writes silence; its voices play.
        timeline.push_back ({ 0, toneSet (voices, "-i"), '-', '-', false, line });
    }
    if (program)
    {
        line = program->first;
        const auto& words = program->second;
        if (words[0] == "drop" || words[0] == "sigmoid")
            drop (words, words[0] == "sigmoid");
        else if (words[0] == "slide")
            slideProgram (words);
        else
            refuse (shown (words[0]) + " is no program: drop, slide or sigmoid");
    }
    if (timeline.empty())
    {
        line = std::max (1, line - (text.empty() || text.back() == '\n' ? 1 : 0));
        refuse ("no time line: the session plays nothing");
    }

    // The ring's lines must go round it at most once.
    int64_t around = 0;
    for (size_t i = 1; i < timeline.size(); ++i)
        if ((around += (timeline[i].at - timeline[i - 1].at + day) % day) > day)
        {
            line = timeline[i].source;
            refuse ("this time goes round the 24-hour clock a second time: the lines are out of order");
        }

    if (soundtrack)
        findSoundtrack();
    result.tones.waves = waves;
    result.tones.mixFollowsTimeline = anyMix;
    if (quick > 0)
    {
        result.preview = quick;
        startAtFirst = true;
        line = quickLine;
        note ("-q " + format ("%g", quick, 0, 0) + ": a preview, the timeline running that many times faster");
    }

    // Where it starts: -T's clock; else the wall clock when played live, as SBaGen does; else the
    // first line. A render starts there even without -S (1.4.4 renders what the clock says), so
    // that the same file renders the same at any hour.
    const auto first = timeline.front().at;
    int64_t start = first;
    if (startClock)
        start = *startClock;
    else if (! startAtFirst && ! context.fromFirstLine && context.live && follows)
        start = now();
    if (startAtFirst && ! startClock)
        follows = false;
    result.startClock = follows ? (double) start / 1000.0 : std::nan ("");

    // The length: the command line's, else to the last line with -E, else -L, else endless.
    const double speed = quick > 0 ? quick : 1.0;
    double span = 0.0; // of the ring's time, ms
    if (context.seconds && std::isfinite (*context.seconds) && *context.seconds > 0)
        span = *context.seconds * 1000.0 * speed;
    else if (stopAtLast && (timeline.back().at - start + day) % day > 0)
        span = (double) ((timeline.back().at - start + day) % day);
    else if (length && *length > 0)
        span = (double) *length * speed;
    else if (context.live)
    {
        span = (double) day;
        result.endless = true;
    }
    else
    {
        span = 3600.0 * 1000.0 * speed;
        line = timeline.back().source;
        note ("the session never ends: an hour of it is rendered, unless a length is asked for");
    }
    result.seconds = span / 1000.0 / speed;

    unroll (ring(), start, span);
    return std::move (result);
}
} // namespace

SbgSession readSbg (std::string_view text, const std::string& path, const SbgContext& context)
{
    return Reader (path, context).read (text);
}

SbgSession readSbgFile (const std::string& path, const SbgContext& context)
{
    const auto refuse
        = [&] (const juce::String& what) { session::fail (session::sbgFileError, juce::String::fromUTF8 (path.c_str()) + ": " + what); };
    // Read only as far as the bound: a device or a pipe has no size to look at first.
    const auto file = session::readWholeFile (juce::File (juce::String::fromUTF8 (path.c_str())), maxSbgFileBytes);
    if (file.missing)
        refuse ("no such session file");
    if (! file.data)
        refuse (file.problem.startsWith ("is larger than")
                    ? "larger than " + juce::String (maxSbgFileBytes) + " bytes, which no SBaGen session is"
                    : file.problem);
    return readSbg (std::string_view (static_cast<const char*> (file.data->getData()), file.data->getSize()), path, context);
}

bool looksLikeSbg (std::string_view text)
{
    for (size_t begin = 0, count = 0; begin < text.size() && count < 1000; ++count)
    {
        auto end = text.find ('\n', begin);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr (begin, std::min (end - begin, maxSbgLineLength));
        begin = end + 1;
        line = line.substr (0, line.find ('#'));
        const auto words = wordsOf (line);
        if (words.empty())
            continue;
        const auto w = words[0];
        if (w.size() >= 2 && w[0] == '-' && isLetter (w[1]))
            return true; // the commands' own lines carry no dash, or two
        if (isDefinitionName (w) && words.size() >= 2)
            return true;
        return w.substr (0, 3) == "NOW" || w[0] == '+' || (isDigit (w[0]) && w.find (':') != std::string_view::npos && words.size() >= 2);
    }
    return false;
}
} // namespace formats
