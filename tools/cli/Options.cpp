/*
 * Turns the command line, and the session files it names, into one Options. A table holds each
 * option's name, value count, commands, permitted place and a function that stores its value;
 * parsing, session files and --help all work from it. parseArguments() first collects the options
 * without applying them, then applies --session, then the rest, then an SBaGen session, which
 * needs to know what was given. The checks that compare options with each other come last, when
 * every source has been read. Errors leave as a thrown Failure, with the file and line in front
 * where a session file caused them.
 */
#include "cli/Options.h"

#include "cli/Bundle.h"
#include "core/BoundedRead.h"
#include "core/Numbers.h"
#include "formats/Sbg.h"
#include "formats/SessionFile.h"
#include "audio/Format.h"
#include "session/Layers.h"
#include "../../Source/Instrument.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace session
{
namespace
{
// Where an option is read: the command line or a line of a session file.
struct Source
{
    Origin origin; // prefix for messages
    juce::File base; // relative paths are taken from here
};

// An option as given: its name as written ("--rate", or "rate" in a file) and its values.
struct Given
{
    Source source;
    juce::String what;
    // As many as the option's numValues(), counted before this is built.
    juce::StringArray values;
    Command command;

    // Needs at least one value, so the functions of options that take none leave their Given
    // alone.
    const juce::String& value() const { return values.getReference (0); }
    // An absolute path stays as it is; a relative one is taken from the working directory or from
    // the session file's folder.
    juce::File file() const { return source.base.getChildFile (value()); }
};

// The first "=" parts the two, so a value may hold further ones: "a=b=c" gives the ID "a" and the
// value "b=c". An empty ID is refused here, an empty value is not.
std::pair<juce::String, juce::String> splitSetting (const juce::String& text, const juce::String& what)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || id.isEmpty())
        fail (usageError, what + " needs ID=VALUE, not " + text);
    return { id, unquote (text.fromFirstOccurrenceOf ("=", false, false)) };
}

// A glide's shape is joined to its time ("exp@8:00"), so that the option keeps its two values and a
// shape can never be taken for a value.
void addPoint (Options& o, const Given& g, bool glide)
{
    // Built in full before it is stored, so a refused point leaves nothing behind in the options.
    Point p;
    auto time = g.value();
    if (time.contains ("@"))
    {
        // "exp@8:00" gives the word "exp" and leaves the time "8:00"; "@8:00" gives an empty word,
        // which the message below calls "nothing".
        const auto word = time.upToFirstOccurrenceOf ("@", false, false);
        // Comes before the word is looked up, so that --at is told it has no shapes, even when the
        // word is not one.
        if (! glide)
            fail (usageError, g.what + " steps and has no shape: " + time + " (a glide has one)");
        const auto shape = glideShapeNamed (word);
        if (! shape)
            fail (usageError,
                  g.what + " shape must be " + audio::listOf (wordsOf (glideShapeWords), " or ") + ", not "
                      + (word.isEmpty() ? "nothing" : word) + " (in " + time + ")");
        p.shape = *shape;
        time = time.fromFirstOccurrenceOf ("@", false, false);
        if (time.isEmpty())
            fail (usageError, g.what + " needs a time after " + word + "@");
    }
    // A bad time is a badTiming failure, while a bad shape or setting is a usageError, so the exit
    // code depends on which half is wrong.
    p.seconds = parseTime (time, badTiming, g.what);
    std::tie (p.id, p.value) = splitSetting (g.values[1], g.what);
    p.glide = glide;
    p.origin = g.source.origin;
    // Kept in the order given and not sorted. checkPoints() looks at the order once the length and
    // all the points are known.
    o.points.push_back (p);
}

double parseTimeWithin (const Given& g, double most, const juce::String& bound)
{
    const auto seconds = parseTime (g.value(), badTiming, g.what);
    // Written as "not more than 0" so that a value that is not a number is refused too. The upper
    // bound itself is allowed.
    if (! (seconds > 0.0) || seconds > most)
        fail (badTiming, g.what + " must be more than 0 and at most " + bound + ", not " + g.value());
    return seconds;
}

void pickFrom (juce::String& choice, const Given& g, const juce::StringArray& names)
{
    // The match is exact, upper and lower case included.
    if (! names.contains (g.value()))
        fail (usageError, g.what + " must be " + audio::listOf (names, " or ") + ", not " + g.value());
    choice = g.value();
}

