/*
 * Compares the processor's output, sample by sample, with sines computed independently. Each test
 * prepares a processor on the kernel under test, runs blocks through it and passes the comparison
 * a running sample number and a function giving the expected gain. That number advances only with
 * samples that were really played, which is how the tests show that silence leaves the phases
 * alone. Unless a test sets them, the tone is 200 Hz, the beat 20 Hz and the level -24 dB. A level
 * set after preparing is reached by a ramp; preparing again settles it at once.
 */
#include "Fixtures.h"
#include "../support/ReferenceTones.h"

#include <functional>

namespace
{
// An absolute limit, applied after the gain. At full level it is two millionths of the peak; at
// -60 dB, a gain of 0.001, the same limit is 0.2 percent of the peak.
constexpr float tolerance = 2.0e-6f;

// Compares a block with the reference tones; gain(n) gives the expected gain of overall sample n.
void expectTones (const juce::AudioBuffer<float>& block, long firstSample, double rate, double toneHz, double beatHz,
                  const std::function<double (long)>& gain)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto n = firstSample + i;
        const auto g = gain (n);
        // A failed ASSERT leaves this helper at the first wrong sample, so a bad block gives one
        // message instead of hundreds; the calling test goes on.
        ASSERT_NEAR (block.getSample (0, i), reference::tone (toneHz, rate, n) * g, tolerance) << "left, sample " << n;
        ASSERT_NEAR (block.getSample (1, i), reference::tone (toneHz + beatHz, rate, n) * g, tolerance) << "right, sample " << n;
    }
}

std::function<double (long)> constantGain (float levelDb)
{
    return [g = reference::gain (levelDb)] (long) { return (double) g; };
}

// A linear ramp that begins with sample `start`: each of `length` samples adds one step, computed and
// accumulated in single precision, and the last lands exactly on the target.
std::function<double (long)> ramp (float from, float to, long start, long length)
{
    // The length must be at least 1. From 0 to 1 over four samples the gains are 0.25, 0.5, 0.75
    // and 1: the first sample has already moved, and the last is set to the target outright, so no
    // rounding error remains.
    std::vector<float> gains ((size_t) length);
    const auto step = (to - from) / (float) length;
    auto g = from;
    for (auto& value : gains)
        value = (g += step);
    gains.back() = to;

    // Captures by value, so the returned function keeps its own copy of the gains after this call
    // has ended. Before the ramp it gives the old gain, after it the target.
    return [=] (long n) {
        const auto k = n - start;
        if (k < 0)
            return (double) from;
        return (double) (k < length ? gains[(size_t) k] : to);
    };
}

// Every test here runs on each tone kernel this CPU runs, with the same tolerances.
class Generator : public testing::TestWithParam<int>
{
protected:
    const tone::CompiledKernel& kernel() const { return tone::compiledKernel (GetParam()); }
};

bool isSilent (const juce::AudioBuffer<float>& b)
{
    // Negative zero counts as silence, and so does a buffer with no samples.
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (ch, i)) > 0.0f)
                return false;
    return true;
}
} // namespace

TEST_P (Generator, PlaysTheTonePairAtTheSetFrequenciesAndLevelAcrossBlocks)
{
    struct Case
    {
        double rate;
        float toneHz, beatHz, levelDb;
        int blockSize;
    };
    const Case cases[] = {
        { 48000.0, 200.0f, 20.0f, 0.0f, 512 },
        { 44100.0, 100.0f, 0.5f, -60.0f, 441 }, // lowest beat: right tone 0.5 Hz above the left
        { 96000.0, 500.0f, 40.0f, -6.0f, 4096 }, // highest right tone: 540 Hz
        { 48000.0, 333.0f, 7.3f, -24.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.toneHz) + " Hz + " + juce::String (c.beatHz) + " Hz at " + juce::String (c.rate));
        PreparedProcessor fx (c.rate, c.blockSize, kernel());
        setValue (fx.processor, "baseFreq", c.toneHz);
        setValue (fx.processor, "binauralFreq", c.beatHz);
        setValue (fx.processor, "levelDb", c.levelDb);
        // Prepares again so that the level holds from the first sample; otherwise the gain would
        // still be on its way from -24 dB.
        fx.prepare (c.rate, c.blockSize);

        // Reads the values back, because a parameter passes through the range 0 to 1 and may not
        // return exactly the number that was set, such as 7.3.
        const auto toneHz = (double) valueOf (fx.processor, "baseFreq");
        const auto beatHz = (double) valueOf (fx.processor, "binauralFreq");
        long n = 0;
        // Runs at least eight blocks and at least a tenth of a second: ten blocks of 512 at 48
        // kHz, but 4800 blocks of a single sample.
        for (int b = 0; b < 8 || n < (long) c.rate / 10; ++b)
        {
            const auto block = fx.process (c.blockSize);
            expectTones (block, n, c.rate, toneHz, beatHz, constantGain (c.levelDb));
            n += c.blockSize;
        }
    }
}

