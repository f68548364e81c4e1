// zelvora-render: plays a VST3 instrument in an offline host with a running transport, changing its
// parameters over time as asked, and writes what it plays to a WAV, FLAC or Ogg Vorbis file, or as a
// stream to standard output; then reports the frequencies and levels measured in what it wrote.
#include "session/Engine.h"
#include "audio/Meter.h"
#include "session/Performance.h"
#include "render/Pipeline.h"
#include "plot/Plot.h"
#include "cli/Skeleton.h"
#include "core/Numbers.h"
#include "core/SafeReplace.h"
#include "audio/Stream.h"

#include <csignal>
#include <cmath>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace render
{
// The render is built on what both commands share, and writes through the audio units.
using namespace session;
using namespace audio;

namespace
{
// Ctrl-C or a kill stops the render between two blocks, so that the temporary file is removed.
void stopIfAsked (bool streaming)
{
    if (const auto signal = stopSignal.load(); signal != 0)
        fail (interrupted,
              juce::String (signal == SIGINT ? "interrupted" : "stopped by signal " + juce::String (signal))
                  + (streaming ? "; the stream ends early" : "; no file was written"));
}

const HelpText help { R"(
usage: zelvora-render [options] OUTPUT.wav|.flac|.ogg|.opus|.mp3|-
       zelvora-render [options] --plot PICTURE.png|.svg

Plays a VST3 instrument (by default the ZelvoraFree bundle) in an offline host whose
transport is playing, and writes the result to a stereo file, or with OUTPUT - to standard output
as a stream (zelvora-render --seconds 1:00:00 - | aplay). Then prints the frequency of each
channel, the beat between them, and the peak and RMS level, all measured in what it wrote.
)",
                      R"(
Points change parameters as a host's automation does, between processing blocks: a step lands on
its exact sample (a block ends there), and a glide moves once per block, every 512 samples
(10.7 ms at 48000 Hz with the defaults; a smaller --block makes it finer). Values take any
number within the parameter's range; ZelvoraFree's window shows steps of 1 Hz (tone), 0.1 Hz (beat)
and 0.1 dB (level). The tones stay phase-continuous across every change, and level changes glide
over the plug-in's own 50 ms. The saved state and preset hold the settings the render starts with.
With --save-state or --save-preset and no OUTPUT, only the settings are saved; with --plot and no
OUTPUT, only the plan is drawn.

The output format follows OUTPUT's extension: .wav (RF64 beyond 4 GiB), .flac, .ogg (Ogg
Vorbis), .opus (Ogg Opus) or .mp3; --quality sets the lossy ones' quality. Standard output (-)
gets --type: a WAV stream whose header holds the sizes of the whole render (beyond 4 GiB
0xFFFFFFFF, "to the end of the stream"), a FLAC stream, or raw samples (aplay -f S16_LE -c 2 -r
48000; 32-bit float: sox -t f32 -c 2 -r 48000 - ...). With -, the report and any progress go to
standard error, and the render ends when the reader closes the pipe. A file is written under a
temporary name and renamed when complete: no partial file is left. Every file written (OUTPUT, the
saved state and preset, the picture) follows one rule: an existing one is replaced only with
--force, and only if it is a regular file that the session does not read.
)" };

juce::String hz (double value) { return value > 0.0 ? juce::String (value, 2) : juce::String ("-"); }

// Per stretch between points, the tone and beat at its start and end, as measured and as planned.
void reportStretches (std::ostream& out, const Measurement& m, const std::vector<juce::int64>& bounds, const Automation& automation)
{
    out << "plan, as measured in the file (planned in brackets):\n";
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
    {
        const auto& start = m.windows[2 * i];
        const auto& end = m.windows[2 * i + 1];
        const auto stretch = formatTime ((double) bounds[i] / m.rate) + " to " + formatTime ((double) bounds[i + 1] / m.rate);

        for (const auto* w : { &start, &end })
        {
            const auto centre = w->start + w->length / 2;
            const auto left = w->left.frequency (m.rate), right = w->right.frequency (m.rate);
            const auto toneHz = automation.planned (instrument::tone.id, centre), beatHz = automation.planned (instrument::beat.id, centre);
            const auto planned = [] (double v) { return std::isnan (v) ? juce::String() : " (" + juce::String (v, 2) + ")"; };

            out << "  " << stretch.paddedRight (' ', 16) << (w == &start ? "start" : "end  ") << "  tone " << hz (left) << " Hz"
                << planned (toneHz) << "  beat " << (left > 0.0 && right > 0.0 ? juce::String (right - left, 2) : "-") << " Hz"
                << planned (beatHz) << "\n";
        }
    }
}