// One of an enum's words; any other is refused, naming them all.
template <typename Enum, size_t n>
Enum pickWord (const Given& g, const Word<Enum> (&table)[n])
{
    // The table's word becomes its enum value here, so nothing after this has to compare text.
    if (const auto value = valueNamed (table, g.value()))
        return *value;
    fail (usageError, g.what + " must be " + audio::listOf (wordsOf (table), " or ") + ", not " + g.value());
}

void addVoice (Options& o, const Given& g)
{
    const auto& name = g.value();
    if (const auto problem = voiceNameProblem (name); problem.isNotEmpty())
        fail (usageError, g.what + ": " + problem);
    // Names that differ only in case are taken as the same: after "Low", "low" is refused.
    for (const auto& other : o.voices)
        if (other.equalsIgnoreCase (name))
            fail (usageError, g.what + ": there is a voice " + other + " already");
    // Counts the added voices alone; the first instance is not in the list.
    if (o.voices.size() >= maxVoices)
        fail (usageError, g.what + ": at most " + juce::String (maxVoices) + " voices beside the first");
    o.voices.add (name);
}

// Any 64-bit number, in digits.
std::uint64_t parseSeed (const Given& g)
{
    const auto text = g.value().trim();
    // The largest 64-bit number has 20 digits, and texts of equal length made of digits sort as
    // their numbers do. So 18446744073709551616 is refused by its last digit. More than 20
    // characters are refused even when the first are zeros.
    const auto tooLarge = text.length() > 20 || (text.length() == 20 && text > juce::String ("18446744073709551615"));
    // The digits are tested as well as the length, so a sign, a point or a space within the number
    // is refused.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || tooLarge)
        fail (usageError, g.what + " must be a whole number from 0 to 18446744073709551615, not " + g.value());
    // Cannot overflow, because the test above has already held the text to the range.
    std::uint64_t seed = 0;
    for (const auto digit : text)
        seed = seed * 10 + (std::uint64_t) (digit - '0');
    return seed;
}

// A session file is a recipe: it says what is heard. Which plug-in runs, what is written, and how
// this one run plays come from the person at the command line, never from a file someone shared.
enum Where
{
    heard, // on the command line or in a session file
    commandLineOnly,
    commandLineFirst // read before every other option, wherever it stands
};

// Its options come before those of the command line.
void applySessionFile (Options&, const Given&);

// One row of the table. A new option needs no change to the parser: its row says how many values
// to take, who may give it and where, and what to do with them.
struct Option
{
    // Without dashes, as a session file writes it; the command line's are cut off before the
    // lookup.
    const char* name;
    const char* valueName; // as --help shows it: one word per value the option takes
    // Bits of Commands, tested with among().
    int commands;
    Where where;
    // A plain function pointer, so the functions in the table capture nothing and work on the
    // Options and the Given alone.
    void (*apply) (Options&, const Given&);
    const char* help; // each "\n" starts an indented line of --help
    const char* playHelp = nullptr; // zelvora-play's own words, where they differ

    // Counts the words of valueName: "" is 0, "16|24|32" is 1 and "T ID=VALUE" is 2. A space added
    // there for the sake of the help text would change how many arguments the parser takes.
    int numValues() const { return juce::StringArray::fromTokens (valueName, " ", "").size(); }
    // Two values are taken to mean a time and a setting; another option with two would need words
    // of its own.
    juce::String needsValues() const { return numValues() == 2 ? " needs a time and ID=VALUE" : " needs a value"; }
};