TEST_P (Generator, FirstSampleIsZeroAndFullLevelIsExactlyUnityGain)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    setValue (fx.processor, "levelDb", 0.0f);
    fx.prepare (48000.0, 512);
    const auto block = fx.process (2400);
    EXPECT_EQ (block.getSample (0, 0), 0.0f);
    EXPECT_EQ (block.getSample (1, 0), 0.0f);
    // 60 samples are a quarter period of 200 Hz: the peak, which unity gain leaves at exactly 1.
    EXPECT_EQ (block.getSample (0, 60), static_cast<float> (std::sin (reference::twoPi * 200.0 * 60.0 / 48000.0)));
    // 2400 samples are ten whole periods of the left tone, 240 samples each, so the block contains
    // its peaks.
    EXPECT_EQ (block.getMagnitude (0, 0, 2400), 1.0f);
}

TEST_P (Generator, LevelChangeRampsLinearlyOverExactlyFiftyMilliseconds)
{
    struct Case
    {
        double rate;
        long rampLength;
    };
    for (const auto& c : { Case { 48000.0, 2400 }, Case { 44100.0, 2205 }, Case { 96000.0, 4800 } })
    {
        SCOPED_TRACE (c.rate);
        PreparedProcessor fx (c.rate, 512, kernel());
        const auto from = reference::gain (-24.0f), to = reference::gain (-6.0f);
        long n = 0;
        expectTones (fx.process (512), n, c.rate, 200, 20, constantGain (-24.0f));
        n += 512;

        setValue (fx.processor, "levelDb", -6.0f);
        // The same level in the following blocks continues the ramp and does not restart it.
        const auto expected = ramp (from, to, n, c.rampLength);
        // The ramp covers samples 512 to 2911 at 48 kHz. Going on to 7200 also shows that the gain
        // then stays on the target.
        for (; n < 3 * c.rampLength; n += 512)
            expectTones (fx.process (512), n, c.rate, 200, 20, expected);
    }
}

TEST_P (Generator, ANewLevelHalfwayThroughARampStartsAFullRampFromWhereTheGainStands)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    setValue (fx.processor, "levelDb", -6.0f);
    const auto first = ramp (reference::gain (-24.0f), reference::gain (-6.0f), 0, 2400);
    expectTones (fx.process (1200), 0, 48000.0, 200, 20, first);

    setValue (fx.processor, "levelDb", -40.0f);
    // The gain of the last sample played, half-way through the 2400. The new ramp starts from
    // there and again takes the full 2400 samples, up to sample 3599, not just the 1200 that were
    // left.
    const auto reached = static_cast<float> (first (1199));
    const auto second = ramp (reached, reference::gain (-40.0f), 1200, 2400);
    for (long n = 1200; n < 6000; n += 600)
        expectTones (fx.process (600), n, 48000.0, 200, 20, second);
}

TEST_P (Generator, StoppedTransportIsSilentAndResumesWhereItStopped)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    expectTones (fx.process (1000), 0, 48000.0, 200, 20, constantGain (-24.0f));

    fx.playHead.playing = false;
    setValue (fx.processor, "levelDb", -6.0f); // no effect until the transport plays again
    EXPECT_TRUE (isSilent (fx.process (700)));
    EXPECT_TRUE (isSilent (fx.process (300)));

    fx.playHead.playing = true;
    // The 1000 silent samples are not counted: the tones go on at sample 1000, and the ramp to the
    // level set meanwhile begins there too.
    const auto expected = ramp (reference::gain (-24.0f), reference::gain (-6.0f), 1000, 2400);
    for (long n = 1000; n < 5000; n += 1000)
        expectTones (fx.process (1000), n, 48000.0, 200, 20, expected);
}

