// Every thread a host drives the plug-in from, at once: the audio thread processing, another thread
// automating all four parameters, and the message thread saving and restoring state and opening and
// closing the window. Built with ThreadSanitizer it reports any data race; in any build it must end
// with every parameter in range and the state still saving.
#include "../../Source/PluginEditor.h"
#include "../unit/Fixtures.h"
#include "../support/MessageLoop.h"

#include <chrono>
#include <cstdlib>
#include <thread>

TEST (ThreadStress, AudioAutomationStateAndWindowTogether)
{
    const auto seconds = std::getenv ("ZELVORA_STRESS_SECONDS") != nullptr ? std::atof (std::getenv ("ZELVORA_STRESS_SECONDS")) : 5.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    const auto running = [&] { return std::chrono::steady_clock::now() < end; };

    PreparedProcessor fx (48000.0, 256);
    auto& p = fx.processor;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, changes { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; ! stop; ++i)
        {
            if (i % 64 == 0)
                fx.playHead.playing = ! (i % 128 == 0); // the transport stops and starts again
            p.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread automation ([&] {
        juce::Random random (42);
        while (! stop)
        {
            auto* param = p.getParameters()[random.nextInt (4)];
            param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            param->endChangeGesture();
            ++changes;
        }
    });

    long rounds = 0;
    juce::MemoryBlock saved;
    while (running())
    {
        p.getStateInformation (saved);
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorAndMakeActive());
            for (int i = 0; i < 5; ++i)
                deliverPendingMessages();
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            p.editorBeingDeleted (editor.get());
        }
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        ++rounds;
    }

    stop = true;
    audio.join();
    automation.join();
    deliverPendingMessages();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (changes.load(), 0);
    EXPECT_GT (rounds, 0);
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto value = valueOf (p, ranged->paramID);
        EXPECT_GE (value, ranged->getNormalisableRange().start);
        EXPECT_LE (value, ranged->getNormalisableRange().end);
    }
    p.getStateInformation (saved);
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);
    std::cout << blocks << " blocks, " << changes << " parameter changes, " << rounds << " save/restore/window rounds\n";
}