// Every option of both commands, in the order --help lists them.
const Option options[] = {
    { "plugin", "PATH", forBoth, commandLineOnly, [] (Options& o, const Given& g) { o.plugin = g.file(); },
      "VST3 bundle to play (default: %BUNDLE%)" },
    { "seconds", "T", forBoth, heard, [] (Options& o, const Given& g) { o.seconds = parseTimeWithin (g, 24.0 * 3600.0, "24 hours"); },
      "length: seconds (30, 2.5) or H:MM:SS / M:SS (default 30, at most 24 hours)" },
    { "rate", "HZ", forBoth, heard,
      [] (Options& o, const Given& g) { o.rate = parseWholeNumber (g.value(), badTiming, g.what, minSessionRate, maxSessionRate, "Hz"); },
      "sample rate, a whole number from %RATES% (default 48000; Ogg Vorbis\ntakes at most 192000, Ogg Opus and MP3 only their "
      "codecs' rates)",
      "sample rate asked of the device, %RATES% (default 48000; JACK plays\nat its server's rate)" },
    { "block", "N", forBoth, heard,
      [] (Options& o, const Given& g) { o.block = parseWholeNumber (g.value(), badTiming, g.what, 1, 65536, "samples"); },
      "samples per processing block, 1 to 65536 (default 512)" },
    { "bits", "16|24|32", forRender, commandLineOnly,
      [] (Options& o, const Given& g) {
          // pickFrom() checks and stores text, so the number passes through a string, which by
          // then is one of the three.
          juce::String bits;
          pickFrom (bits, g, { "16", "24", "32" });
          o.bits = bits.getIntValue();
      },
      "WAV: 16- or 24-bit integer or 32-bit float samples; FLAC: 16 or 24;\nraw: 16 (integer) or 32 (float) (default 16)" },
    { "quality", "Q", forRender, commandLineOnly,
      [] (Options& o, const Given& g) { o.quality = parseWholeNumber (g.value(), usageError, g.what, 0, 10); },
      "Ogg Vorbis, Ogg Opus and MP3 (VBR) quality, 0 (smallest) to 10 (best)\n(default 6)" },
    { "type", "T", forRender, commandLineOnly, [] (Options& o, const Given& g) { pickFrom (o.type, g, audio::streamTypes()); },
      "with OUTPUT -: wav (the default), flac, or raw: interleaved little-endian\nsamples without a header, 16-bit integer or 32-bit float "
      "by --bits" },
    { "preset", "NAME", forBoth, heard,
      [] (Options& o, const Given& g) {
          // The name is not looked up here; it is kept together with the place it came from. A
          // later --preset replaces both.
          o.preset = g.value();
          o.presetOrigin = g.source.origin;
      },
      "pick a preset by its name or number: \"%PRESET%\" or 2; as in\nthe plug-in's window, this also sets the beat "
      "frequency that the preset names" },
    { "set", "ID=VALUE", forBoth, heard,
      [] (Options& o, const Given& g) {
          const auto [id, value] = splitSetting (g.value(), g.what);
          // Appended, not merged: the same ID may occur twice, and the order given is preserved.
          o.settings.push_back ({ id, value, g.source.origin });
      },
      "set a parameter by its ID, in its own unit: baseFreq=220, binauralFreq=6.5,\nlevelDb=-18, preset=2 (repeatable; applied after "
      "--load-state, --load-preset\nand --preset, in the order given)" },
    { "at", "T ID=VALUE", forBoth, heard, [] (Options& o, const Given& g) { addPoint (o, g, false); },
      "from time T on, the parameter holds VALUE (repeatable; T is written as for\n--seconds; at most %POINTS% points of --at and --glide "
      "in all)" },
    { "glide", "T ID=VALUE", forBoth, heard, [] (Options& o, const Given& g) { addPoint (o, g, true); },
      "the parameter moves from its value at its previous point (or at the start)\nto VALUE, and reaches it at time T (repeatable): in a "
      "straight line, or\n"
      "written exp@T at a constant ratio per second (both ends above 0, or both\nbelow), or written s-curve@T S-shaped" },
    { "voice", "NAME", forBoth, heard, addVoice,
      "another instance of the instrument under NAME (letters, digits, - and _),\nset and automated as NAME.baseFreq, NAME.binauralFreq, "
      "NAME.levelDb and\nNAME.preset; the voices play together (repeatable, up to %VOICES%; the first\ninstance keeps the bare IDs and the "
      "state and preset files)" },
    { "noise", "COLOUR", forBoth, heard, [] (Options& o, const Given& g) { o.noise = pickWord (g, noiseColourWords); },
      "a noise bed under the tones, independent in each ear: white (flat), pink\n(-3 dB per octave) or brown (-6 dB per octave); its "
      "level noise.levelDb is\nthe RMS of each ear, -80 to 0 dBFS (default -30), set and automated like\nthe instrument's" },
    { "mix", "FILE", forBoth, heard, [] (Options& o, const Given& g) { o.mix = g.file(); },
      "music under the beats: WAV, FLAC, Ogg Vorbis or Opus, or MP3, resampled to\nthe session's rate and looped when shorter; its "
      "gain mix.levelDb, -80 to\n+6 dB (default 0), set and automated like the instrument's" },
    { "seed", "N", forBoth, heard, [] (Options& o, const Given& g) { o.seed = parseSeed (g); },
      "the noise bed's seed, a whole number: the same seed, the same noise (default:\na fixed one)" },
    { "fade-in", "T", forBoth, heard, [] (Options& o, const Given& g) { o.fadeIn = parseTime (g.value(), badTiming, g.what); },
      "fade the file in over its first T (S-shaped; default off)", "fade in over the first T (S-shaped; default off)" },
    { "fade-out", "T", forBoth, heard, [] (Options& o, const Given& g) { o.fadeOut = parseTime (g.value(), badTiming, g.what); },
      "fade the file out over its last T (S-shaped; default off)", "fade out over the last T (S-shaped; default off)" },
    { "speakers", "MODE", forBoth, heard, [] (Options& o, const Given& g) { o.speakers = pickWord (g, speakersWords); },
      "headphones (the default: the binaural pair, one tone in each ear); for\nspeakers, monaural: both tones in both ears at half "
      "amplitude each, or\nisochronic: the left ear's tone in both, pulsed on and off at the beat" },
    { "from", "T", forBoth, commandLineOnly, [] (Options& o, const Given& g) { o.from = parseTime (g.value(), badTiming, g.what); },
      "start at time T of the session and write from there to its end, with a short\nfade-in (to resume: T as zelvora-play prints it on "
      "Ctrl-C)",
      "start at time T of the session, with a short fade-in (to resume a session\nstopped with Ctrl-C, which prints T; with --loop, the "
      "first pass)" },
    { "session", "FILE", forBoth, commandLineFirst, applySessionFile,
      "read what is heard from FILE: one option per line, without the dashes\n(\"seconds 20:00\", \"glide 10:00 binauralFreq=6\"), # "
      "comments, file names\nfrom FILE's folder, at most %SESSION_BYTES% bytes; the plug-in, the files written,\n--force and how this run "
      "plays come only from the command line; options\ngiven here apply after it" },
    { "load-state", "FILE", forBoth, heard, [] (Options& o, const Given& g) { o.loadState = g.file(); },
      "restore the plug-in's state from FILE (written by --save-state) first" },
    { "save-state", "FILE", forRender, commandLineOnly, [] (Options& o, const Given& g) { o.saveState = g.file(); },
      "save the plug-in's state, with every setting applied, to FILE" },
    { "load-preset", "FILE", forBoth, heard, [] (Options& o, const Given& g) { o.loadPreset = g.file(); },
      "load a VST3 preset (.vstpreset, as DAWs export them) first" },
    { "save-preset", "FILE", forRender, commandLineOnly, [] (Options& o, const Given& g) { o.savePreset = g.file(); },
      "save the settings as a VST3 preset (.vstpreset) that DAWs import" },
    { "driver", "alsa|jack", forPlay, commandLineOnly,
      [] (Options& o, const Given& g) {
          pickFrom (o.driver, g, { "alsa", "jack" });
          // Tells a driver that was asked for from the default, even when the two are the same.
          o.driverGiven = true;
      },
      "the audio layer (default alsa, whose default device reaches PipeWire or\nPulseAudio through their ALSA plug-ins where they run)" },
    { "device", "NAME", forPlay, commandLineOnly, [] (Options& o, const Given& g) { o.device = g.value(); },
      "the output device as --list-devices names it (default: ALSA's default\ndevice; for JACK, the client whose inputs to feed, "
      "\"system\")" },
    { "list-devices", "", forPlay, commandLineOnly, [] (Options& o, const Given&) { o.listDevices = true; },
      "list the driver's output devices and exit" },
    { "buffer", "N", forPlay, commandLineOnly,
      [] (Options& o, const Given& g) { o.buffer = parseWholeNumber (g.value(), badTiming, g.what, 16, 16384, "frames"); },
      "frames per period, 16 to 16384 (default 512 for ALSA; JACK's period is\nits server's)" },
    { "loop", "", forPlay, commandLineOnly, [] (Options& o, const Given&) { o.loop = true; },
      "play the session again from its start each time it ends, until stopped" },
    { "stop-fade", "T", forPlay, commandLineOnly,
      [] (Options& o, const Given& g) {
          o.stopFade = parseTimeWithin (g, maxStopFadeSeconds, juce::String (maxStopFadeSeconds) + " seconds");
      },
      "on Ctrl-C or SIGTERM, fade out over T before the device closes (default 1,\nat most %STOP_FADE% seconds; a second Ctrl-C stops at "
      "once)" },
    { "plot", "FILE", forBoth, commandLineOnly,
      [] (Options& o, const Given& g) {
          o.plot = g.file();
          // The extension decides, in upper or lower case, and is refused while the options are
          // read, before anything is rendered or played.
          if (! o.plot.hasFileExtension ("png;svg"))
              fail (usageError, g.what + " draws a .png or an .svg file, not " + g.value());
      },
      "draw the plan (the beat over its bands, the tone, the level with the fades) as a\n.png or .svg picture; after a render, with what "
      "was measured in the file over it;\nwithout OUTPUT, only draw",
      "draw the plan (the beat over its bands, the tone, the level with the fades) as a\n.png or .svg picture, then play" },
    { "force", "", forBoth, commandLineOnly, [] (Options& o, const Given&) { o.force = true; },
      "overwrite OUTPUT, the saved state and preset and the picture if they exist", "overwrite the --plot picture if it exists" },
    { "quiet", "", forBoth, commandLineOnly, [] (Options& o, const Given&) { o.quiet = true; }, "print nothing but errors",
      "no status line; print nothing but errors" },
    { "help", "", forBoth, commandLineOnly, [] (Options& o, const Given&) { o.help = true; }, "show this text" },
};

