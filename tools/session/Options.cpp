#include "Options.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

namespace session
{
namespace
{
// How many values each option takes; "at" and "glide" take a time and an ID=VALUE.
struct KnownOption
{
    const char* name;
    int values;
};

constexpr KnownOption knownOptions[] = {
    { "plugin", 1 },      { "seconds", 1 },     { "rate", 1 },        { "block", 1 },
    { "bits", 1 },        { "quality", 1 },     { "preset", 1 },      { "set", 1 },
    { "at", 2 },          { "glide", 2 },       { "fade-in", 1 },     { "fade-out", 1 },
    { "load-state", 1 },  { "save-state", 1 },  { "load-preset", 1 }, { "save-preset", 1 },
    { "session", 1 },     { "force", 0 },       { "quiet", 0 },       { "help", 0 },
};

// Without --plugin: beside the command as the package installs it, the build tree the command was
// built in, then the folders where VST3 hosts on Linux look.
juce::File defaultBundle()
{
    const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File candidates[] { here.getChildFile ("../lib/vst3/ZelvoraFree.vst3"),
                                    here.getChildFile (ZELVORA_BUILT_BUNDLE),
                                    home.getChildFile (".vst3/ZelvoraFree.vst3"),
                                    juce::File ("/usr/lib/vst3/ZelvoraFree.vst3"),
                                    juce::File ("/usr/local/lib/vst3/ZelvoraFree.vst3") };
    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate;
    return candidates[0];
}

const KnownOption* findOption (const juce::String& name)
{
    for (const auto& known : knownOptions)
        if (name == known.name)
            return &known;
    return nullptr;
}

// Where an option is read: the command line or a line of a session file.
struct Source
{
    Origin origin;         // prefix for messages
    juce::File base;       // relative paths are taken from here
    bool inFile = false;

    juce::String display (const juce::String& name) const { return inFile ? name : "--" + name; }
    [[noreturn]] void error (Exit code, const juce::String& message) const { fail (code, origin + message); }
};

// Session files may quote a value that has spaces at its ends, or just out of habit.
juce::String unquote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.length() >= 2 && ((t.startsWithChar ('"') && t.endsWithChar ('"')) || (t.startsWithChar ('\'') && t.endsWithChar ('\''))))
        return t.substring (1, t.length() - 1);
    return t;
}

int parseWholeNumber (const juce::String& text, const Source& source, Exit code, const juce::String& what, int low, int high,
                      const juce::String& unit = {})
{
    const auto t = text.trim();
    const auto range = juce::String (low) + " to " + juce::String (high) + (unit.isEmpty() ? "" : " " + unit);
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        source.error (code, what + " must be a whole number from " + range + ", not " + text);
    const auto value = t.getLargeIntValue();
    if (value < low || value > high)
        source.error (code, what + " must be a whole number from " + range + ", not " + text);
    return (int) value;
}

std::pair<juce::String, juce::String> splitSetting (const juce::String& text, const Source& source, const juce::String& option)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || id.isEmpty())
        source.error (usageError, option + " needs ID=VALUE, not " + text);
    return { id, unquote (text.fromFirstOccurrenceOf ("=", false, false)) };
}

