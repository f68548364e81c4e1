// zelvora-render: plays a VST3 instrument in an offline host with a running transport and writes
// what it plays to a WAV file; then reports the frequencies and levels measured in that file.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors_headless/juce_audio_processors_headless.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace
{
// Each kind of failure has its own exit code, so that scripts can tell them apart.
enum Exit
{
    // The numbers are fixed by hand because main returns them as the process status and the help
    // text lists them too. A new kind of failure needs a new number, not a place in between that
    // shifts the others.
    ok = 0,
    usageError = 2,
    pluginNotLoadable = 3,
    notAnInstrument = 4,
    unknownParameter = 5,
    valueOutOfRange = 6,
    unknownPreset = 7,
    badTiming = 8,
    outputNotWritable = 9,
    outputExists = 10,
    stateFileError = 11,
    renderFailed = 12,
};

// Thrown from any depth below run and caught only in main. Unwinding destroys the open stream and
// then the temporary file object, which deletes its file, so a failed render leaves no partial
// output.
struct Failure
{
    Exit code;
    juce::String message;
};

// Being marked as never returning, it lets callers use a pointer or value right after the check
// that guards it.
[[noreturn]] void fail (Exit code, const juce::String& message) { throw Failure { code, message }; }

// The limits, defaults and exit codes in this text are copies of those in the code below and must
// be changed together with them. %BUNDLE% is filled in when the help is printed.
const char* const helpText = R"help(usage: zelvora-render [options] OUTPUT.wav

Plays a VST3 instrument (by default the ZelvoraFree bundle of this build) in an offline host whose
transport is playing, and writes the result to a stereo WAV file. Then prints the frequency of each
channel, the beat between them, and the peak and RMS level, all measured in the written file.

options:
  --plugin PATH       VST3 bundle to play (default: %BUNDLE%)
  --seconds T         length: seconds (30, 2.5) or H:MM:SS / HH:MM:SS (default 30, at most 24 hours)
  --rate HZ           sample rate, 8000 to 384000 (default 48000)
  --block N           samples per processing block, 1 to 65536 (default 512)
  --bits 16|24|32     16- or 24-bit integer, or 32-bit float samples (default 16)
  --preset NAME       pick a preset by its name, e.g. "Relaxation (Alpha 10 Hz)"; as in the plug-in's
                      window, this also sets the beat frequency that the preset names
  --set ID=VALUE      set a parameter by its ID, in its own unit: baseFreq=220, binauralFreq=6.5,
                      levelDb=-18 (repeatable; applied after --load-state and --preset)
  --load-state FILE   restore the plug-in's state from FILE (written by --save-state) first
  --save-state FILE   save the plug-in's state, with all settings applied, to FILE
  --force             overwrite OUTPUT if it exists
  --quiet             print nothing but errors
  --help              show this text

exit codes: 0 done, 2 bad usage, 3 plug-in missing or not loadable, 4 plug-in is no instrument,
  5 unknown parameter, 6 value outside the parameter's range, 7 unknown preset, 8 bad length,
  rate or block size, 9 output not writable, 10 output exists, 11 state file error, 12 render failed.
The output is written under a temporary name and renamed when complete: no partial file is left.
)help";

struct Options
{
    juce::File plugin { juce::String (ZELVORA_DEFAULT_BUNDLE) };
    double seconds = 30.0;
    double rate = 48000.0;
    int block = 512;
    int bits = 16;
    juce::String preset;
    // Holds the value as text, since only the loaded plug-in can tell whether it is a number or a
    // name.
    juce::StringPairArray settings;
    // The IDs in the order they were first given. With baseFreq=220, levelDb=-18 and baseFreq=230,
    // the tone is applied first, and as 230.
    juce::StringArray settingOrder;
    // An empty File means that the option or the output was not given.
    juce::File loadState, saveState, output;
    bool force = false, quiet = false;
};