// The name must match in full and in case; shortened names are not accepted. The pointer is into
// the constant table, so it can be kept, as parseArguments() does. Null means that there is no
// such option.
const Option* findOption (const juce::String& name)
{
    for (const auto& option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// Applies one option and puts its place in front of a message that lacks it. The command line's
// origin is empty, so its messages pass unchanged. A --session option from the command line
// therefore does not add a second prefix to an error that already names a line of the file.
void apply (Options& o, const Option& option, const Given& given)
{
    try
    {
        option.apply (o, given);
    }
    catch (const Failure& f)
    {
        // Messages from the shared parsers do not know the file and line.
        if (given.source.origin.isNotEmpty() && ! f.message.startsWith (given.source.origin))
            throw Failure { f.code, given.source.origin + f.message };
        throw;
    }
}

// SBaGen's sessions are known by their extension, or by their content where the name says nothing.
bool isSbgFile (const juce::File& file)
{
    // A name ending in .sbg settles it without opening the file, so a missing one is still treated
    // as an SBaGen session.
    if (file.hasFileExtension ("sbg"))
        return true;
    // A .session file is not examined for SBaGen content. A missing file also counts as no SBaGen
    // session, which leaves it to readSessionFile().
    if (file.hasFileExtension ("session") || ! file.existsAsFile())
        return false;
    // The content is read under the same size bound as a session file. If nothing could be read,
    // the answer is no.
    const auto start = readWholeFile (file, maxSessionFileBytes);
    return start.data && formats::looksLikeSbg (std::string_view (static_cast<const char*> (start.data->getData()), start.data->getSize()));
}

// Local time of day, from 0 up to just under 86400: half past one in the afternoon is 48600.
double secondsSinceMidnight (const juce::Time& t)
{
    return t.getHours() * 3600.0 + t.getMinutes() * 60.0 + t.getSeconds() + t.getMilliseconds() / 1000.0;
}

// An .sbg session fills the score as a session file does; the command line's options still win,
// so it is read once they are known.
void applySbgFile (Options& o, const juce::File& file, Command command, const std::function<bool (const char*)>& givenHere)
{
    formats::SbgContext context;
    context.clock = secondsSinceMidnight (juce::Time::getCurrentTime());
    // Passed on only when it was given, since o.seconds otherwise holds a default that nobody
    // asked for.
    if (givenHere ("seconds"))
        context.seconds = o.seconds;
    context.live = command == Command::play;
    // Only whether --from was given matters here, not its time: --from 0 counts as well.
    context.fromFirstLine = givenHere ("from");
    context.currentFolder = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
    // All that depends on the clock, the command or the current folder goes in through the
    // context.
    const auto sbg = formats::readSbgFile (file.getFullPathName().toStdString(), context);

    o.tones = sbg.tones;
    // Replaced in every case: a length from the command line has already gone in through the
    // context.
    o.seconds = sbg.seconds;
    // givenHere looks at the command line alone, so a rate set by an ordinary session file gives
    // way to this one.
    if (sbg.rate && ! givenHere ("rate"))
        o.rate = *sbg.rate;
    o.startClock = sbg.startClock;
    // As in SBaGen, a soundtrack named on the command line beats the file's.
    if (sbg.soundtrack && ! givenHere ("mix"))
    {
        o.mix = juce::File (juce::String::fromUTF8 (sbg.soundtrack->path.c_str()));
        // Group 0 stands in where the soundtrack names none.
        o.mixGroup = sbg.soundtrack->group.value_or (0);
        o.mixOrigin = juce::String::fromUTF8 (sbg.soundtrack->origin.c_str());
    }
    // A session that never ends plays round its 24-hour ring, live.
    if (sbg.endless && command == Command::play)
        o.loop = true;
    // A title from an ordinary session file is kept. Otherwise the first line of the SBaGen title
    // is used, and if that is blank, the file's name.
    if (o.title.isEmpty())
        o.title = juce::String::fromUTF8 (sbg.title.c_str()).upToFirstOccurrenceOf ("\n", false, false).trim();
    if (o.title.isEmpty())
        o.title = file.getFileName();
    for (const auto& note : sbg.notes)
        o.notes.add (juce::String::fromUTF8 (note.c_str()));
}

void applySessionFile (Options& o, const Given& g)
{
    // An SBaGen session is only noted here. Reading it depends on options that may not have been
    // applied yet, so parseArguments() does that after all of them.
    if (isSbgFile (g.file()))
    {
        // There is room for one such file, and applySbgFile() sets the whole score, so a second is
        // refused and not merged. Ordinary session files may be given more than once.
        if (o.sbgFile != juce::File())
            fail (usageError, g.what + " " + g.value() + ": one SBaGen session at a time (" + o.sbgFile.getFileName() + " is one)");
        o.sbgFile = g.file();
        o.sessionFiles.push_back (g.file());
        return;
    }
    const auto session = readSessionFile (g.file(), g.value());
    // Recorded for inputFiles(), once the file has been read without a failure.
    o.sessionFiles.push_back (g.file());
    // With several session files, the first that has a title names the session.
    if (o.title.isEmpty())
        o.title = session.title;

    for (const auto& line : session.lines)
    {
        // Does not return, because fail() throws. The lines below rely on that when they use
        // `option` and `values` after their checks.
        const auto error = [&line] (const juce::String& message) { fail (usageError, line.origin + message); };
        const auto* option = findOption (line.name);
        if (option == nullptr)
            error ("unknown option " + line.name + " (see --help)");
        // This also refuses "session" itself, which is marked commandLineFirst, so one session
        // file cannot read another.
        if (option->where != heard)
            error (line.name + " cannot be used in a session file, which holds only what is heard: give it on the command line");
        // The line is split by the option's own count, so an "at" line must yield two values and a
        // "seconds" line one. No result means that the line does not fit.
        const auto values = line.values (option->numValues());
        if (! values)
            error (line.name + (option->numValues() == 0 ? juce::String (" takes no value") : option->needsValues()));
        // The command line refuses an option of the other command; here it would be passed over,
        // so that one file can serve both. Its name and number of values have been checked by
        // then, but not the value itself. The session's folder becomes the base for relative file
        // names.
        if (among (option->commands, g.command))
            apply (o, *option, { { line.origin, session.folder }, line.name, *values, g.command });
    }
}

// Points of one parameter must come in the order of their times, end within the render, and glide
// only where a parameter has values in between.
void checkPoints (const Options& o, Command command)
{
    const juce::String whole = command == Command::render ? "the render" : "the session";
    // Comes before the loops, which compare each point with all earlier ones, so their work is
    // bounded as well.
    if (o.points.size() > maxPoints)
        fail (usageError, "more than " + juce::String (maxPoints) + " points (--at and --glide) in " + whole);

    for (size_t i = 0; i < o.points.size(); ++i)
    {
        const auto& p = o.points[i];
        // The small allowance absorbs rounding in the sums behind the times. A point exactly at
        // the end is accepted.
        if (p.seconds > o.seconds + 1.0e-9)
            fail (usageError,
                  p.origin + "a point at " + formatTime (p.seconds) + " lies after the end of " + whole + " (" + formatTime (o.seconds)
                      + ")");
        // Matches the first instance's bare ID and a voice's, such as low.preset.
        if (p.glide && (p.id == instrument::presetId || p.id.endsWith (juce::String (".") + instrument::presetId)))
            fail (usageError, p.origin + p.id + " cannot glide: it has no values in between; use at");

        // Points of different parameters may be mixed freely; only those with the same ID are
        // compared. Equal times are refused too: two points of baseFreq at 1:00 would leave its
        // value there undecided. The order is that of reading, so a command line point has to lie
        // after those of the session file for the same parameter.
        for (size_t j = 0; j < i; ++j)
            if (o.points[j].id == p.id && o.points[j].seconds >= p.seconds)
                fail (usageError,
                      p.origin + "points of " + p.id + " must come in order of time: " + formatTime (p.seconds) + " follows "
                          + formatTime (o.points[j].seconds));
    }

    // 0 is the start and needs no check. Any other time must leave something to play, so the end
    // itself is refused, unlike for a point.
    if (o.from > 0.0 && o.from >= o.seconds - 1.0e-9)
        fail (badTiming, "--from " + formatTime (o.from) + " lies at or after the end of " + whole + " (" + formatTime (o.seconds) + ")");
    // The fades may meet but not overlap: in 30 seconds, 15 and 15 pass, 20 and 15 do not.
    if (o.fadeIn + o.fadeOut > o.seconds + 1.0e-9)
        fail (badTiming,
              "--fade-in and --fade-out together (" + formatTime (o.fadeIn + o.fadeOut) + ") are longer than " + whole + " ("
                  + formatTime (o.seconds) + ")");
}
} // namespace

// An SBaGen session is already among sessionFiles, and the soundtrack it names is in o.mix by the
// time parsing is done. Options left unset are empty Files and are skipped; a file named twice is
// listed twice.
std::vector<juce::File> inputFiles (const Options& o)
{
    auto files = o.sessionFiles;
    for (const auto& file : { o.loadState, o.loadPreset, o.mix })
        if (file != juce::File())
            files.push_back (file);
    return files;
}

Options parseArguments (const juce::StringArray& args, const juce::File& workingDirectory, Command command)
{
    Options o;
    // The empty origin marks the command line: apply() adds no prefix for it.
    const Source commandLine { {}, workingDirectory };

    // Session files first, whatever their place on the command line: the other options override them.
    std::vector<std::pair<const Option*, juce::StringArray>> given;
    // Kept apart from o.output, which stays empty when the output is "-".
    bool outputGiven = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "-h")
        {
            // Reading goes on, so an unknown option is refused even beside a request for help.
            o.help = true;
            continue;
        }
        // A lone "--" is not taken as the end of the options: it falls in here and is refused as
        // unknown.
        if (! arg.startsWith ("--") || arg == "--")
        {
            // A single "-" passes this test, as it means standard output; "-x" does not.
            if (arg.startsWith ("-") && arg.length() > 1)
                fail (usageError, "unknown option " + arg + " (see --help)");
            if (command == Command::play)
                fail (usageError,
                      "zelvora-play plays to the audio device and takes no output file: " + arg + " (zelvora-render writes files)");
            if (outputGiven)
                fail (usageError,
                      "more than one output file given: " + (o.toStandardOutput ? juce::String ("-") : o.output.getFileName()) + " and "
                          + arg);
            o.toStandardOutput = arg == "-";
            if (! o.toStandardOutput)
                o.output = workingDirectory.getChildFile (arg);
            outputGiven = true;
            continue;
        }

        // Cuts off the two dashes, since the table's names have none.
        const auto* option = findOption (arg.substring (2));
        if (option == nullptr)
            fail (usageError, "unknown option " + arg + " (see --help)");
        if (! among (option->commands, command))
            fail (usageError,
                  arg + " is an option of " + commandName (otherThan (command)) + ", not of " + commandName (command) + " (see --help)");
        juce::StringArray values;
        // The next arguments are taken whatever they look like, so a value may begin with a dash.
        // After --seconds, even "--help" is read as its value. Moving `i` here keeps the outer
        // loop from reading the values again.
        for (int v = 0; v < option->numValues(); ++v)
        {
            if (i + 1 >= args.size())
                fail (usageError, arg + option->needsValues());
            values.add (args[++i]);
        }
        // Nothing is applied yet: the order of applying differs from that of the arguments, and
        // applySbgFile() needs the whole list.
        given.emplace_back (option, values);
        if (juce::String (option->name) == "help")
            o.help = true;
    }
    // Leaves before any value is parsed or file opened, so help is shown even with a bad value or
    // without an output.
    if (o.help)
        return o;

    // Two passes over the same list: --session, then all others, each in the order given. So
    // "--rate 44100 --session a.session" plays at 44100 even if the file says 48000. Options that
    // hold one value are replaced by a later one; settings, points and voices add up.
    for (const auto first : { true, false })
        for (const auto& [option, values] : given)
            if ((option->where == commandLineFirst) == first)
                apply (o, *option, { commandLine, juce::String ("--") + option->name, values, command });

    // After both passes, so that the values given on the command line are in place and can be told
    // from defaults.
    if (o.sbgFile != juce::File())
        applySbgFile (o, o.sbgFile, command, [&given] (const char* name) {
            return std::any_of (given.begin(), given.end(), [name] (const auto& g) { return juce::String (g.first->name) == name; });
        });

    // A render may go without OUTPUT if it at least saves a state or a preset or draws a picture.
    if (command == Command::render && ! outputGiven && o.savePreset == juce::File() && o.saveState == juce::File()
        && o.plot == juce::File())
        fail (usageError, "no output file given (see --help)");
    // Cannot be tested when --type is applied, as only the whole command line tells whether OUTPUT
    // is "-".
    if (o.type.isNotEmpty() && ! o.toStandardOutput)
        fail (usageError, "--type applies to standard output (OUTPUT -); a file's format follows its extension");
    // Last, because an SBaGen session may have replaced the length that the points and fades are
    // measured against.
    checkPoints (o, command);
    return o;
}