void apply (Options& o, const juce::String& name, const juce::StringArray& values, const Source& source)
{
    const auto what = source.display (name);
    const auto value = values[0];
    const auto file = [&] { return source.base.getChildFile (value); };

    try
    {
        if (name == "plugin")            o.plugin = file();
        else if (name == "seconds")
        {
            o.seconds = parseTime (value, badTiming, what);
            if (! (o.seconds > 0.0) || o.seconds > 24.0 * 3600.0)
                fail (badTiming, what + " must be more than 0 and at most 24 hours, not " + value);
        }
        else if (name == "rate")         o.rate = parseWholeNumber (value, source, badTiming, what, 8000, 384000, "Hz");
        else if (name == "block")        o.block = parseWholeNumber (value, source, badTiming, what, 1, 65536, "samples");
        else if (name == "bits")
        {
            if (value != "16" && value != "24" && value != "32")
                fail (usageError, what + " must be 16, 24 or 32, not " + value);
            o.bits = value.getIntValue();
        }
        else if (name == "quality")      o.quality = parseWholeNumber (value, source, usageError, what, 0, 10);
        else if (name == "preset")
        {
            o.preset = value;
            o.presetOrigin = source.origin;
        }
        else if (name == "set")
        {
            const auto [id, v] = splitSetting (value, source, what);
            o.settings.push_back ({ id, v, source.origin });
        }
        else if (name == "at" || name == "glide")
        {
            Point p;
            p.seconds = parseTime (value, usageError, what);
            std::tie (p.id, p.value) = splitSetting (values[1], source, what);
            p.glide = name == "glide";
            p.origin = source.origin;
            o.points.push_back (p);
        }
        else if (name == "fade-in")      o.fadeIn = parseTime (value, badTiming, what);
        else if (name == "fade-out")     o.fadeOut = parseTime (value, badTiming, what);
        else if (name == "load-state")   o.loadState = file();
        else if (name == "save-state")   o.saveState = file();
        else if (name == "load-preset")  o.loadPreset = file();
        else if (name == "save-preset")  o.savePreset = file();
        else if (name == "force")        o.force = true;
        else if (name == "quiet")        o.quiet = true;
        else if (name == "help")         o.help = true;
    }
    catch (const Failure& f)
    {
        // Messages from the shared parsers do not know the file and line yet.
        if (source.origin.isNotEmpty() && ! f.message.startsWith (source.origin))
            throw Failure { f.code, source.origin + f.message };
        throw;
    }
}

void readSessionFile (Options& o, const juce::File& file, const juce::String& shownName)
{
    if (! file.existsAsFile())
        fail (usageError, "no session file " + shownName);
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (int i = 0; i < lines.size(); ++i)
    {
        Source source { shownName + ":" + juce::String (i + 1) + ": ", file.getParentDirectory(), true };

        // A comment starts with '#' at the start of a line or after a space, so that values may hold one.
        auto line = lines[i];
        for (int c = 0; c < line.length(); ++c)
            if (line[c] == '#' && (c == 0 || juce::CharacterFunctions::isWhitespace (line[c - 1])))
            {
                line = line.substring (0, c);
                break;
            }
        line = line.trim();
        if (line.isEmpty())
            continue;

        auto name = line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
        auto rest = line.substring (name.length()).trim();
        if (name.startsWith ("--"))
            name = name.substring (2);

        const auto* known = findOption (name);
        if (known == nullptr)
            source.error (usageError, "unknown option " + name + " (see --help)");
        if (name == "session" || name == "help")
            source.error (usageError, name + " cannot be used in a session file");

        juce::StringArray values;
        if (known->values == 0 && rest.isNotEmpty())
            source.error (usageError, name + " takes no value");
        if (known->values >= 1 && rest.isEmpty())
            source.error (usageError, name + " needs a value");
        if (known->values == 1)
            values.add (unquote (rest));
        if (known->values == 2)
        {
            const auto time = rest.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
            const auto setting = rest.substring (time.length()).trim();
            if (setting.isEmpty())
                source.error (usageError, name + " needs a time and ID=VALUE");
            values.add (time);
            values.add (setting);
        }
        apply (o, name, values, source);
    }
}

// Points of one parameter must come in the order of their times, end within the render, and glide
// only where a parameter has values in between.
void checkPoints (const Options& o)
{
    for (size_t i = 0; i < o.points.size(); ++i)
    {
        const auto& p = o.points[i];
        if (p.seconds > o.seconds + 1.0e-9)
            fail (usageError, p.origin + "a point at " + formatTime (p.seconds) + " lies after the end of the render ("
                                  + formatTime (o.seconds) + ")");
        if (p.glide && p.id == "preset")
            fail (usageError, p.origin + "preset cannot glide: it has no values in between; use at");

        for (size_t j = 0; j < i; ++j)
            if (o.points[j].id == p.id && o.points[j].seconds >= p.seconds)
                fail (usageError, p.origin + "points of " + p.id + " must come in order of time: " + formatTime (p.seconds)
                                      + " follows " + formatTime (o.points[j].seconds));
    }

    if (o.fadeIn + o.fadeOut > o.seconds + 1.0e-9)
        fail (badTiming, "--fade-in and --fade-out together (" + formatTime (o.fadeIn + o.fadeOut) + ") are longer than the render ("
                             + formatTime (o.seconds) + ")");
}
} // namespace

