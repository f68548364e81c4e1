// JACK through libjack itself rather than the framework's device layer, which leaves the callback
// out while it counts the ports' connections and counts them again only on its message loop: under
// PipeWire's JACK, whose links appear a moment after jack_connect returns, that judged a connected
// device to have no output, or stopped calling it. Here the callback runs on every cycle, and
// opening waits until the connections exist. libjack is loaded when asked for, so the player runs
// where it is missing.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <optional>

namespace play
{
// The JACK clients that take audio in, in the server's order: the devices --device names; none
// where no server runs or libjack cannot be loaded.
std::optional<juce::StringArray> jackOutputNames();

// A client of its own whose two output ports open() connects to the first two audio inputs of
// client `destination`; null where no server runs.
std::unique_ptr<juce::AudioIODevice> openJackOutput (const juce::String& destination);
} // namespace play
