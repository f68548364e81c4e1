// Sound for the window, as zelvora-play makes it: the same ring and callback, played ahead on a
// thread of its own; the window's thread only asks and looks. A run plays from one point until it
// is stopped, ends or loses its device; pausing, seeking and resuming start a new run where the
// last one stopped, as --from does.
#pragma once

#include "player/SessionSource.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace player
{
class Playback final : private juce::AsyncUpdater
{
public:
    Playback();
    ~Playback() override;

    // Opens the device for the next run; the message why not, or empty. Its rate is the one the run
    // must be prepared at. Each run closes it when it ends.
    juce::String openDevice (const juce::String& driver, const juce::String& name, int rate, int buffer);
    void closeDevice();
    bool hasDevice() const { return device != nullptr; }
    int deviceRate() const;
    juce::String deviceName() const;

    // Plays the prepared run; the device must be open and idle.
    void start (std::unique_ptr<PreparedRun>);
    // Fades out over the stop fade; the run ends soon after.
    void stop();
    // Plays on to the end of the pass that plays, instead of looping on.
    void endAfterThisPass();

    bool running() const { return run != nullptr; }
    bool stopping() const;
    // Where the run stands (seconds into the session), or where it stopped.
    double position() const;

    // Volume in dB, applied in the callback with a short glide; never above 0 dB, so the layers
    // that the session keeps below full scale stay there.
    void setVolume (double dB);

    // Called on the window's thread when a run has ended: ok at the session's end, interrupted after
    // stop(), deviceLost with a message; and where it stopped.
    std::function<void (session::Exit, const juce::String& message, double stoppedAt)> onEnded;

private:
    class Gain;
    class Run;

    void handleAsyncUpdate() override;

    std::unique_ptr<juce::AudioIODevice> device;
    juce::String openDriver, openName;
    std::atomic<float> volume { 1.0f };
    std::unique_ptr<Run> run;
};
} // namespace player
