#include "Options.h"

#include "Format.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

namespace session
{
namespace
{
// How many values each option takes ("at" and "glide" take a time and an ID=VALUE), which commands
// take it, and its lines in --help.
constexpr int forRender = 1, forPlay = 2, forBoth = forRender | forPlay;

struct KnownOption
{
    const char* name;
    int values;
    int commands;
    const char* help;
};

constexpr KnownOption knownOptions[] = {
    { "plugin", 1, forBoth, "--plugin PATH       VST3 bundle to play (default: %BUNDLE%)" },
    { "seconds", 1, forBoth, "--seconds T         length: seconds (30, 2.5) or H:MM:SS / M:SS (default 30, at most 24 hours)" },
    { "rate", 1, forRender, "--rate HZ           sample rate, a whole number from 8000 to 384000 (default 48000; Ogg Vorbis\n"
                            "                      takes at most 192000)" },
    { "rate", 1, forPlay, "--rate HZ           sample rate asked of the device, 8000 to 384000 (default 48000; JACK plays\n"
                          "                      at its server's rate)" },
    { "block", 1, forBoth, "--block N           samples per processing block, 1 to 65536 (default 512)" },
    { "bits", 1, forRender, "--bits 16|24|32     WAV: 16- or 24-bit integer or 32-bit float samples; FLAC: 16 or 24;\n"
                            "                      raw: 16 (integer) or 32 (float) (default 16)" },
    { "quality", 1, forRender, "--quality Q         Ogg Vorbis quality, 0 (smallest) to 10 (best) (default 6)" },
    { "type", 1, forRender, "--type T            with OUTPUT -: wav (the default), flac, or raw: interleaved little-endian\n"
                            "                      samples without a header, 16-bit integer or 32-bit float by --bits" },
    { "preset", 1, forBoth, "--preset NAME       pick a preset by its name or number: \"Relaxation (Alpha 10 Hz)\" or 2; as in\n"
                            "                      the plug-in's window, this also sets the beat frequency that the preset names" },
    { "set", 1, forBoth, "--set ID=VALUE      set a parameter by its ID, in its own unit: baseFreq=220, binauralFreq=6.5,\n"
                         "                      levelDb=-18, preset=2 (repeatable; applied after --load-state, --load-preset\n"
                         "                      and --preset, in the order given)" },
    { "at", 2, forBoth, "--at T ID=VALUE     from time T on, the parameter holds VALUE (repeatable; T is written as for\n"
                        "                      --seconds)" },
    { "glide", 2, forBoth, "--glide T ID=VALUE  the parameter moves in a straight line from its value at its previous point\n"
                           "                      (or at the start) to VALUE, and reaches it at time T (repeatable)" },
    { "fade-in", 1, forRender, "--fade-in T         fade the file in over its first T (S-shaped; default off)" },
    { "fade-in", 1, forPlay, "--fade-in T         fade in over the first T (S-shaped; default off)" },
    { "fade-out", 1, forRender, "--fade-out T        fade the file out over its last T (S-shaped; default off)" },
    { "fade-out", 1, forPlay, "--fade-out T        fade out over the last T (S-shaped; default off)" },
    { "session", 1, forBoth, "--session FILE      read options from FILE: one per line, without the dashes (\"seconds 20:00\",\n"
                             "                      \"glide 10:00 binauralFreq=6\"), # comments, file names from FILE's folder;\n"
                             "                      options given here apply after it" },
    { "load-state", 1, forBoth, "--load-state FILE   restore the plug-in's state from FILE (written by --save-state) first" },
    { "save-state", 1, forRender, "--save-state FILE   save the plug-in's state, with every setting applied, to FILE" },
    { "load-preset", 1, forBoth, "--load-preset FILE  load a VST3 preset (.vstpreset, as DAWs export them) first" },
    { "save-preset", 1, forRender, "--save-preset FILE  save the settings as a VST3 preset (.vstpreset) that DAWs import" },
    { "driver", 1, forPlay, "--driver alsa|jack  the audio layer (default alsa, whose default device reaches PipeWire or\n"
                            "                      PulseAudio through their ALSA plug-ins where they run)" },
    { "device", 1, forPlay, "--device NAME       the output device as --list-devices names it (default: ALSA's default\n"
                            "                      device; for JACK, the client whose inputs to feed, \"system\")" },
    { "list-devices", 0, forPlay, "--list-devices      list the driver's output devices and exit" },
    { "buffer", 1, forPlay, "--buffer N          frames per period, 16 to 16384 (default 512 for ALSA; JACK's period is\n"
                            "                      its server's)" },
    { "loop", 0, forPlay, "--loop              play the session again from its start each time it ends, until stopped" },
    { "stop-fade", 1, forPlay, "--stop-fade T       on Ctrl-C or SIGTERM, fade out over T before the device closes (default 1)" },
    { "plot", 1, forRender, "--plot FILE         draw the plan (the beat over its bands, the tone, the level with the fades) as a\n"
                            "                      .png or .svg picture; after a render, with what was measured in the file over it;\n"
                            "                      without OUTPUT, only draw" },
    { "plot", 1, forPlay, "--plot FILE         draw the plan (the beat over its bands, the tone, the level with the fades) as a\n"
                          "                      .png or .svg picture, then play" },
    { "force", 0, forRender, "--force             overwrite OUTPUT if it exists" },
    { "quiet", 0, forRender, "--quiet             print nothing but errors" },
    { "quiet", 0, forPlay, "--quiet             no status line; print nothing but errors" },
    { "help", 0, forBoth, "--help              show this text" },
};

int commandBit (Command command) { return command == Command::render ? forRender : forPlay; }

// The option as this command takes it, or else as the other one does (so that its mistakes can be
// told apart from a misspelt name), or null.
const KnownOption* findOption (const juce::String& name, Command command)
{
    const KnownOption* other = nullptr;
    for (const auto& known : knownOptions)
        if (name == known.name)
        {
            if ((known.commands & commandBit (command)) != 0)
                return &known;
            other = &known;
        }
    return other;
}

bool takes (const KnownOption& option, Command command) { return (option.commands & commandBit (command)) != 0; }

juce::String commandName (Command command) { return command == Command::render ? "zelvora-render" : "zelvora-play"; }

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
        else if (name == "type")
        {
            if (! audio::streamTypes().contains (value))
                fail (usageError, what + " must be " + audio::listOf (audio::streamTypes(), " or ") + ", not " + value);
            o.type = value;
        }
        else if (name == "driver")
        {
            if (value != "alsa" && value != "jack")
                fail (usageError, what + " must be alsa or jack, not " + value);
            o.driver = value;
        }
        else if (name == "device")       o.device = value;
        else if (name == "list-devices") o.listDevices = true;
        else if (name == "buffer")       o.buffer = parseWholeNumber (value, source, badTiming, what, 16, 16384, "frames");
        else if (name == "loop")         o.loop = true;
        else if (name == "stop-fade")
        {
            o.stopFade = parseTime (value, badTiming, what);
            if (! (o.stopFade > 0.0) || o.stopFade > 60.0)
                fail (badTiming, what + " must be more than 0 and at most 60 seconds, not " + value);
        }
        else if (name == "plot")
        {
            o.plot = file();
            if (! o.plot.hasFileExtension ("png;svg"))
                fail (usageError, what + " draws a .png or an .svg file, not " + value);
        }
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

void readSessionFile (Options& o, const juce::File& file, const juce::String& shownName, Command command)
{
    if (! file.existsAsFile())
        fail (usageError, "no session file " + shownName);
    // Read whole and checked point by point: no session is anywhere near this large.
    if (file.getSize() > maxSessionFileBytes)
        fail (usageError, shownName + " is no session file: it is larger than " + juce::String (maxSessionFileBytes) + " bytes");
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    if (o.title.isEmpty())
    {
        for (const auto& line : lines)
            if (const auto text = line.trim(); text.startsWithChar ('#') && text.substring (1).trim().isNotEmpty())
            {
                o.title = text.substring (1).trim();
                break;
            }
        if (o.title.isEmpty())
            o.title = file.getFileName();
    }

    for (int i = 0; i < lines.size(); ++i)
    {
        Source source { shownName + ":" + juce::String (i + 1) + ": ", file.getParentDirectory(), true };

        // A comment starts with '#' at the start of a line or after a space, so that values may hold one.
        // Walked once: indexing a line by character would cost time in the square of its length.
        auto line = lines[i];
        juce::juce_wchar previous = ' ';
        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p == '#' && juce::CharacterFunctions::isWhitespace (previous))
            {
                line = juce::String (line.getCharPointer(), p);
                break;
            }
            previous = *p;
        }
        line = line.trim();
        if (line.isEmpty())
            continue;