// Stretches run between the points; each is measured over a short window at its start and end. A
// render that starts part way (--from) holds the stretches from there on.
std::vector<juce::int64> stretchBounds (const Automation& automation, juce::int64 from, juce::int64 total)
{
    std::vector<juce::int64> bounds { from };
    for (auto s : automation.pointSamples())
        if (s > from)
            bounds.push_back (s);
    bounds.push_back (total);
    return bounds;
}

std::vector<Window> reportWindows (const Options& o, const std::vector<juce::int64>& bounds, const Fades& fades)
{
    // Inside a fade the sines sink towards silence and the last bits of the samples; a stretch that
    // reaches into one is measured where the fade has not begun, if that leaves room.
    const auto total = fades.total;
    const auto in = juce::jmax (fades.in, fades.from + fades.resume);
    std::vector<Window> windows;
    const auto longest = (juce::int64) std::llround (0.25 * o.rate);
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
    {
        auto from = bounds[i], to = bounds[i + 1];
        const auto length = juce::jmin (longest, (to - from) / 4);
        if (juce::jmax (from, in) + length <= to)
            from = juce::jmax (from, in);
        if (juce::jmin (to, total - fades.out) - length >= from)
            to = juce::jmin (to, total - fades.out);
        windows.push_back ({ from, length, {}, {} });
        windows.push_back ({ to - length, length, {}, {} });
    }
    return windows;
}

void report (std::ostream& out, const juce::String& written, const Options& o, const OutputFormat& format, const Automation& automation,
             const std::vector<juce::int64>& bounds, const Measurement& m)
{
    // An ear's frequency is that of its one tone only with headphones and the instrument alone: for
    // speakers an ear holds both tones, or a pulsed one, and beside other layers it holds their mix;
    // its zero crossings tell neither tone nor beat.
    const auto oneTonePerEar = o.speakers == Speakers::headphones && ! hasLayers (o);
    const auto fl = m.left.frequency (m.rate), fr = m.right.frequency (m.rate);
    const auto ear = [&] (double f) { return oneTonePerEar ? hz (f) + " Hz, peak " : juce::String ("peak "); };
    out << "wrote " << written << ": " << juce::String ((double) m.frames / m.rate, 2) << " s, " << juce::String (m.rate, 0) << " Hz, "
        << format.describe() << "\n"
        << "left:  " << ear (fl) << ChannelMeter::decibels (m.left.peak) << ", RMS " << ChannelMeter::decibels (m.left.rms()) << "\n"
        << "right: " << ear (fr) << ChannelMeter::decibels (m.right.peak) << ", RMS " << ChannelMeter::decibels (m.right.rms()) << "\n";
    if (! oneTonePerEar)
        return;
    out << "beat:  " << juce::String (fr - fl, 2) << " Hz\n";

    if (! o.points.empty())
        reportStretches (out, m, bounds, automation);
}

// Where the render goes: a file, standard output, or nowhere (only the settings or the picture).
struct Destination
{
    bool streaming, rendering;
    OutputFormat format;
};

Destination destinationOf (const Options& o)
{
    const auto streaming = o.toStandardOutput;
    const auto rendering = streaming || o.output != juce::File();
    const auto format = streaming ? chooseStreamFormat (o.type, o.bits, o.quality, o.rate)
        : rendering               ? chooseFormat (o.output, o.bits, o.quality, o.rate)
                                  : OutputFormat {};
    if (streaming && isatty (STDOUT_FILENO))
        fail (usageError, "standard output is a terminal: pipe it to a player (- | aplay) or into a file");
    if (streaming && standardOutputWasClosed())
        fail (outputNotWritable, "standard output is closed: there is nowhere to write the stream (OUTPUT -)");
    return { streaming, rendering, format };
}

// "rendering N %" on a terminal, for a render long enough to wait for.
class Progress
{
public:
    Progress (const Options& o, juce::int64 fromIn, juce::int64 totalIn)
        : shown (! o.quiet && o.seconds > 5.0 && isatty (STDERR_FILENO)), from (fromIn), total (totalIn)
    {}

    void after (const PlannedBlock& b)
    {
        if (const auto percent = (int) (100 * (b.position + b.numSamples - from) / (total - from)); shown && percent != last)
        {
            std::cerr << "\rrendering " << percent << " %" << std::flush;
            last = percent;
        }
    }

    void clear() const
    {
        if (shown)
            std::cerr << "\r              \r" << std::flush;
    }

private:
    const bool shown;
    const juce::int64 from, total;
    int last = -1;
};

