/*
 * Turns timed points into one lane of sample-ordered nodes per parameter, and answers what value a
 * parameter has at a given sample. The constructor does the resolving and checking: it adds the
 * given points, then the beats that presets name, then checks exponential glides and gathers the
 * block boundaries. After that the lanes stay fixed, and applyAt(), planned() and laneValueAt()
 * all read them through Lane::valueAt(), so what is applied and what is planned agree. A parameter
 * without a lane keeps the value it holds.
 */
#include "session/Automation.h"

#include "session/Score.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace session
{
std::optional<PresetBeat> beatPickedBy (ParameterSet& parameters, const Parameter& preset, double choice)
{
    // Each voice's preset names the beat of the same voice.
    if (! preset.id.endsWith (instrument::presetId))
        return std::nullopt;
    const auto voice = preset.id.dropLastCharacters ((int) std::strlen (instrument::presetId));
    // An ID that merely ends like a preset's is not enough: the lookup must lead back to this very
    // parameter.
    if (parameters.findParameter (voice + instrument::presetId) != &preset)
        return std::nullopt;
    auto* beat = parameters.findParameter (voice + instrument::beat.id);
    const auto hz = (double) instrument::beatOfPreset (preset.describe (choice).toStdString());
    if (beat == nullptr || ! (hz > 0.0))
        return std::nullopt;
    return PresetBeat { beat, hz };
}

void pickPreset (ParameterSet& parameters, OfflineHost& voice, const juce::String& nameOrNumber, const Origin& origin)
{
    // The voice picks first and returns the choice, from which the beat is then looked up.
    const auto choice = voice.pickPreset (nameOrNumber, origin);
    // Outside its window the plug-in leaves the beat alone.
    if (const auto picked = beatPickedBy (parameters, *voice.findParameter (voice.idOf (instrument::presetId)), choice))
        picked->beat->set (picked->beat->resolve (juce::String (picked->hz), origin));
}

Automation::Automation (ParameterSet& hostIn, const std::vector<Point>& given, juce::int64 totalSamples)
    : host (hostIn), total (totalSamples)
{
    // Rounds to the nearest sample and caps at the end: 0.5 s at 48000 Hz is sample 24000, or the
    // total if that is smaller.
    const auto toSample = [&] (double seconds) { return juce::jmin (total, (juce::int64) std::llround (seconds * host.sampleRate())); };

    const auto laneFor = [this] (Parameter& p) -> Lane& {
        for (auto& lane : lanes)
            if (lane.parameter == &p)
                return lane;
        // A new lane starts from the value held now, which applies until its first node. The
        // returned reference lasts only until another lane is added, as that may move them all;
        // callers use it at once.
        lanes.push_back ({ &p, p.current(), {} });
        return lanes.back();
    };

    // Points were checked for order by their times; two may still share a sample at a low rate.
    const auto add = [] (Lane& lane, Node node, bool replaces) {
        // Finds the first node not earlier than the new one, so inserting there keeps the lane
        // sorted, as the search in valueAt() requires.
        auto at = std::find_if (lane.nodes.begin(), lane.nodes.end(), [&] (const Node& n) { return n.sample >= node.sample; });
        if (at != lane.nodes.end() && at->sample == node.sample)
        {
            // Of two given points on one sample the later in the list wins; a beat named by a
            // preset gives way to the node already there.
            if (replaces)
                *at = node;
            return;
        }
        lane.nodes.insert (at, node);
    };

    std::vector<std::tuple<Parameter*, juce::int64, double>> presetBeats;

    for (const auto& point : given)
    {
        auto& p = host.parameter (point.id, point.origin);
        if (point.glide && ! p.numeric)
            fail (usageError, point.origin + point.id + " cannot glide: it has no values in between; use at");

        const auto value = p.resolve (point.value, point.origin);
        const auto sample = toSample (point.seconds);
        add (laneFor (p), { sample, value, point.glide, point.shape, point.origin }, true);

        if (const auto picked = beatPickedBy (host, p, value))
            presetBeats.emplace_back (picked->beat, sample, picked->hz);
    }

    // An explicit point of the beat at the same moment wins over the one a preset names.
    for (const auto& [beat, sample, hz] : presetBeats)
        add (laneFor (*beat), { sample, hz, false, GlideShape::straight, {} }, false);

    // Only now is every glide's start known: the value before it may come from a preset's point.
    for (const auto& lane : lanes)
        for (size_t i = 0; i < lane.nodes.size(); ++i)
        {
            // A glide starts from the node before it, or from the lane's starting value if it is
            // the first.
            const auto& node = lane.nodes[i];
            const auto from = i == 0 ? lane.start : lane.nodes[i - 1].value;
            if (node.glide && node.shape == GlideShape::exponential && ! canGlideExponentially (from, node.value))
                fail (usageError,
                      node.origin + lane.parameter->id + " cannot glide exponentially from " + lane.parameter->describe (from) + " to "
                          + lane.parameter->describe (node.value)
                          + ": a constant ratio needs both ends above 0 or both below; use straight@ or s-curve@");
        }

    for (const auto& lane : lanes)
        for (const auto& node : lane.nodes)
            if (node.sample > 0 && node.sample < total)
                points.push_back (node.sample);
    // Lanes often share a sample, and unique() drops only neighbouring duplicates, so the sort
    // must come first.
    std::sort (points.begin(), points.end());
    points.erase (std::unique (points.begin(), points.end()), points.end());
}

double Automation::Lane::valueAt (juce::int64 sample) const
{
    // Finds the first node strictly after the sample, so a node's value already holds on its own
    // sample: with a start of 10 and a step to 20 at sample 100, sample 99 gives 10 and sample 100
    // gives 20.
    const auto next = std::upper_bound (nodes.begin(), nodes.end(), sample, [] (juce::int64 s, const Node& n) { return s < n.sample; });
    const auto fromValue = next == nodes.begin() ? start : std::prev (next)->value;
    const auto fromSample = next == nodes.begin() ? (juce::int64) 0 : std::prev (next)->sample;

    // Past the last node its value holds; before a step the previous value holds right up to it.
    if (next == nodes.end() || ! next->glide)
        return fromValue;

    // For nodes at 1000 and 3000, sample 1500 gives 500 / 2000 = 0.25. The divisor is above 0,
    // because the next node lies after the sample and the previous one does not.
    const auto progress = (double) (sample - fromSample) / (double) (next->sample - fromSample);
    return glideValue (next->shape, fromValue, next->value, progress);
}

void Automation::applyAt (juce::int64 sample)
{
    for (auto& lane : lanes)
        lane.parameter->set (lane.valueAt (sample));
}

juce::int64 Automation::nextPointAfter (juce::int64 sample) const
{
    // A point exactly at the sample is passed over, so a caller moving from point to point always
    // advances.
    const auto next = std::upper_bound (points.begin(), points.end(), sample);
    return next == points.end() ? total : *next;
}

juce::int64 Automation::lastPointUpTo (juce::int64 sample) const
{
    // Here a point exactly at the sample counts: with points at 100 and 300, sample 300 gives 300,
    // sample 299 gives 100 and sample 99 gives 0.
    const auto next = std::upper_bound (points.begin(), points.end(), sample);
    return next == points.begin() ? 0 : *std::prev (next);
}

// The array needs one entry per lane, in the order of laneParameter().
void Automation::send (const float* values) const
{
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        if (! std::isnan (values[lane]))
            lanes[lane].parameter->underlying().setValue (values[lane]);
}

// Looks at the starting value and the nodes only. If the parameter holds 20 and its sole point
// steps to 5 at sample 0, the result is 5, as the 20 is never in force.
double Automation::largest (const Parameter& p) const
{
    const auto* lane = laneOf (&p);
    if (lane == nullptr)
        return p.current();
    // A point at the very start replaces the value the lane starts from.
    auto most = lane->nodes.empty() || lane->nodes.front().sample > 0 ? lane->start : lane->nodes.front().value;
    for (const auto& node : lane->nodes)
        most = juce::jmax (most, node.value);
    return most;
}

std::vector<juce::int64> Automation::pointSamples() const { return points; }

// Compares addresses, so the pointer must come from the same parameter set. A null result means
// that no point moves the parameter.
const Automation::Lane* Automation::laneOf (const Parameter* p) const
{
    for (const auto& lane : lanes)
        if (lane.parameter == p)
            return &lane;
    return nullptr;
}

double Automation::planned (const juce::String& id, juce::int64 sample) const { return planned (host.findParameter (id), sample); }

double Automation::planned (const Parameter* p, juce::int64 sample) const
{
    if (p == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    if (const auto* lane = laneOf (p))
        return lane->valueAt (sample);
    // Without a lane the value held at the time of the call stands for every sample.
    return p->current();
}
} // namespace session
