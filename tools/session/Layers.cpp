#include "session/Layers.h"

#include "core/Numbers.h"
#include "session/Automation.h"
#include "session/Score.h"

#include <algorithm>
#include <cmath>

namespace session
{
namespace
{
double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

// A level rounded down to a tenth of a dB, so that it fits where the exact one just does.
double tenthBelow (double decibels) { return std::floor (decibels * 10.0 + 1.0e-6) / 10.0; }

// A level to one decimal, as a user writes it.
juce::String decibels (double value)
{
    const auto text = juce::String (value, 1);
    return text == "-0.0" ? juce::String ("0.0") : text;
}
} // namespace

juce::String voiceNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "a voice needs a name";
    if (! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"))
        return "a voice's name takes letters, digits, - and _ only, not " + name;
    for (const auto* layer : { noiseLayer, mixLayer })
        if (name.equalsIgnoreCase (layer))
            return name + " names a layer of its own; call the voice something else";
    return {};
}

bool hasLayers (const Score& o) { return ! o.voices.isEmpty() || o.noise.has_value() || o.mix != juce::File() || ! o.tones.empty(); }

bool playsInstrument (const Score& o)
{
    if (o.tones.empty() || o.preset.isNotEmpty() || o.loadState != juce::File() || o.loadPreset != juce::File())
        return true;
    // An ID the instrument's own: one no layer or further voice owns.
    const auto instruments = [&] (const juce::String& id) {
        const auto layer = id.upToFirstOccurrenceOf (".", false, false);
        return ! id.containsChar ('.') || (layer != noiseLayer && layer != mixLayer && ! o.voices.contains (layer));
    };
    return std::any_of (o.settings.begin(), o.settings.end(), [&] (const Setting& s) { return instruments (s.id); })
        || std::any_of (o.points.begin(), o.points.end(), [&] (const Point& p) { return instruments (p.id); });
}

//==================================================================================================
LayerLevel::LayerLevel (const juce::String& layer, const juce::String& what, float lowest, float highest, float byDefault)
    : value (juce::ParameterID { layer + "." + instrument::level.id, 1 }, what + " (dB)", juce::NormalisableRange<float> (lowest, highest),
             byDefault, juce::AudioParameterFloatAttributes().withLabel ("dB")),
      wrapped (value, layer + "." + instrument::level.id)
{}

double LayerLevel::gain() const { return gainOf ((double) value.get()); }

//==================================================================================================
Layers::Layers (const Score& o, int rate)
    : noiseLevel (noiseLayer, "Noise level", -80.0f, 0.0f, -30.0f), mixLevel (mixLayer, "Music gain", mixLevelLowest, 6.0f, 0.0f)
{
    // A music file that cannot be played fails before the plug-in is loaded. Both commands read it
    // as the blocks are played, off the audio thread (the player plays ahead into a ring), so the
    // player gets the render's samples, bit for bit, and never a gap where decoding fell behind.
    if (o.mix != juce::File())
    {
        try
        {
            music = std::make_unique<audio::Music> (o.mix, rate);
            if (! o.tones.empty())
            {
                const auto tags = audio::readSoundtrackTags (o.mix);
                musicGain = audio::replayGain (tags);
                if (tags.looper)
                {
                    juce::String problem;
                    const auto settings = audio::parseLoopTag (*tags.looper, o.mixGroup, problem);
                    if (! settings)
                        fail (musicFileError, o.mix.getFullPathName() + ": its SBAGEN_LOOPER tag cannot be played: " + problem);
                    auto bed = audio::decodeForLooper (o.mix, rate);
                    looper = std::make_unique<audio::Looper> (std::move (bed.left), std::move (bed.right), (double) rate, *settings);
                }
            }
        }
        catch (const Failure& f)
        {
            // A soundtrack an .sbg names is part of that stranger's file: refused with its line.
            if (o.mixOrigin.isEmpty() || f.code != musicFileError)
                throw;
            fail (sbgFileError, o.mixOrigin + f.message);
        }
    }
    if (! o.tones.empty())
        tones = std::make_unique<ToneLayer> (o.tones, (double) rate);
    mixFollowsTones = tones != nullptr && o.tones.mixFollowsTimeline;
    instrumentPlays = playsInstrument (o);
    const auto& mixId = mixLevel.parameter().id;
    mixLevelChosen = std::any_of (o.settings.begin(), o.settings.end(), [&] (const Setting& s) { return s.id == mixId; })
        || std::any_of (o.points.begin(), o.points.end(), [&] (const Point& p) { return p.id == mixId; });
    voices.push_back (std::make_unique<OfflineHost> (o.plugin, rate, o.block));
    for (const auto& name : o.voices)
        voices.push_back (std::make_unique<OfflineHost> (o.plugin, rate, o.block, name));
    noise = o.noise;
}

OfflineHost* Layers::voiceNamed (const juce::String& name) const
{
    for (size_t i = 1; i < voices.size(); ++i)
        if (voices[i]->idOf ({}) == name + ".")
            return voices[i].get();
    return nullptr;
}

Parameter* Layers::findParameter (const juce::String& id)
{
    if (! id.containsChar ('.'))
        return first().findParameter (id);
    const auto layer = id.upToFirstOccurrenceOf (".", false, false);
    if (layer == noiseLayer)
        return noise && id == noiseLevel.parameter().id ? &noiseLevel.parameter() : nullptr;
    if (layer == mixLayer)
        return music != nullptr && id == mixLevel.parameter().id ? &mixLevel.parameter() : nullptr;
    if (auto* voice = voiceNamed (layer))
        return voice->findParameter (id);
    return first().findParameter (id);
}

Parameter& Layers::parameter (const juce::String& id, const Origin& origin)
{
    if (auto* p = findParameter (id))
        return *p;
    const auto layer = id.upToFirstOccurrenceOf (".", false, false);
    if (layer == noiseLayer)
        fail (unknownParameter,
              origin
                  + (noise ? "the noise bed has no parameter " + id + "; its level is " + noiseLevel.parameter().id
                           : id + " needs a noise bed (--noise white, pink or brown)"));
    if (layer == mixLayer)
        fail (unknownParameter,
              origin
                  + (music != nullptr ? "the music has no parameter " + id + "; its gain is " + mixLevel.parameter().id
                                      : id + " needs music under the beats (--mix FILE)"));
    if (auto* voice = voiceNamed (layer))
        return voice->parameter (id, origin);
    if (id.containsChar ('.'))
        fail (unknownParameter, origin + "no voice " + layer + " (--voice " + layer + ") for " + id);
    return first().parameter (id, origin);
}

void Layers::set (const Setting& setting)
{
    auto& p = parameter (setting.id, setting.origin);
    for (auto& voice : voices)
        if (voice->findParameter (setting.id) == &p)
        {
            if (&p == voice->findParameter (voice->idOf (instrument::presetId)))
                return pickPreset (*this, *voice, setting.value, setting.origin);
            return voice->set (setting);
        }
    p.set (p.resolve (setting.value, setting.origin));
}

double Layers::musicPeak() const
{
    if (looper != nullptr)
        return looper->peak() * musicGain;
    return music != nullptr ? (double) music->peak() * musicGain : 0.0;
}

bool Layers::tonesPlayMusic() const { return mixFollowsTones && music != nullptr; }

std::vector<Layers::Peak> Layers::peaks (const Automation& automation) const
{
    std::vector<Peak> all;
    for (const auto& voice : voices)
    {
        if (voice == voices.front() && ! instrumentPlays)
            continue;
        // A voice's peak is its level, whatever its speakers: monaural halves each of its two tones.
        const auto* level = voice->findParameter (voice->idOf (instrument::level.id));
        all.push_back ({ level, level != nullptr ? gainOf (automation.largest (*level)) : 1.0 });
    }
    if (noise)
        all.push_back ({ &noiseLevel.parameter(), gainOf (automation.largest (noiseLevel.parameter())) * maxNoiseCrest });
    const auto musicGainAtMost = music != nullptr ? gainOf (automation.largest (mixLevel.parameter())) : 0.0;
    if (tones != nullptr)
        // The soundtrack the timeline follows is the tone layer's, at the mix voices' amplitudes.
        all.push_back ({ nullptr, toneGain * tones->largestPeak (tonesPlayMusic() ? musicPeak() * musicGainAtMost : 0.0), true });
    if (music != nullptr && ! tonesPlayMusic())
        all.push_back ({ &mixLevel.parameter(), musicGainAtMost * musicPeak(), tones != nullptr && ! mixLevelChosen });
    return all;
}

void Layers::fitTones (const Automation& automation)
{
    // A tone session plays as its author heard it, under full scale: its tones and the soundtrack they
    // do not follow (SBaGen's at full gain) lowered together, as far as they must to fit beside the
    // layers the command line adds. Levels the user chose are held to the rule as they are.
    if (tones == nullptr)
        return;
    toneGain = 1.0;
    auto others = 0.0, group = 0.0;
    for (const auto& peak : peaks (automation))
        (peak.withTones ? group : others) += peak.gain;
    if (group <= 0.0 || others >= 1.0 || others + group <= 1.0 + 1.0e-9)
        return;
    // A thousandth of a dB to spare, for the music's level that a float holds.
    const auto fits = tenthBelow (20.0 * std::log10 ((1.0 - others) / group) - 0.001);
    toneGain = gainOf (fits);
    if (music != nullptr && ! tonesPlayMusic() && ! mixLevelChosen)
        mixLevel.parameter().set (juce::jmax (fits, (double) mixLevelLowest));
}

juce::String Layers::fitNote() const
{
    juce::StringArray notes;
    if (tones != nullptr && tones->fitGain() < 1.0)
        notes.add ("tone-sets past full scale lowered to fit, by up to " + decibels (-20.0 * std::log10 (tones->fitGain())) + " dB (at "
                   + formatTime (tones->fitTime()) + ")");
    if (toneGain < 1.0)
        notes.add ("tones" + juce::String (music != nullptr && ! tonesPlayMusic() && ! mixLevelChosen ? " and soundtrack" : "")
                   + " lowered by " + decibels (-20.0 * std::log10 (toneGain)) + " dB to fit beside the other layers");
    return notes.joinIntoString ("; ");
}

void Layers::fitMusic (const Automation& automation)
{
    // Music left at its default plays at 0 dB, or as loud as it fits beside the other layers, so that a
    // song under the beats plays as it is given; a level the user chose is held to the rule as it is.
    if (music == nullptr || mixLevelChosen || music->peak() <= 0.0f)
        return;
    const auto all = peaks (automation);
    auto others = 0.0;
    for (size_t i = 0; i + 1 < all.size(); ++i)
        others += all[i].gain;
    if (others >= 1.0)
        return;
    auto& level = mixLevel.parameter();
    const auto fits = tenthBelow (20.0 * std::log10 ((1.0 - others) / music->peak()));
    if (fits < level.current())
        level.set (juce::jmax (fits, (double) mixLevelLowest));
}

void Layers::checkHeadroom (const Automation& automation)
{
    if (tones != nullptr)
        fitTones (automation);
    else
        fitMusic (automation);
    const auto all = peaks (automation);
    auto sum = 0.0;
    for (const auto& peak : all)
        sum += peak.gain;
    if (sum <= 1.0 + 1.0e-9)
        return;

    // Lowering every level by the excess brings the sum to full scale; each is rounded down so that it fits.
    const auto excess = 20.0 * std::log10 (sum);
    juce::StringArray fits;
    for (const auto& peak : all)
        if (peak.level != nullptr)
            fits.add (peak.level->id + "=" + decibels (tenthBelow (automation.largest (*peak.level) - excess)));
    fail (usageError,
          "the layers could reach +" + juce::String (excess, 2) + " dBFS together, past full scale; at their highest these would fit: "
              + fits.joinIntoString (", ") + " (each lowered by " + juce::String (excess, 2) + " dB)");
}
} // namespace session
