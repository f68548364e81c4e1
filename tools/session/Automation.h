// Points in time (--at, --glide) as lanes of values per parameter, applied between blocks.
#pragma once

#include "hosting/Host.h"
#include "session/Glide.h"

#include <optional>

namespace session
{
struct Point;

// The product's rule, as the plug-in's window applies it: picking a preset sets the beat it names.
// The beat of the same voice as `preset`, and the beat the choice names; none for a parameter that is
// no voice's preset, or a preset that names no beat.
struct PresetBeat
{
    Parameter* beat;
    double hz;
};
std::optional<PresetBeat> beatPickedBy (ParameterSet&, const Parameter& preset, double choice);

// --preset and --set preset=…: picks the voice's preset, and sets the beat it names.
void pickPreset (ParameterSet&, OfflineHost& voice, const juce::String& nameOrNumber, const Origin&);

class Automation
{
public:
    // Resolves every point against the session's parameters (every voice's and layer's), starting
    // from the values they hold now: an unknown parameter or a value outside its range fails as --set
    // would.
    Automation (ParameterSet&, const std::vector<Point>&, juce::int64 totalSamples);

    // Where the parameters are found: a lookup by ID, as for the points.
    ParameterSet& parameters() const { return host; }

    bool isEmpty() const { return lanes.empty(); }

    // Sets every automated parameter to its value at `sample`.
    void applyAt (juce::int64 sample);

    // The first point after `sample`, or the end of the render: a block must not run past it.
    juce::int64 nextPointAfter (juce::int64 sample) const;
    // The last point at or before `sample`, or the start.
    juce::int64 lastPointUpTo (juce::int64 sample) const;

    // Every point strictly inside the render, in order, once each.
    std::vector<juce::int64> pointSamples() const;

    // The value a parameter should hold at `sample`; NaN for a parameter the plug-in does not have.
    double planned (const juce::String& id, juce::int64 sample) const;
    double planned (const Parameter*, juce::int64 sample) const;
    // Whether the points move the parameter at all.
    bool automates (const Parameter* p) const { return laneOf (p) != nullptr; }
    // The largest value a parameter takes over the session: a glide never passes its ends.
    double largest (const Parameter&) const;

    // The automated parameters, and each one's value at `sample`, for a caller that sends the values
    // itself.
    int numLanes() const { return (int) lanes.size(); }
    Parameter& laneParameter (int lane) const { return *lanes[(size_t) lane].parameter; }
    double laneValueAt (int lane, juce::int64 sample) const { return lanes[(size_t) lane].valueAt (sample); }

    // Hands each lane's value in the plug-in's own terms (0 to 1) to the plug-in, passing over the
    // NaNs of lanes that stay as they were; neither allocates nor locks, so an audio thread may.
    void send (const float* laneValues) const;

private:
    struct Node
    {
        juce::int64 sample;
        double value;
        bool glide;
        GlideShape shape;
        Origin origin;
    };

    struct Lane
    {
        Parameter* parameter;
        double start;
        std::vector<Node> nodes;
        double valueAt (juce::int64 sample) const;
    };

    const Lane* laneOf (const Parameter*) const;

    ParameterSet& host;
    const juce::int64 total;
    std::vector<Lane> lanes;
    std::vector<juce::int64> points;
};
} // namespace session