// The caller passes the exit code and the name to report, because the same bad text is a timing
// error for --rate but a value error for --set.
double parseNumber (const juce::String& text, Exit code, const juce::String& what)
{
    const auto trimmed = text.trim();
    // The conversion below reads as far as it can and gives 0 for text without a number, so "abc"
    // or "48k" has to be refused before it.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        fail (code, what + " is not a number: " + text);
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value))
        fail (code, what + " is not a number: " + text);
    return value;
}

double parseDuration (const juce::String& text)
{
    auto parts = juce::StringArray::fromTokens (text, ":", "");
    if (parts.size() > 3)
        fail (badTiming, "--seconds: use seconds or H:MM:SS, not " + text);
    double seconds = 0.0;
    // Each further field multiplies what came before by 60: 1:02:05 goes 1, 62, 3725 seconds.
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto part = parseNumber (parts[i], badTiming, "--seconds");
        // Only the first field may reach 60 or more, so 90:00 is an hour and a half while 1:75 is
        // refused.
        if (part < 0.0 || (i > 0 && part >= 60.0))
            fail (badTiming, "--seconds: use seconds or H:MM:SS, not " + text);
        seconds = seconds * 60.0 + part;
    }
    // Exactly 24:00:00 is still allowed. The total is checked here and not per field, since a
    // plain number of seconds can be too long as well.
    if (! (seconds > 0.0) || seconds > 24.0 * 3600.0)
        fail (badTiming, "--seconds must be more than 0 and at most 24 hours, not " + text);
    return seconds;
}

// Goes through the arguments once, from left to right, and stops at the first error. An option
// given twice takes its last value, except --set, which collects. Relative paths are resolved
// against the current folder.
Options parseArguments (const juce::StringArray& args)
{
    Options o;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Fetches the option's value and moves the loop past it, so each option must call it
        // exactly once; a second call would swallow the next argument. The value may start with a
        // dash, as a negative number does.
        const auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                fail (usageError, arg + " needs a value");
            return args[++i];
        };

        if (arg == "--help" || arg == "-h")
        {
            std::cout << juce::String (helpText).replace ("%BUNDLE%", ZELVORA_DEFAULT_BUNDLE);
            // Leaves at once, so asking for help needs no output file.
            std::exit (ok);
        }
        else if (arg == "--plugin")       o.plugin = cwd.getChildFile (value());
        else if (arg == "--seconds")      o.seconds = parseDuration (value());
        else if (arg == "--rate")
        {
            o.rate = parseNumber (value(), badTiming, "--rate");
            if (o.rate < 8000.0 || o.rate > 384000.0)
                fail (badTiming, "--rate must lie between 8000 and 384000 Hz");
        }
        else if (arg == "--block")
        {
            // Read as a double so that 512.5 can be refused instead of being cut to 512; 1e3 is
            // accepted as 1000.
            const auto block = parseNumber (value(), badTiming, "--block");
            if (block < 1.0 || block > 65536.0 || std::floor (block) < block)
                fail (badTiming, "--block must be a whole number from 1 to 65536");
            o.block = (int) block;
        }
        else if (arg == "--bits")
        {
            const auto bits = value();
            // Compared as text, so "16.0" is refused too.
            if (bits != "16" && bits != "24" && bits != "32")
                fail (usageError, "--bits must be 16, 24 or 32");
            o.bits = bits.getIntValue();
        }
        else if (arg == "--preset")       o.preset = value();
        else if (arg == "--set")
        {
            const auto setting = value();
            // The split is at the first equals sign; any later one belongs to the value.
            const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! setting.contains ("=") || id.isEmpty())
                fail (usageError, "--set needs ID=VALUE, not " + setting);
            o.settings.set (id, setting.fromFirstOccurrenceOf ("=", false, false).trim());
            // A repeated ID keeps its first place in the order, while the line above has already
            // replaced its value.
            o.settingOrder.addIfNotAlreadyThere (id);
        }
        else if (arg == "--load-state")   o.loadState = cwd.getChildFile (value());
        else if (arg == "--save-state")   o.saveState = cwd.getChildFile (value());
        else if (arg == "--force")        o.force = true;
        else if (arg == "--quiet")        o.quiet = true;
        else if (arg.startsWith ("-"))    fail (usageError, "unknown option " + arg + " (see --help)");
        else if (o.output == juce::File()) o.output = cwd.getChildFile (arg);
        else                               fail (usageError, "more than one output file given");
    }

    if (o.output == juce::File())
        fail (usageError, "no output file given (see --help)");
    return o;
}

