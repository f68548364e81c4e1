// What the plug-in costs, against the least that the same work could cost:
//   processBlock   against a floor loop doing only the two double sines, the float conversion and the
//                  gain per sample;
//   an instance    against an empty processor of the same bus layout;
//   the window     against an empty editor of the same size.
#include "../Source/PluginEditor.h"
#include "../tests/support/PlayHead.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <string>

namespace
{
struct EmptyProcessor final : juce::AudioProcessor
{
    EmptyProcessor() : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}
    const juce::String getName() const override { return "Empty"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct EmptyEditor final : juce::AudioProcessorEditor
{
    explicit EmptyEditor (juce::AudioProcessor& p) : AudioProcessorEditor (p) { setSize (540, 330); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// A host has timers of its own running, so JUCE's timer thread is already up when a plug-in starts
// one; without this, each instance would also pay for starting and joining that thread.
struct HostTimer final : juce::Timer
{
    HostTimer() { startTimer (1000); }
    ~HostTimer() override { stopTimer(); }
    void timerCallback() override {}
};

void processBlockOn (benchmark::State& state, const tone::CompiledKernel& kernel)
{
    const auto blockSize = (int) state.range (0);
    ZelvoraAudioProcessor processor (kernel);
    FakePlayHead transport;
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (1)[blockSize - 1]);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (kernel.name);
    processor.setPlayHead (nullptr);
}

// As hosts get it: the fastest kernel this CPU runs.
void processBlock (benchmark::State& state) { processBlockOn (state, tone::fastestKernel()); }

// The least a sample of the tone pair can cost: two double sines, two float conversions, the gain,
// and the phase steps that keep the sines going.
void floorLoop (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    double phaseLeft = 0.0, phaseRight = 0.0;
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double incLeft = twoPi * 200.0 / 48000.0;
    const double incRight = twoPi * 220.0 / 48000.0;
    const float gain = 0.063f;

    for (auto _ : state)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = static_cast<float> (std::sin (phaseLeft)) * gain;
            right[i] = static_cast<float> (std::sin (phaseRight)) * gain;
            phaseLeft += incLeft;
            phaseRight += incRight;
            // Without the wrap the phases grow without bound and the sines slow down with them.
            if (phaseLeft >= twoPi)
                phaseLeft -= twoPi;
            if (phaseRight >= twoPi)
                phaseRight -= twoPi;
        }
        benchmark::DoNotOptimize (right[blockSize - 1]);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

template <typename Processor>
void instanceLifecycle (benchmark::State& state)
{
    for (auto _ : state)
    {
        Processor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        benchmark::DoNotOptimize (&processor);
    }
}

// Heap in use rather than resident pages: freed memory from earlier benchmarks would hide small
// instances inside pages that are already resident.
long heapBytesInUse() { return (long) mallinfo2().uordblks; }

template <typename Processor>
void memoryPerInstance (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Processor>> instances;
        instances.emplace_back (std::make_unique<Processor>()); // warms up what all instances share
        const auto before = heapBytesInUse();
        for (int i = 0; i < 100; ++i)
        {
            instances.emplace_back (std::make_unique<Processor>());
            instances.back()->prepareToPlay (48000.0, 512);
        }
        state.counters["bytes_per_instance"] = (double) (heapBytesInUse() - before) / 100.0;
    }
}

template <typename Editor>
void editorOpenAndPaint (benchmark::State& state)
{
    ZelvoraAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, 540, 330, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        Editor editor (processor);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (270, 165));
    }
}
// A repaint of a window already open, as when it is uncovered.
void editorRepaint (benchmark::State& state)
{
    ZelvoraAudioProcessor processor;
    juce::Image image (juce::Image::ARGB, 540, 330, true, juce::SoftwareImageType());
    ZelvoraAudioProcessorEditor editor (processor);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (270, 165));
    }
}
} // namespace

BENCHMARK (processBlock)->Arg (32)->Arg (128)->Arg (512)->Arg (4096);
BENCHMARK (floorLoop)->Arg (32)->Arg (128)->Arg (512)->Arg (4096);
BENCHMARK (instanceLifecycle<ZelvoraAudioProcessor>)->Name ("instance/zelvora");
BENCHMARK (instanceLifecycle<EmptyProcessor>)->Name ("instance/empty");
BENCHMARK (memoryPerInstance<ZelvoraAudioProcessor>)->Name ("memory/zelvora")->Iterations (1);
BENCHMARK (memoryPerInstance<EmptyProcessor>)->Name ("memory/empty")->Iterations (1);
BENCHMARK (editorOpenAndPaint<ZelvoraAudioProcessorEditor>)->Name ("editor/zelvora");
BENCHMARK (editorOpenAndPaint<EmptyEditor>)->Name ("editor/empty");
BENCHMARK (editorRepaint)->Name ("editor/repaint");

int main (int argc, char** argv)
{
    // The framework lives for exactly the benchmarks' run, and is gone before static destruction.
    juce::ScopedJuceInitialiser_GUI juce;
    HostTimer timer;
    // processBlock on each kernel this CPU runs, named by its index among the compiled ones.
    for (int i = 0; i < tone::numCompiledKernels(); ++i)
        if (tone::compiledKernel (i).runsHere)
            benchmark::RegisterBenchmark (("processBlock/kernel" + std::to_string (i)).c_str(), [i] (benchmark::State& state) {
                processBlockOn (state, tone::compiledKernel (i));
            })->Arg (512);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
