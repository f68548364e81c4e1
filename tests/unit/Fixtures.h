#pragma once

#include "../../Source/PluginProcessor.h"
#include "../support/PlayHead.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

inline juce::RangedAudioParameter& parameter (ZelvoraAudioProcessor& p, const juce::String& id)
{
    auto* param = p.parameters.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *param;
}

// Sets a parameter in its own unit, as a host or a widget would.
inline void setValue (ZelvoraAudioProcessor& p, const juce::String& id, float realValue)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (realValue));
}

inline float valueOf (ZelvoraAudioProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

// The tone kernels this CPU runs, by their index among the compiled ones.
inline std::vector<int> kernelsThatRunHere()
{
    std::vector<int> indices;
    for (int i = 0; i < tone::numCompiledKernels(); ++i)
        if (tone::compiledKernel (i).runsHere)
            indices.push_back (i);
    return indices;
}

// A test name for a kernel: "AVX2+FMA" becomes "AVX2_FMA".
inline std::string kernelTestName (const testing::TestParamInfo<int>& info)
{
    std::string name = tone::compiledKernel (info.param).name;
    for (auto& c : name)
        if (! std::isalnum ((unsigned char) c))
            c = '_';
    return name;
}

// A processor prepared the way the VST3 client prepares it, with a transport that plays, on the
// kernel hosts get unless a test names another.
struct PreparedProcessor
{
    explicit PreparedProcessor (double rate = 48000.0, int blockSize = 512, const tone::CompiledKernel& kernel = tone::fastestKernel())
        : processor (kernel)
    {
        processor.setPlayHead (&playHead);
        prepare (rate, blockSize);
    }

    ~PreparedProcessor() { processor.setPlayHead (nullptr); }

    void prepare (double rate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    juce::AudioBuffer<float> process (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // Garbage in the buffer shows any sample the processor forgets to write.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.123f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    ZelvoraAudioProcessor processor;
    FakePlayHead playHead;
};