double parseNumber (const juce::String& text, Exit code, const juce::String& what, const juce::String& unit)
{
    auto trimmed = text.trim();
    if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
        trimmed = trimmed.dropLastCharacters (unit.length()).trim();

    // The whole text must be the number: "12abc" and "1.2.3" are mistakes, not 12 and 1.2.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = utf8.empty() || ! trimmed.containsOnly ("0123456789.-+eE") ? 0.0 : std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || utf8.empty() || ! std::isfinite (value))
        fail (code, what + " is not a number: " + text);
    return value;
}

double parseTime (const juce::String& text, Exit code, const juce::String& what)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), ":", "");
    if (parts.size() > 3 || text.trim().isEmpty())
        fail (code, what + ": use seconds or H:MM:SS, not " + text);
    double seconds = 0.0;
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto part = parseNumber (parts[i], code, what);
        if (part < 0.0 || (i > 0 && part >= 60.0) || (i < parts.size() - 1 && std::floor (part) < part))
            fail (code, what + ": use seconds or H:MM:SS, not " + text);
        seconds = seconds * 60.0 + part;
    }
    return seconds;
}

juce::String formatTime (double seconds)
{
    const auto millis = (juce::int64) std::llround (seconds * 1000.0);
    const auto h = millis / 3600000, m = (millis / 60000) % 60, s = (millis / 1000) % 60, ms = millis % 1000;
    auto text = (h > 0 ? juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) : juce::String (m)) + ":"
              + juce::String (s).paddedLeft ('0', 2);
    if (ms != 0)
        text << "." << juce::String (ms).paddedLeft ('0', 3).trimCharactersAtEnd ("0");
    return text;
}

Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory)
{
    Options o;
    o.plugin = defaultBundle();
    const Source commandLine { {}, workingDirectory, false };

    // Session files first, whatever their place on the command line: the other options override them.
    struct Parsed
    {
        juce::String name;
        juce::StringArray values;
    };
    std::vector<Parsed> parsed;
    bool outputGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "-h")
        {
            o.help = true;
            continue;
        }
        if (! arg.startsWith ("--") || arg == "--")
        {
            if (arg.startsWith ("-") && arg.length() > 1)
                fail (usageError, "unknown option " + arg + " (see --help)");
            if (outputGiven)
                fail (usageError, "more than one output file given: " + o.output.getFileName() + " and " + arg);
            o.output = workingDirectory.getChildFile (arg);
            outputGiven = true;
            continue;
        }

        const auto name = arg.substring (2);
        const auto* known = findOption (name);
        if (known == nullptr)
            fail (usageError, "unknown option " + arg + " (see --help)");
        Parsed p { name, {} };
        for (int v = 0; v < known->values; ++v)
        {
            if (i + 1 >= args.size())
                fail (usageError, arg + (known->values == 2 ? " needs a time and ID=VALUE" : " needs a value"));
            p.values.add (args[++i]);
        }
        if (name == "help")
            o.help = true;
        parsed.push_back (p);
    }
    if (o.help)
        return o;

    for (const auto& p : parsed)
        if (p.name == "session")
            readSessionFile (o, workingDirectory.getChildFile (p.values[0]), p.values[0]);
    for (const auto& p : parsed)
        if (p.name != "session")
            apply (o, p.name, p.values, commandLine);

    if (! outputGiven && o.savePreset == juce::File() && o.saveState == juce::File())
        fail (usageError, "no output file given (see --help)");
    checkPoints (o);
    return o;
}

