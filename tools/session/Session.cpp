#include "session/Session.h"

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
} // namespace

Session::Session (const Score& o, const StartingSettings& settings, int rateIn)
    : score (o), rate (rateIn), total (samples (o.seconds, rate)), from (juce::jmin (samples (o.from, rate), total)), layers (o, rate),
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