// A transport that is always playing, at the position the render has reached.
struct PlayingTransport final : juce::AudioPlayHead
{
    // The plug-in asks for this while it processes a block. run moves samplePosition on only
    // afterwards, so the answer is the position of the block's first sample.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / rate);
        return info;
    }

    // run clears this for the one block that delivers the settings.
    bool playing = true;
    // 64 bits are needed: 24 hours at 384000 Hz are 33177600000 samples.
    juce::int64 samplePosition = 0;
    double rate = 48000.0;
};

std::unique_ptr<juce::AudioPluginInstance> loadInstrument (juce::AudioPluginFormatManager& formats, const Options& o)
{
    if (! o.plugin.exists())
        fail (pluginNotLoadable, "no plug-in at " + o.plugin.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (o.plugin.getFullPathName()))
            format->findAllTypesForFile (found, o.plugin.getFullPathName());

    if (found.isEmpty())
        fail (pluginNotLoadable, o.plugin.getFullPathName() + " is no loadable VST3 plug-in");
    // Only the first plug-in found in the bundle is considered, here and when the instance is
    // created.
    if (! found[0]->isInstrument)
        fail (notAnInstrument, found[0]->name + " is no instrument");

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], o.rate, o.block, error);
    if (instance == nullptr)
        fail (pluginNotLoadable, "cannot load " + found[0]->name + ": " + error);
    return instance;
}

// A JUCE plug-in shows a parameter to hosts under a number derived from its ID; other plug-ins are
// found by that number or by the parameter's name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Every parameter is tried by ID before any is tried by name, so a parameter whose name
    // happens to equal the wanted ID cannot hide the one that has that ID.
    const auto hashed = juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hashed || hosted->getParameterID() == id)
                return p;
    for (auto* p : plugin.getParameters())
        if (p->getName (256) == id)
            return p;
    // Callers must expect null: setParameter reports an unknown parameter, and pickPreset treats
    // it as a plug-in without presets.
    return nullptr;
}

// A hosted parameter knows only values from 0 to 1, so its range is read from the texts it shows
// at both ends, and the plug-in itself converts the wanted text. The scale between the ends
// therefore need not be known here.
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& text)
{
    auto* p = findParameter (plugin, id);
    if (p == nullptr)
        fail (unknownParameter, plugin.getName() + " has no parameter " + id);

    // Digits in the texts at both ends mark a numeric parameter; otherwise the value is taken as a
    // name.
    const auto low = p->getText (0.0f, 64), high = p->getText (1.0f, 64);
    if (low.retainCharacters ("0123456789").isNotEmpty() && high.retainCharacters ("0123456789").isNotEmpty())
    {
        const auto wanted = parseNumber (text, valueOutOfRange, id);
        // Only the leading number counts, so a unit behind it does no harm. The smaller end is
        // picked below, because a parameter may run downwards.
        const auto min = low.getDoubleValue(), max = high.getDoubleValue();
        if (wanted < juce::jmin (min, max) || wanted > juce::jmax (min, max))
            fail (valueOutOfRange, id + " must lie between " + low + " and " + high + ", not " + text);
    }
    else if (p->getText (p->getValueForText (text), 256) != text)
    {
        // A name is turned into a value and back. Unknown text still converts to some value, but
        // that value shows another text, which is how it is told apart.
        fail (valueOutOfRange, text + " is no value of " + id);
    }

    p->setValue (p->getValueForText (text));
}

