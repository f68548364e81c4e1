#include "Performance.h"

#include <cmath>

namespace session
{
Performance::Performance (Session& s, bool loop)
    : session (s), engine (s.host, s.automation, s.total, loop, s.from), values ((size_t) engine.numLanes())
{
    session.host.prepareToPlay();
}

Performance::~Performance()
{
    // The engine sent the values past the parameters' own record of them.
    for (int lane = 0; lane < session.automation.numLanes(); ++lane)
        session.automation.laneParameter (lane).forget();
}

bool Performance::next (PlannedBlock& b, juce::AudioBuffer<float>& out)
{
    if (! engine.next (b, values.data()))
        return false;

    session.automation.send (values.data());
    session.host.playBlock (out, b.numSamples, b.position);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = out.getReadPointer (channel);
        if (allFinite (samples, b.numSamples))
            continue;
        for (int i = 0; i < b.numSamples; ++i)
            if (! std::isfinite (samples[i]))
                fail (renderFailed,
                      session.host.name() + " played a sample that is no finite number at "
                          + formatTime ((double) (b.position + i) / session.rate) + " (" + (channel == 0 ? "left" : "right") + ")");
    }

    session.fades.apply (out, b.numSamples, b.position);
    if (b.pass == 0)
        session.fades.applyResume (out, b.numSamples, b.position);
    return true;
}
} // namespace session
