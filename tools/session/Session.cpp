#include "session/Session.h"

#include "core/Numbers.h"

#include <cmath>

namespace session
{
namespace
{
// The automation starts from the values the starting settings leave.
Layers& withStartingSettings (Layers& layers, const Score& o, const StartingSettings& settings)
{
    applyStartingSettings (layers, o, settings);
    return layers;
}

juce::int64 samples (double seconds, int rate) { return (juce::int64) std::llround (seconds * rate); }

// Samples from a length in seconds; a session must hold at least one.
juce::int64 samplesToPlay (const Score& o, int rate)
{
    const auto total = samples (o.seconds, rate);
    if (total < 1)
        fail (badTiming, "--seconds " + juce::String (o.seconds) + " is shorter than one sample at " + juce::String (rate) + " Hz");
    if (o.from > 0.0 && samples (o.from, rate) >= total)
        fail (badTiming, "--from " + formatTime (o.from) + " leaves not one sample to play at " + juce::String (rate) + " Hz");
    return total;
}
} // namespace

Session::Session (const Score& o, const StartingSettings& settings, int rateIn)
    : score (o), rate (rateIn), total (samplesToPlay (o, rate)), from (juce::jmin (samples (o.from, rate), total)), layers (o, rate),
      host (layers.first()), automation (withStartingSettings (layers, o, settings), o.points, total), fades {
          samples (o.fadeIn, rate), samples (o.fadeOut, rate), total, from, from > 0 ? samples (resumeFadeSeconds, rate) : 0
      }
{
    layers.checkHeadroom (automation);
    // The automation's values where it starts reach every voice before its first sample, and a saved
    // state or preset records them.
    for (auto& voice : layers.voices)
    {
        automation.applyAt (from);
        voice->deliverChanges();
    }
}
} // namespace session
