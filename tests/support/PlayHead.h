#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// A transport the test controls: playing, stopped, or no position at all.
struct FakePlayHead final : juce::AudioPlayHead
{
    std::optional<bool> playing { true };

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! playing.has_value())
            return {};

        PositionInfo info;
        info.setIsPlaying (*playing);
        return info;
    }
};
