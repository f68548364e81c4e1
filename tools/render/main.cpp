// zelvora-render: plays a VST3 instrument in an offline host with a running transport, changing its
// parameters over time as asked, and writes what it plays to a WAV, FLAC or Ogg Vorbis file; then
// reports the frequencies and levels measured in that file.
#include "Automation.h"
#include "Host.h"
#include "Meter.h"
#include "Options.h"
#include "Pipeline.h"
#include "StateFile.h"
#include "Writer.h"

#include <atomic>
#include <csignal>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace render
{
namespace
{
// Ctrl-C or a kill stops the render between two blocks, so that the temporary file is removed.
std::atomic<int> stopSignal { 0 };

void stopRendering (int signal) { stopSignal = signal; }

void stopIfAsked()
{
    if (const auto signal = stopSignal.load(); signal != 0)
        fail (interrupted, juce::String (signal == SIGINT ? "interrupted" : "stopped by signal " + juce::String (signal))
                               + "; no file was written");
}

juce::MemoryBlock readSettingsFile (const juce::File& file, const juce::String& what)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail (stateFileError, "cannot read " + what + " file " + file.getFullPathName());
    return data;
}

// Sized before it is read: no state or preset file is anywhere near this large.
juce::MemoryBlock readBoundedSettingsFile (const juce::File& file, const juce::String& what)
{
    if (file.getSize() > maxStateFileBytes)
        fail (stateFileError, file.getFullPathName() + " is no " + what + " file: it is larger than "
                                  + juce::String (maxStateFileBytes) + " bytes");
    return readSettingsFile (file, what);
}

void writeSettingsFile (const juce::File& file, const juce::MemoryBlock& data, const juce::String& what)
{
    if (! file.replaceWithData (data.getData(), data.getSize()))
        fail (stateFileError, "cannot write " + what + " file " + file.getFullPathName());
}

void checkOutputs (const Options& o)
{
    if (o.output != juce::File())
    {
        if (o.output.isDirectory())
            fail (outputNotWritable, o.output.getFullPathName() + " is a folder, not a file");
        if (o.output.exists() && ! o.force)
            fail (outputExists, o.output.getFullPathName() + " exists (use --force to overwrite it)");
        if (! o.output.getParentDirectory().isDirectory())
            fail (outputNotWritable, "no folder " + o.output.getParentDirectory().getFullPathName());
    }
    for (const auto& [file, what] : { std::pair { o.saveState, "state" }, std::pair { o.savePreset, "preset" } })
        if (file != juce::File() && (file.isDirectory() || ! file.getParentDirectory().isDirectory()))
            fail (stateFileError, "cannot write " + juce::String (what) + " file " + file.getFullPathName()
                                      + (file.isDirectory() ? ": it is a folder" : ": no such folder"));
}

juce::String hz (double value) { return value > 0.0 ? juce::String (value, 2) : juce::String ("-"); }

// Per stretch between points, the tone and beat at its start and end, as measured and as planned.
void reportStretches (const Measurement& m, const std::vector<juce::int64>& bounds, const Automation& automation)
{
    std::cout << "plan, as measured in the file (planned in brackets):\n";
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
    {
        const auto& start = m.windows[2 * i];
        const auto& end = m.windows[2 * i + 1];
        const auto stretch = formatTime ((double) bounds[i] / m.rate) + " to " + formatTime ((double) bounds[i + 1] / m.rate);

        for (const auto* w : { &start, &end })
        {
            const auto centre = w->start + w->length / 2;
            const auto left = w->left.frequency (m.rate), right = w->right.frequency (m.rate);
            const auto toneHz = automation.planned ("baseFreq", centre), beatHz = automation.planned ("binauralFreq", centre);
            const auto planned = [] (double v) { return std::isnan (v) ? juce::String() : " (" + juce::String (v, 2) + ")"; };

            std::cout << "  " << stretch.paddedRight (' ', 16) << (w == &start ? "start" : "end  ")
                      << "  tone " << hz (left) << " Hz" << planned (toneHz)
                      << "  beat " << (left > 0.0 && right > 0.0 ? juce::String (right - left, 2) : "-") << " Hz" << planned (beatHz) << "\n";
        }
    }
}

void report (const Options& o, const OutputFormat& format, const Automation& automation, const Fades& fades, const juce::File& written)
{
    // Stretches run between the points; each is measured over a short window at its start and end.
    const auto total = fades.total;
    std::vector<juce::int64> bounds { 0 };
    for (auto s : automation.pointSamples())
        bounds.push_back (s);
    bounds.push_back (total);

    // Inside a fade the sines sink towards silence and the last bits of the samples; a stretch that
    // reaches into one is measured where the fade has not begun, if that leaves room.
    std::vector<Window> windows;
    const auto longest = (juce::int64) std::llround (0.25 * o.rate);
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
    {
        auto from = bounds[i], to = bounds[i + 1];
        const auto length = juce::jmin (longest, (to - from) / 4);
        if (juce::jmax (from, fades.in) + length <= to)
            from = juce::jmax (from, fades.in);
        if (juce::jmin (to, total - fades.out) - length >= from)
            to = juce::jmin (to, total - fades.out);
        windows.push_back ({ from, length, {}, {} });
        windows.push_back ({ to - length, length, {}, {} });
    }

    const auto m = measureFile (written, windows);
    const auto fl = m.left.frequency (m.rate), fr = m.right.frequency (m.rate);
    std::cout << "wrote " << o.output.getFullPathName() << ": " << juce::String ((double) m.frames / m.rate, 2) << " s, "
              << juce::String (m.rate, 0) << " Hz, " << format.describe() << "\n"
              << "left:  " << hz (fl) << " Hz, peak " << ChannelMeter::decibels (m.left.peak) << ", RMS " << ChannelMeter::decibels (m.left.rms()) << "\n"
              << "right: " << hz (fr) << " Hz, peak " << ChannelMeter::decibels (m.right.peak) << ", RMS " << ChannelMeter::decibels (m.right.rms()) << "\n"
              << "beat:  " << juce::String (fr - fl, 2) << " Hz\n";

    if (! o.points.empty())
        reportStretches (m, bounds, automation);
}

int run (const juce::StringArray& args)
{
    const auto o = parseArguments (args, juce::File::getCurrentWorkingDirectory());
    if (o.help)
    {
        std::cout << helpText (512, 48000);
        return ok;
    }

    checkOutputs (o);
    const auto rendering = o.output != juce::File();
    const auto format = rendering ? chooseFormat (o.output, o.bits, o.quality, o.rate) : OutputFormat {};

    std::optional<juce::MemoryBlock> stateToLoad, presetToLoad;
    if (o.loadState != juce::File())
    {
        stateToLoad = readBoundedSettingsFile (o.loadState, "state");
        checkStateFile (*stateToLoad, o.loadState.getFullPathName());
    }
    if (o.loadPreset != juce::File())
        presetToLoad = readBoundedSettingsFile (o.loadPreset, "preset");

    OfflineHost host (o.plugin, o.rate, o.block);
    if (stateToLoad)
        host.loadState (*stateToLoad, o.loadState.getFullPathName());
    if (presetToLoad)
        host.loadPreset (*presetToLoad, o.loadPreset.getFullPathName());
    if (o.preset.isNotEmpty())
        host.pickPreset (o.preset, o.presetOrigin);
    for (const auto& setting : o.settings)
        host.set (setting);

    const auto total = (juce::int64) std::llround (o.seconds * o.rate);
    Automation automation (host, o.points, total);
    host.start (automation);

    // The settings the render starts with; written only once the render has succeeded.
    std::optional<juce::MemoryBlock> stateToSave, presetToSave;
    if (o.saveState != juce::File())
        stateToSave = host.state();
    if (o.savePreset != juce::File())
        presetToSave = host.preset();

    const Fades fades { (juce::int64) std::llround (o.fadeIn * o.rate), (juce::int64) std::llround (o.fadeOut * o.rate), total };
    std::unique_ptr<OutputFile> file;
    if (rendering)
    {
        file = std::make_unique<OutputFile> (o.output, format, o.rate);
        {
            BackgroundWriter writer (*file);
            host.render (total, automation, [&] (juce::AudioBuffer<float>& buffer, int n, juce::int64 position) {
                stopIfAsked();
                fades.apply (buffer, n, position);
                writer.write (buffer, n);
            }, ! o.quiet && o.seconds > 5.0 && isatty (STDERR_FILENO));
            writer.finish();
        }
        file->finish();

        if (! o.quiet)
            report (o, format, automation, fades, file->written());
    }

    stopIfAsked();
    if (stateToSave)
        writeSettingsFile (o.saveState, *stateToSave, "state");
    if (presetToSave)
        writeSettingsFile (o.savePreset, *presetToSave, "preset");
    if (file != nullptr)
        file->keep();
    return ok;
}

// One line on stderr, whatever the message holds.
int failWith (int code, const juce::String& message)
{
    // A message quotes what the user gave, which may be a whole file's line.
    auto line = message.replaceCharacters ("\r\n", "  ").trim();
    if (line.length() > 400)
        line = line.substring (0, 400) + "...";
    std::cerr << "zelvora-render: " << line << "\n";
    return code;
}
} // namespace
} // namespace render

int main (int argc, char** argv)
{
    using namespace render;
    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        juce::ScopedJuceInitialiser_GUI juceRunning;
        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signal, stopRendering);
        return run (args);
    }
    catch (const Failure& failure)
    {
        return failWith (failure.code, failure.message);
    }
    catch (const std::exception& e)
    {
        return failWith (renderFailed, juce::String ("internal error: ") + e.what());
    }
    catch (...)
    {
        return failWith (renderFailed, "internal error: an unknown exception");
    }
}