// Plays the session into `out` through the writing thread; a stream is measured as it goes out,
// since it cannot be read back.
void play (const Options& o, Session& session, Output& out, Measurement* streamed)
{
    const auto streaming = streamed != nullptr;
    BackgroundWriter writer ([&] (const juce::AudioBuffer<float>& chunk, int n) {
        out.write (chunk, n);
        if (streaming)
            streamed->add (chunk, n);
    });
    Performance performance (session);
    juce::AudioBuffer<float> buffer (2, o.block);
    PlannedBlock b;
    Progress progress (o, session.from, session.total);
    try
    {
        while (performance.next (b, buffer))
        {
            stopIfAsked (streaming);
            writer.write (buffer, b.numSamples);
            progress.after (b);
        }
    }
    catch (const Failure& f)
    {
        if (f.code != renderFailed)
            throw;
        fail (f.code, f.message + (streaming ? "; the stream ends early" : "; no file was written"));
    }
    progress.clear();
    writer.finish();
}

// The file holds the session from `from` on; its windows are placed in the session's time.
std::vector<Window> shifted (std::vector<Window> windows, juce::int64 by)
{
    for (auto& w : windows)
        w.start += by;
    return windows;
}

// Renders into the file (kept by the caller once all else has succeeded) or the stream, reports what
// was measured in it, and gives what the picture draws over the plan.
std::vector<MeasuredPoint> renderAndMeasure (const Options& o, const Destination& to, Session& session, std::unique_ptr<OutputFile>& file)
{
    const auto bounds = stretchBounds (session.automation, session.from, session.total);
    const auto windows = [&] { return shifted (reportWindows (o, bounds, session.fades), -session.from); };
    std::unique_ptr<Output> stream;
    Measurement streamed;
    if (to.streaming)
    {
        stream = std::make_unique<StreamOutput> (STDOUT_FILENO, to.format, o.rate, session.total - session.from);
        streamed.rate = o.rate;
        streamed.windows = windows();
    }
    else
    {
        file = std::make_unique<OutputFile> (o.output, to.format, o.rate, session.total - session.from);
    }
    auto& out = to.streaming ? *stream : static_cast<Output&> (*file);
    play (o, session, out, to.streaming ? &streamed : nullptr);
    out.finish();

    auto measurement = std::move (streamed);
    if (! to.streaming && (! o.quiet || o.plot != juce::File()))
        measurement = measureFile (file->written(), windows());
    measurement.windows = shifted (measurement.windows, session.from);
    if (! o.quiet)
    {
        auto& said = to.streaming ? std::cerr : std::cout;
        report (said, to.streaming ? "standard output" : o.output.getFullPathName(), o, to.format, session.automation, bounds, measurement);
        if (const auto note = session.layers.fitNote(); note.isNotEmpty())
            said << note << "\n";
    }
    auto measured = measuredPoints (measurement);
    // As in the report: for speakers only the level is measured.
    if (o.speakers != Speakers::headphones)
        for (auto& point : measured)
            point.tone = point.beat = 0.0;
    return measured;
}

int run (const Options& o)
{
    checkOutputs (o);
    const auto destination = destinationOf (o);

    Session session (o, readStartingSettings (o), o.rate);
    // The settings the render starts with; written only once the render has succeeded.
    std::optional<juce::MemoryBlock> stateToSave, presetToSave;
    if (o.saveState != juce::File())
        stateToSave = session.host.state();
    if (o.savePreset != juce::File())
        presetToSave = session.host.preset();

    std::unique_ptr<OutputFile> file;
    std::vector<MeasuredPoint> measured;
    if (destination.rendering)
        measured = renderAndMeasure (o, destination, session, file);

    stopIfAsked (destination.streaming);
    if (o.plot != juce::File())
        writePlot (o.plot, planOf (o, plotTitle (o), Engine (session.host, session.automation, session.total), session.fades, o.rate),
                   measured);
    if (stateToSave)
        replaceWithBytes (o.saveState, stateToSave->getData(), stateToSave->getSize(), "state file");
    if (presetToSave)
        replaceWithBytes (o.savePreset, presetToSave->getData(), presetToSave->getSize(), "preset file");
    if (file != nullptr)
        file->keep();
    return ok;
}
} // namespace
} // namespace render

int main (int argc, char** argv)
{
    // A reader of standard output that quits shows as a failed write, which ends the render.
    std::signal (SIGPIPE, SIG_IGN);
    return session::runCommand (argc, argv, session::Command::render, render::help, render::run);
}