// Without a title from a session, the picture's own file name is used.
juce::String plotTitle (const Options& o) { return o.title.isNotEmpty() ? o.title : o.plot.getFileName(); }

juce::String optionsHelp (Command command)
{
    juce::String text;
    for (const auto& option : options)
        if (among (option.commands, command))
        {
            // The common text serves zelvora-play too, unless the row has one of its own.
            const auto help = juce::String (command == Command::play && option.playHelp != nullptr ? option.playHelp : option.help);
            // An option too long for its column starts its text on a line of its own.
            const auto name = (juce::String ("--") + option.name + " " + option.valueName).trimEnd();
            // 22 is the two leading spaces and the column of 20. A name of 19 characters still
            // leaves one space before its text; one of 20 or more moves the text to the next line.
            const auto indent = juce::String::repeatedString (" ", 22);
            text << "  " << (name.length() < 20 ? name.paddedRight (' ', 20) : name + "\n" + indent) << help.replace ("\n", "\n" + indent)
                 << "\n";
        }
    // The placeholders are filled after the layout, from the same constants that the checks use,
    // so the help follows a changed bound. No line is wrapped again afterwards. presets[1] is the
    // second preset, which matches the number 2 beside it in the text.
    return text.replace ("%BUNDLE%", describeDefaultBundle())
        .replace ("%POINTS%", juce::String (maxPoints))
        .replace ("%SESSION_BYTES%", juce::String (maxSessionFileBytes))
        .replace ("%STOP_FADE%", juce::String (maxStopFadeSeconds))
        .replace ("%PRESET%", instrument::presets[1].name)
        .replace ("%VOICES%", juce::String (maxVoices))
        .replace ("%RATES%", juce::String (minSessionRate) + " to " + juce::String (maxSessionRate));
}
} // namespace session