void pickPreset (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    auto* preset = findParameter (plugin, "preset");
    // At least 2 steps, as the divisions below are by steps - 1. Without a preset parameter it is
    // 0, both loops are skipped, and the failure lists no names.
    const auto steps = preset != nullptr ? juce::jmax (2, preset->getNumSteps()) : 0;
    for (int i = 0; i < steps; ++i)
    {
        // Spreads the steps evenly from 0 to 1: three presets lie at 0, 0.5 and 1.
        const auto normalised = (float) i / (float) (steps - 1);
        if (preset->getText (normalised, 256) != name)
            continue;

        preset->setValue (normalised);
        // Outside its window the plug-in leaves the beat alone; apply the one the preset names.
        const auto beat = name.upToLastOccurrenceOf (" Hz)", false, false).fromLastOccurrenceOf (" ", false, false);
        // From "Relaxation (Alpha 10 Hz)" the text before " Hz)" is taken, then what follows its
        // last space: "10". A name that ends otherwise, or has no plain number there, sets only
        // the preset.
        if (name.endsWith (" Hz)") && beat.containsOnly ("0123456789.") && findParameter (plugin, "binauralFreq") != nullptr)
            setParameter (plugin, "binauralFreq", beat);
        return;
    }

    // The name has to match exactly, so the error lists the names as the plug-in spells them.
    juce::StringArray names;
    for (int i = 0; i < steps; ++i)
        names.add ("\"" + preset->getText ((float) i / (float) (steps - 1), 256) + "\"");
    fail (unknownPreset, "no preset \"" + name + "\"" + (names.isEmpty() ? juce::String() : "; there are " + names.joinIntoString (", ")));
}

// Frequency from rising zero crossings, interpolated between samples; level from all samples.
struct ChannelMeter
{
    // Can be called block by block: the last sample and the running count are kept, so a crossing
    // between two blocks is found like any other.
    void add (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto s = (double) samples[i];
            peak = juce::jmax (peak, std::abs (s));
            sumOfSquares += s * s;
            // A sample of exactly 0 counts once, since the next one no longer follows a negative
            // value. previous starts at 0, so the very first sample is never a crossing.
            if (previous < 0.0 && s >= 0.0)
            {
                // A straight line between the two samples gives the point where it meets zero:
                // -0.25 at index 9 and 0.75 at index 10 cross at 9.25. The divisor is always
                // positive here.
                const auto crossing = (double) (count - 1) + (-previous) / (s - previous);
                if (crossings++ == 0)
                    firstCrossing = crossing;
                lastCrossing = crossing;
            }
            previous = s;
            ++count;
        }
    }

    double frequency (double rate) const
    {
        // The first and last of N crossings span N - 1 periods: 201 crossings over 48000 samples
        // at 48 kHz give 200 Hz. With fewer than two there is no period to measure, and the result
        // is 0.
        return crossings > 1 ? (double) (crossings - 1) * rate / (lastCrossing - firstCrossing) : 0.0;
    }

    // Silence is handled apart because the logarithm of 0 is no finite number. A gain of 0.5 shows
    // as -6.0 dBFS.
    static juce::String decibels (double gain) { return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : "-inf dBFS"; }

    double peak = 0.0, sumOfSquares = 0.0, previous = 0.0, firstCrossing = 0.0, lastCrossing = 0.0;
    juce::int64 count = 0, crossings = 0;
};

juce::MemoryBlock readStateFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail (stateFileError, "cannot read state file " + file.getFullPathName());
    return data;
}

