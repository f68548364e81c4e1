// The audio device: ALSA through the framework's device layer (whose default device reaches PipeWire
// or PulseAudio through their ALSA plug-ins where they run), or JACK through libjack (Jack.h).
#pragma once

#include "core/Failure.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace play
{
// The output devices the driver offers, the default one first.
juce::StringArray listOutputDevices (const juce::String& driver);

// Opens the named device (empty: the driver's default) for two output channels at the rate and
// period asked for; the device may settle on others (JACK always plays at its server's). Fails with
// deviceUnavailable, saying why.
std::unique_ptr<juce::AudioIODevice> openOutputDevice (const juce::String& driver, const juce::String& name, int rate, int buffer);
} // namespace play
