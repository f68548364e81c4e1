// What the instrument is, stated once: its parameters, its presets and the bands of the beat. The
// processor, the window, both commands, the status line, the picture of a session and the preset
// writers all read them here. Hosts, saved states and preset files hold these IDs, names and values:
// none of them may change.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace instrument
{
// Hosts derive a parameter's number from its ID and this version.
inline constexpr int parameterVersion = 1;

struct NumberParameter
{
    const char* id;
    const char* name; // as hosts show it, with its unit
    const char* label; // as the window labels its slider
    const char* unit;
    float min, max, step, skew, defaultValue;
};

inline constexpr NumberParameter tone { "baseFreq", "Tone (Hz)", "Tone", "Hz", 100.0f, 500.0f, 1.0f, 0.6f, 200.0f };
inline constexpr NumberParameter beat { "binauralFreq", "Binaural (Hz)", "Binaural", "Hz", 0.5f, 40.0f, 0.1f, 1.0f, 20.0f };
inline constexpr NumberParameter level { "levelDb", "Level (dB)", "Level", "dB", -60.0f, 0.0f, 0.1f, 1.0f, -24.0f };

// In the order hosts list them, after the preset choice.
inline constexpr std::array<const NumberParameter*, 3> numberParameters { &tone, &beat, &level };

struct Preset
{
    const char* name;
    float binauralHz; // the beat that picking it sets
};

inline constexpr const char* presetId = "preset";
inline constexpr const char* presetName = "Preset";
inline constexpr int defaultPreset = 0;
inline constexpr std::array<Preset, 3> presets { {
    { "Focus (Beta 20 Hz)", 20.0f },
    { "Relaxation (Alpha 10 Hz)", 10.0f },
    { "Meditation (Theta 6 Hz)", 6.0f },
} };

// The preset of that exact name, or none.
constexpr const Preset* presetNamed (std::string_view name)
{
    for (const auto& preset : presets)
        if (name == preset.name)
            return &preset;
    return nullptr;
}

// The beat that picking the preset of that exact name sets, as the window sets it; 0 for none.
constexpr float beatOfPreset (std::string_view name)
{
    const auto* preset = presetNamed (name);
    return preset != nullptr ? preset->binauralHz : 0.0f;
}

// Each band reaches from its lower edge up to the next band's.
struct Band
{
    float fromHz;
    const char* name;
};

inline constexpr std::array<Band, 5> bands { {
    { 0.0f, "Delta - deep sleep" },
    { 4.0f, "Theta - meditation" },
    { 8.0f, "Alpha - calm" },
    { 13.0f, "Beta - focus" },
    { 30.0f, "Gamma" },
} };

// The band of a beat, compared as the parameter holds it: as a float. A beat below none of the upper
// edges (a NaN too) falls in the top band, as the window has always shown it.
constexpr std::size_t bandIndexOf (float beatHz)
{
    for (std::size_t i = 0; i + 1 < bands.size(); ++i)
        if (beatHz < bands[i + 1].fromHz)
            return i;
    return bands.size() - 1;
}

constexpr const char* bandNameOf (double beatHz) { return bands[bandIndexOf ((float) beatHz)].name; }
} // namespace instrument