// Does the whole job in an order that fails early: arguments, paths and the state file are checked
// before the plug-in is loaded, and the output takes its final name only after rendering and
// saving the state have succeeded.
int run (const juce::StringArray& args)
{
    auto o = parseArguments (args);

    if (o.output.exists() && ! o.force)
        fail (outputExists, o.output.getFullPathName() + " exists (use --force to overwrite it)");
    if (o.output.isDirectory())
        fail (outputNotWritable, o.output.getFullPathName() + " is a folder");
    if (! o.output.getParentDirectory().isDirectory())
        fail (outputNotWritable, "no folder " + o.output.getParentDirectory().getFullPathName());
    // Empty means that no state was asked for, which is not the same as a state file with no
    // bytes.
    std::optional<juce::MemoryBlock> stateToLoad;
    if (o.loadState != juce::File())
        stateToLoad = readStateFile (o.loadState);

    // Declared before the instance, so that it is destroyed after it.
    juce::AudioPluginFormatManager formats;
    juce::addHeadlessDefaultFormatsToManager (formats);
    auto plugin = loadInstrument (formats, o);

    // The layout has one stereo output and no input, and has to be agreed before the plug-in is
    // prepared.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (stereo))
        fail (pluginNotLoadable, plugin->getName() + " has no stereo output");

    // The order decides who wins: a preset overrides the loaded state, and --set overrides both,
    // including the beat that the preset brought along.
    if (stateToLoad)
        plugin->setStateInformation (stateToLoad->getData(), (int) stateToLoad->getSize());
    if (o.preset.isNotEmpty())
        pickPreset (*plugin, o.preset);
    for (const auto& id : o.settingOrder)
        setParameter (*plugin, id, o.settings[id]);

    // The temporary file sits beside the output, so that the final rename cannot cross file systems.
    juce::TemporaryFile temporary (o.output);
    {
        auto stream = std::unique_ptr<juce::OutputStream> (temporary.getFile().createOutputStream());
        if (stream == nullptr)
            fail (outputNotWritable, "cannot write into " + o.output.getParentDirectory().getFullPathName());

        juce::WavAudioFormat wav;
        const auto format = o.bits == 32 ? juce::AudioFormatWriterOptions::SampleFormat::floatingPoint
                                         : juce::AudioFormatWriterOptions::SampleFormat::integral;
        // On success the writer takes over the stream, so resetting the writer later also closes
        // the file.
        auto writer = wav.createWriterFor (stream, juce::AudioFormatWriterOptions {}
                                                       .withSampleRate (o.rate)
                                                       .withNumChannels (2)
                                                       .withBitsPerSample (o.bits)
                                                       .withSampleFormat (format));
        if (writer == nullptr)
            fail (renderFailed, "cannot create a WAV writer for these settings");

        PlayingTransport transport;
        transport.rate = o.rate;
        plugin->setPlayHead (&transport);
        plugin->setRateAndBufferSizeDetails (o.rate, o.block);
        plugin->prepareToPlay (o.rate, o.block);

        // Rounded to the nearest sample. A length under half a sample gives 0; the loop then does
        // not run, and its division by total is never reached.
        const auto total = (juce::int64) std::llround (o.seconds * o.rate);
        // At least two channels, because the meters read channels 0 and 1. If the plug-in has
        // more, the others are rendered but neither written nor measured.
        const auto channels = juce::jmax (2, plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, o.block);
        juce::MidiBuffer midi;

        // Parameter changes reach a VST3 plug-in with the next block it processes. Deliver them in a
        // block with the transport stopped, then prepare again: the render starts at the settings, and
        // not with a glide from the plug-in's previous level.
        transport.playing = false;
        // This block's output is dropped: it is not written or measured, and samplePosition stays
        // 0, so the file begins at the start of the transport.
        plugin->processBlock (buffer, midi);
        plugin->releaseResources();
        plugin->prepareToPlay (o.rate, o.block);
        transport.playing = true;
        ChannelMeter left, right;
        const bool showProgress = ! o.quiet && o.seconds > 5.0 && isatty (STDERR_FILENO);
        // No real percentage, so the first one is printed even if it is 0.
        int lastPercent = -1;

        while (transport.samplePosition < total)
        {
            // The last block is shortened to fit: 1000 samples in blocks of 512 are rendered as
            // 512 and 488.
            const auto n = (int) juce::jmin ((juce::int64) o.block, total - transport.samplePosition);
            // Keeps the memory it has when the last block is smaller. The buffer still holds the
            // previous output, so it is cleared before the plug-in gets it.
            buffer.setSize (channels, n, false, false, true);
            buffer.clear();
            midi.clear();
            plugin->processBlock (buffer, midi);

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
                fail (outputNotWritable, "cannot write " + o.output.getFullPathName() + " (disk full?)");
            // The meters take the same float samples that were handed to the writer.
            left.add (buffer.getReadPointer (0), n);
            right.add (buffer.getReadPointer (1), n);
            transport.samplePosition += n;

            const auto percent = (int) (100 * transport.samplePosition / total);
            if (showProgress && percent != lastPercent)
            {
                std::cerr << "\rrendering " << percent << " %" << std::flush;
                lastPercent = percent;
            }
        }
        // Blanks out the progress text so that the report starts on an empty line.
        if (showProgress)
            std::cerr << "\r              \r";

        plugin->releaseResources();
        // The transport ends with this block while the plug-in lives on, so its pointer has to be
        // taken back.
        plugin->setPlayHead (nullptr);
        // Data still held back may fail to reach the disk, and that has to be known before an
        // existing output is replaced.
        if (! writer->flush())
            fail (outputNotWritable, "cannot write " + o.output.getFullPathName());
        // Destroying the writer completes the WAV header and closes the file; renamed earlier, the
        // output could have a header with the wrong length.
        writer.reset();

        // Done before the rename, so that a state file that cannot be written leaves an existing
        // output untouched.
        if (o.saveState != juce::File())
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            if (! o.saveState.replaceWithData (state.getData(), state.getSize()))
                fail (stateFileError, "cannot write state file " + o.saveState.getFullPathName());
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            fail (outputNotWritable, "cannot write " + o.output.getFullPathName());

        if (! o.quiet)
        {
            // Dividing by at least 1 keeps an empty render from giving 0 / 0.
            const auto rms = [&] (const ChannelMeter& m) { return std::sqrt (m.sumOfSquares / (double) juce::jmax ((juce::int64) 1, m.count)); };
            const auto fl = left.frequency (o.rate), fr = right.frequency (o.rate);
            // The beat is right minus left, so it is negative if the left channel is the higher
            // one. A channel with fewer than two crossings counts as 0 Hz.
            std::cout << "wrote " << o.output.getFullPathName() << ": " << juce::String (o.seconds, 2) << " s, "
                      << juce::String (o.rate, 0) << " Hz, " << (o.bits == 32 ? "32-bit float" : juce::String (o.bits) + "-bit") << "\n"
                      << "left:  " << juce::String (fl, 2) << " Hz, peak " << ChannelMeter::decibels (left.peak) << ", RMS " << ChannelMeter::decibels (rms (left)) << "\n"
                      << "right: " << juce::String (fr, 2) << " Hz, peak " << ChannelMeter::decibels (right.peak) << ", RMS " << ChannelMeter::decibels (rms (right)) << "\n"
                      << "beat:  " << juce::String (fr - fl, 2) << " Hz\n";
        }
    }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    // Skips the program's own name. The bytes are read as UTF-8, so paths and preset names may
    // hold other than ASCII letters.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Has to outlive everything run creates, the plug-in above all; those objects are gone by the
    // time run returns or throws.
    juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        return run (args);
    }
    catch (const Failure& failure)
    {
        std::cerr << "zelvora-render: " << failure.message << "\n";
        // The enum value becomes the exit status unchanged.
        return failure.code;
    }
}