        auto name = line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
        auto rest = line.substring (name.length()).trim();
        if (name.startsWith ("--"))
            name = name.substring (2);

        const auto* known = findOption (name, command);
        if (known == nullptr)
            source.error (usageError, "unknown option " + name + " (see --help)");
        if (name == "session" || name == "help" || name == "list-devices")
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
        if (takes (*known, command))
            apply (o, name, values, source);
    }
}

// Points of one parameter must come in the order of their times, end within the render, and glide
// only where a parameter has values in between.
void checkPoints (const Options& o, Command command)
{
    const juce::String whole = command == Command::render ? "the render" : "the session";
    if (o.points.size() > maxPoints)
        fail (usageError, "more than " + juce::String (maxPoints) + " points (--at and --glide) in " + whole);

    for (size_t i = 0; i < o.points.size(); ++i)
    {
        const auto& p = o.points[i];
        if (p.seconds > o.seconds + 1.0e-9)
            fail (usageError, p.origin + "a point at " + formatTime (p.seconds) + " lies after the end of " + whole + " ("
                                  + formatTime (o.seconds) + ")");
        if (p.glide && p.id == "preset")
            fail (usageError, p.origin + "preset cannot glide: it has no values in between; use at");

        for (size_t j = 0; j < i; ++j)
            if (o.points[j].id == p.id && o.points[j].seconds >= p.seconds)
                fail (usageError, p.origin + "points of " + p.id + " must come in order of time: " + formatTime (p.seconds)
                                      + " follows " + formatTime (o.points[j].seconds));
    }

    if (o.fadeIn + o.fadeOut > o.seconds + 1.0e-9)
        fail (badTiming, "--fade-in and --fade-out together (" + formatTime (o.fadeIn + o.fadeOut) + ") are longer than " + whole + " ("
                             + formatTime (o.seconds) + ")");
}
} // namespace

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

Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory, Command command)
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
            if (command == Command::play)
                fail (usageError, "zelvora-play plays to the audio device and takes no output file: " + arg
                                      + " (zelvora-render writes files)");
            if (outputGiven)
                fail (usageError, "more than one output file given: " + (o.toStandardOutput ? juce::String ("-") : o.output.getFileName())
                                      + " and " + arg);
            o.toStandardOutput = arg == "-";
            if (! o.toStandardOutput)
                o.output = workingDirectory.getChildFile (arg);
            outputGiven = true;
            continue;
        }

        const auto name = arg.substring (2);
        const auto* known = findOption (name, command);
        if (known == nullptr)
            fail (usageError, "unknown option " + arg + " (see --help)");
        if (! takes (*known, command))
            fail (usageError, arg + " is an option of " + commandName (command == Command::render ? Command::play : Command::render)
                                  + ", not of " + commandName (command) + " (see --help)");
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
            readSessionFile (o, workingDirectory.getChildFile (p.values[0]), p.values[0], command);
    for (const auto& p : parsed)
        if (p.name != "session")
            apply (o, p.name, p.values, commandLine);

    if (command == Command::render && ! outputGiven && o.savePreset == juce::File() && o.saveState == juce::File()
        && o.plot == juce::File())
        fail (usageError, "no output file given (see --help)");
    if (o.type.isNotEmpty() && ! o.toStandardOutput)
        fail (usageError, "--type applies to standard output (OUTPUT -); a file's format follows its extension");
    checkPoints (o, command);
    return o;
}

juce::String optionsHelp (Command command)
{
    juce::String text;
    for (const auto& known : knownOptions)
        if (takes (known, command))
            text << "  " << known.help << "\n";
    return text.replace ("%BUNDLE%", defaultBundle().getFullPathName());
}
} // namespace session