juce::String helpText (int block, int rate)
{
    const auto blockMs = juce::String (1000.0 * block / rate, 1);
    return juce::String (R"help(usage: zelvora-render [options] OUTPUT.wav|.flac|.ogg

Plays a VST3 instrument (by default the ZelvoraFree bundle) in an offline host whose
transport is playing, and writes the result to a stereo file. Then prints the frequency of each
channel, the beat between them, and the peak and RMS level, all measured in the written file.

options:
  --plugin PATH       VST3 bundle to play (default: %BUNDLE%)
  --seconds T         length: seconds (30, 2.5) or H:MM:SS / M:SS (default 30, at most 24 hours)
  --rate HZ           sample rate, a whole number from 8000 to 384000 (default 48000; Ogg Vorbis
                      takes at most 192000)
  --block N           samples per processing block, 1 to 65536 (default 512)
  --bits 16|24|32     WAV: 16- or 24-bit integer or 32-bit float samples; FLAC: 16 or 24
                      (default 16)
  --quality Q         Ogg Vorbis quality, 0 (smallest) to 10 (best) (default 6)
  --preset NAME       pick a preset by its name or number: "Relaxation (Alpha 10 Hz)" or 2; as in
                      the plug-in's window, this also sets the beat frequency that the preset names
  --set ID=VALUE      set a parameter by its ID, in its own unit: baseFreq=220, binauralFreq=6.5,
                      levelDb=-18, preset=2 (repeatable; applied after --load-state, --load-preset
                      and --preset, in the order given)
  --at T ID=VALUE     from time T on, the parameter holds VALUE (repeatable; T is written as for
                      --seconds)
  --glide T ID=VALUE  the parameter moves in a straight line from its value at its previous point
                      (or at the start) to VALUE, and reaches it at time T (repeatable)
  --fade-in T         fade the file in over its first T (S-shaped; default off)
  --fade-out T        fade the file out over its last T (S-shaped; default off)
  --session FILE      read options from FILE: one per line, without the dashes ("seconds 20:00",
                      "glide 10:00 binauralFreq=6"), # comments, file names from FILE's folder;
                      options given here apply after it
  --load-state FILE   restore the plug-in's state from FILE (written by --save-state) first
  --save-state FILE   save the plug-in's state, with every setting applied, to FILE
  --load-preset FILE  load a VST3 preset (.vstpreset, as DAWs export them) first
  --save-preset FILE  save the settings as a VST3 preset (.vstpreset) that DAWs import
  --force             overwrite OUTPUT if it exists
  --quiet             print nothing but errors
  --help              show this text

Points change parameters as a host's automation does, between processing blocks: a step lands on
its exact sample (a block ends there), and a glide moves once per block, every %BLOCK% samples
(%BLOCKMS% ms at %RATE% Hz with the defaults; a smaller --block makes it finer). Values take any
number within the parameter's range; ZelvoraFree's window shows steps of 1 Hz (tone), 0.1 Hz (beat)
and 0.1 dB (level). The tones stay phase-continuous across every change, and level changes glide
over the plug-in's own 50 ms. The saved state and preset hold the settings the render starts with.
With --save-state or --save-preset and no OUTPUT, only the settings are saved.

The output format follows OUTPUT's extension: .wav (RF64 beyond 4 GiB), .flac or .ogg.

exit codes: 0 done, 2 bad usage, 3 plug-in missing or not loadable, 4 plug-in is no instrument,
  5 unknown parameter, 6 value outside the parameter's range, 7 unknown preset, 8 bad length,
  rate, block size or fade, 9 output not writable, 10 output exists, 11 state or preset file
  refused or unreadable, 12 render failed (samples not finite, or an internal error), 130
  interrupted (Ctrl-C).
The output is written under a temporary name and renamed when complete: no partial file is left.
)help")
        .replace ("%BUNDLE%", defaultBundle().getFullPathName())
        .replace ("%BLOCK%", juce::String (block))
        .replace ("%BLOCKMS%", blockMs)
        .replace ("%RATE%", juce::String (rate));
}
} // namespace session
