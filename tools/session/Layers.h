// The layers of a session: the instrument and its further voices (more instances of the same
// plug-in), the noise bed and the music under the beats. Their parameters are found by ID alike
// (baseFreq, pad.baseFreq, noise.levelDb), so that --set, --at and --glide and the automation treat
// every layer as they treat the instrument.
#pragma once

#include "hosting/Host.h"
#include "audio/Looper.h"
#include "audio/Music.h"
#include "session/Noise.h"
#include "session/ToneLayer.h"

#include <memory>
#include <optional>
#include <vector>

namespace session
{
class Automation;
struct Score;

// The layers that are no plug-in, named as their parameters' prefix; no voice may take these names.
inline constexpr const char* noiseLayer = "noise";
inline constexpr const char* mixLayer = "mix";

// Voices beside the first instance of the plug-in.
inline constexpr int maxVoices = 16;

// Why a name cannot be a voice's, or empty for a good one: letters, digits, '-' and '_', and
// none of the layers' names.
juce::String voiceNameProblem (const juce::String&);

// A layer's level in dB, as a parameter of its own: the automation sends it values as it sends the
// plug-in's, and the audio thread reads them back.
class LayerLevel
{
public:
    LayerLevel (const juce::String& layer, const juce::String& what, float lowest, float highest, float byDefault);

    Parameter& parameter() { return wrapped; }
    const Parameter& parameter() const { return wrapped; }

    // The gain (10^(dB / 20)) the level was last given; neither allocates nor locks.
    double gain() const;

private:
    juce::AudioParameterFloat value;
    Parameter wrapped;
};

class Layers : public ParameterSet
{
public:
    // Loads the plug-in once per voice.
    Layers (const Score&, int rate);

    // The first instance first, then each --voice in the order given.
    std::vector<std::unique_ptr<OfflineHost>> voices;
    OfflineHost& first() const { return *voices.front(); }

    std::optional<NoiseColour> noise;
    LayerLevel noiseLevel;

    // The music under the beats, opened and checked before the first sample; none without --mix.
    std::unique_ptr<audio::Music> music;
    LayerLevel mixLevel;
    // A tone session's soundtrack as SBaGen plays one: a file tagged SBAGEN_LOOPER as the looper's
    // endless bed (then `music` only opened and checked it), and its ReplayGain, both only beside
    // tone voices, so that music under the instrument plays as it always has.
    std::unique_ptr<audio::Looper> looper;
    double musicGain = 1.0;
    // The largest sample the music's block reaches, its ReplayGain included.
    double musicPeak() const;

    // The tone voices of the score's timeline; none when it has none.
    std::unique_ptr<ToneLayer> tones;
    // Whether the tone layer plays the music (the timeline's mix follows it), rather than the music
    // layer at its own gain.
    bool tonesPlayMusic() const;
    // Tones and a soundtrack they do not follow fit together under full scale by this factor, lowered
    // together as the tone layer lowers a tone-set past full scale (1: they fit as they are).
    double toneGain = 1.0;

    // What the fits under full scale lowered, for the report: the tone-sets past it, and tones and
    // soundtrack together; empty when nothing was.
    juce::String fitNote() const;

    // Whether the first voice plays (playsInstrument): a tone session plays its own voices alone.
    bool instrumentPlays = true;

    Parameter* findParameter (const juce::String& id) override;
    Parameter& parameter (const juce::String& id, const Origin&) override;
    double sampleRate() const override { return first().sampleRate(); }

    // --set, on the voice or layer the ID names; a voice's preset as the plug-in's window picks it.
    void set (const Setting&);

    // Fails before the first sample unless the layers' largest possible peaks add up to no more than
    // full scale; the message names levels that would fit. Music whose gain the session never names
    // is first lowered, to the tenth of a dB, as far as it must to fit beside the other layers.
    void checkHeadroom (const Automation&);

private:
    static constexpr float mixLevelLowest = -80.0f;

    // A layer's largest peak over the session, and the level that sets it.
    struct Peak
    {
        const Parameter* level; // null for a plug-in that names no level (assumed at full scale), and the tones
        double gain;
        bool withTones = false; // lowered with the tones to fit
    };
    // Every layer's: the voices, the noise bed, the tones, and the music last.
    std::vector<Peak> peaks (const Automation&) const;

    OfflineHost* voiceNamed (const juce::String&) const;
    void fitMusic (const Automation&);
    void fitTones (const Automation&);

    bool mixLevelChosen = false; // --set, --at or --glide names the music's gain
    bool mixFollowsTones = false;
};
} // namespace session