TEST_P (Generator, WithoutAPositionOrAPlayHeadItIsSilentAndStill)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    expectTones (fx.process (100), 0, 48000.0, 200, 20, constantGain (-24.0f));

    fx.playHead.playing.reset();
    EXPECT_TRUE (isSilent (fx.process (100)));
    fx.processor.setPlayHead (nullptr);
    EXPECT_TRUE (isSilent (fx.process (100)));

    fx.processor.setPlayHead (&fx.playHead);
    fx.playHead.playing = true;
    // Continues at sample 100, as neither of the two silent blocks moved the phases.
    expectTones (fx.process (100), 100, 48000.0, 200, 20, constantGain (-24.0f));
}

TEST_P (Generator, EmptyAndMonoBlocksMoveNothing)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    expectTones (fx.process (100), 0, 48000.0, 200, 20, constantGain (-24.0f));

    EXPECT_EQ (fx.process (0).getNumSamples(), 0);
    const auto mono = fx.process (100, 1);
    // The fixture fills its buffers with 0.123, so silence means that the processor cleared the
    // single channel and did not merely leave it alone.
    EXPECT_TRUE (isSilent (mono));

    expectTones (fx.process (100), 100, 48000.0, 200, 20, constantGain (-24.0f));
}

TEST_P (Generator, AnUnknownSampleRateIsTakenAs44100)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    // Changes the rate without preparing again, so the fallback has to take effect when the block
    // is processed.
    fx.processor.setRateAndBufferSizeDetails (0.0, 512);
    expectTones (fx.process (512), 0, 44100.0, 200, 20, constantGain (-24.0f));
}

TEST_P (Generator, PrepareRestartsThePhasesAndSettlesTheGain)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    setValue (fx.processor, "levelDb", -6.0f);
    fx.process (777);
    fx.prepare (44100.0, 512);
    // The 777 samples before left the gain part-way up its ramp. After preparing, sample 0 is back
    // at phase 0 and already has the full -6 dB.
    expectTones (fx.process (512), 0, 44100.0, 200, 20, constantGain (-6.0f));

    fx.processor.releaseResources(); // changes nothing
    expectTones (fx.process (512), 512, 44100.0, 200, 20, constantGain (-6.0f));
}

TEST_P (Generator, MidiIsDiscardedAndNeverStartsOrStopsTheTones)
{
    for (const bool playing : { true, false })
    {
        PreparedProcessor fx (48000.0, 512, kernel());
        fx.playHead.playing = playing;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        // Controller 7 is channel volume, here set to zero: a generator that obeyed MIDI would
        // fall silent.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 10);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 20);
        fx.processor.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());
        if (playing)
            expectTones (buffer, 0, 48000.0, 200, 20, constantGain (-24.0f));
        else
            EXPECT_TRUE (isSilent (buffer));
    }
}

TEST_P (Generator, BypassIsSilentPassesMidiAndKeepsThePhases)
{
    PreparedProcessor fx (48000.0, 512, kernel());
    expectTones (fx.process (300), 0, 48000.0, 200, 20, constantGain (-24.0f));

    juce::AudioBuffer<float> buffer (2, 300);
    buffer.clear();
    // A sample that is not zero shows that bypass clears the buffer instead of passing it on. The
    // MIDI event, unlike in normal processing, must survive.
    buffer.setSample (0, 5, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    fx.processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (isSilent (buffer));
    EXPECT_EQ (midi.getNumEvents(), 1);

    expectTones (fx.process (300), 300, 48000.0, 200, 20, constantGain (-24.0f));
}

TEST_P (Generator, BlocksLongerThanPreparedForKeepTheTonesExact)
{
    // Hosts may send more samples than they announced; the processor goes through them in stretches.
    PreparedProcessor fx (48000.0, 64, kernel());
    setValue (fx.processor, "levelDb", -6.0f);
    fx.prepare (48000.0, 64);
    long n = 0;
    // Against the 64 samples prepared for, 1000 leaves a remainder of 40, 64 fits exactly, 513
    // leaves a single sample and 4096 is 64 times as long.
    for (const int size : { 1000, 64, 513, 4096 })
    {
        const auto block = fx.process (size);
        expectTones (block, n, 48000.0, 200.0, 20.0, constantGain (-6.0f));
        n += size;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKernelThisCpuRuns, Generator, testing::ValuesIn (kernelsThatRunHere()), kernelTestName);
