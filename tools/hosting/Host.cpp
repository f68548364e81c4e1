/*
 * Loads one VST3 instrument, translates settings written as text into the plug-in's normalised
 * values, and runs it block by block at a position the caller gives. Each parameter is read once
 * into one of three kinds (numbers, named choices, plain text), and all later conversions follow
 * that kind. Values set here are remembered, so whatever changes the plug-in behind them, such as
 * loading a state, must be followed by forget(). Settings and states come first, then
 * prepareToPlay(), then playBlock() with rising positions. Failures are thrown, with the setting's
 * origin or the file's shown name in front where there is one.
 */
#include "hosting/Host.h"

#include "core/Numbers.h"
#include "hosting/PresetFile.h"

#include <cstdint>
#include <cstring>

#include <cmath>

namespace session
{
// Sorts the parameter by the plug-in's own texts at both ends of its range: if both parse as
// numbers it is numeric, else if it has few enough steps their texts become choices, else it stays
// plain text.
Parameter::Parameter (juce::AudioProcessorParameter& p, const juce::String& idIn) : id (idIn), parameter (p)
{
    // VST3 gives a unit of its own; plug-ins that leave it empty often name it: "Tone (Hz)".
    unit = p.getLabel().trim();
    const auto name = p.getName (256).trim();
    // The last bracket counts: "Tone (A) (Hz)" gives "Hz".
    if (unit.isEmpty() && name.endsWithChar (')') && name.containsChar ('('))
        unit = name.fromLastOccurrenceOf ("(", false, false).dropLastCharacters (1).trim();

    const auto asNumber = [this] (const juce::String& text, double& out) {
        try
        {
            out = parseNumber (text, valueOutOfRange, {}, unit);
            return true;
        }
        catch (const Failure&)
        {
            return false;
        }
    };

    if (asNumber (p.getText (0.0f, 64), low) && asNumber (p.getText (1.0f, 64), high))
    {
        // The text may fall as the normalised value rises, so the ends are put in order for the
        // range check in resolve().
        numeric = true;
        if (low > high)
            std::swap (low, high);
    }
    else if (p.isDiscrete() && p.getNumSteps() >= 2 && p.getNumSteps() <= 1024)
    {
        // Evenly spaced positions with both ends included: five steps are read at 0, 0.25, 0.5,
        // 0.75 and 1. The index in choices is from here on the parameter's value.
        for (int i = 0; i < p.getNumSteps(); ++i)
            choices.add (p.getText ((float) i / (float) (p.getNumSteps() - 1), 256));
    }
}

// The result is on the scale that set(), describe() and current() share: a number in the
// parameter's unit, a choice's index from zero, or a normalised value.
double Parameter::resolve (const juce::String& text, const Origin& origin) const
{
    if (numeric)
    {
        const auto wanted = parseNumber (text, valueOutOfRange, origin + id, unit);
        if (wanted < low || wanted > high)
        {
            const auto u = unit.isEmpty() ? juce::String() : " " + unit;
            fail (valueOutOfRange,
                  origin + id + " must lie between " + describe (low) + " and " + describe (high) + ", not " + text.trim()
                      + (text.trim().endsWithIgnoreCase (unit) ? "" : u));
        }
        return wanted;
    }

    if (! choices.isEmpty())
    {
        // Names go before positions: where a choice is itself called "3", the text "3" picks that
        // one, not the third.
        const auto wanted = text.trim();
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].equalsIgnoreCase (wanted))
                return i;

        juce::StringArray names;
        for (int i = 0; i < choices.size(); ++i)
            names.add (juce::String (i + 1) + " \"" + choices[i] + "\"");
        if (wanted.containsOnly ("0123456789") && wanted.isNotEmpty())
        {
            // Users count from one, the code from zero: "3" returns 2, and "0" is refused.
            const auto number = wanted.getLargeIntValue();
            if (number >= 1 && number <= choices.size())
                return (double) (number - 1);
            fail (valueOutOfRange,
                  origin + id + " takes a number from 1 to " + juce::String (choices.size()) + " or a name (" + names.joinIntoString (", ")
                      + "), not " + wanted);
        }
        fail (id == instrument::presetId ? unknownPreset : valueOutOfRange,
              origin + "no " + id + " \"" + wanted + "\"; there are " + names.joinIntoString (", "));
    }

    // Neither numbers nor named steps: the plug-in's own text is all there is.
    const auto normalised = parameter.getValueForText (text);
    // A round trip is the only check left here: the text must come back exactly, case and spaces
    // included.
    if (parameter.getText (normalised, 256) != text)
        fail (valueOutOfRange, origin + text + " is no value of " + id);
    return normalised;
}

juce::String Parameter::describe (double v) const
{
    if (numeric)
    {
        // "440.000" loses its zeros, then its dot, and reads "440". Trimming the two in separate
        // steps keeps the zero that belongs to 440.
        auto text = juce::String (v, 3);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return unit.isEmpty() ? text : text + " " + unit;
    }
    if (! choices.isEmpty())
        return choices[juce::jlimit (0, choices.size() - 1, juce::roundToInt (v))];
    return parameter.getText ((float) v, 256);
}

double Parameter::current() const
{
    // A value set here is returned as it was asked for, without the rounding of the plug-in's
    // text.
    if (known)
        return value;
    const auto normalised = parameter.getValue();
    if (numeric)
    {
        // The plug-in's text, formatted and parsed, is dear at every block: kept for the value it
        // was read at.
        const std::scoped_lock lock (read.lock);
        if (! juce::exactlyEqual (normalised, read.normalised))
        {
            try
            {
                read.value = parseNumber (parameter.getText (normalised, 64), valueOutOfRange, id, unit);
            }
            catch (const Failure&)
            {
                // Text that does not parse counts as the low end. The position is still stored
                // below, so the failed parse is not repeated until the parameter moves.
                read.value = low;
            }
            read.normalised = normalised;
        }
        return read.value;
    }
    // The inverse of normalisedFor(): with five choices, 0.5 gives index 2.
    if (! choices.isEmpty())
        return juce::roundToInt (normalised * (float) (choices.size() - 1));
    return normalised;
}

// Repeating a value costs nothing, but the first call after forget() reaches the plug-in even if
// the number is the same.
void Parameter::set (double v)
{
    if (known && juce::exactlyEqual (v, value))
        return;

    parameter.setValue (normalisedFor (v));
    value = v;
    known = true;
}

float Parameter::normalisedFor (double v) const
{
    // The plug-in converts its own text, so a curved scale, such as a logarithmic frequency, comes
    // out right without being known here.
    if (numeric)
        return parameter.getValueForText (juce::String (v, 6));
    // The constructor fills choices only from two steps up, so the divisor is at least one.
    if (! choices.isEmpty())
        return (float) v / (float) (choices.size() - 1);
    return (float) v;
}

void Parameter::forget()
{
    known = false;
    const std::scoped_lock lock (read.lock);
    // NaN equals nothing, itself included, so the next current() has to read the plug-in again.
    read.normalised = std::numeric_limits<float>::quiet_NaN();
}

//==================================================================================================
// A transport that plays (or stands) at the position the render has reached.
struct OfflineHost::Transport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / rate);
        return info;
    }

    bool playing = false;
    juce::int64 samplePosition = 0;
    double rate = 48000.0;
};

// With a voice "low", parameters answer to "low." and their ID; without one the prefix is empty
// and every address passes.
OfflineHost::OfflineHost (const juce::File& bundle, int rateIn, int blockIn, const juce::String& voice)
    : rate (rateIn), block (blockIn), prefix (voice.isEmpty() ? juce::String() : voice + "."), transport (std::make_unique<Transport>())
{
    juce::addHeadlessDefaultFormatsToManager (formats);

    if (! bundle.exists())
        fail (pluginNotLoadable, "no plug-in at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType (bundle.getFullPathName()))
            format->findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        fail (pluginNotLoadable, bundle.getFullPathName() + " is no loadable VST3 plug-in");
    if (! found[0]->isInstrument)
        fail (notAnInstrument, found[0]->name + " is no instrument");

    juce::String error;
    plugin = formats.createPluginInstance (*found[0], rate, block, error);
    if (plugin == nullptr)
        fail (pluginNotLoadable, "cannot load " + found[0]->name + ": " + error);

    juce::AudioProcessor::BusesLayout stereo;
    // No input bus is added, so the layout asked for is stereo out and nothing in. It is settled
    // before prepareToPlay(), since a plug-in sizes its processing for the layout it has then.
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (stereo))
        fail (pluginNotLoadable, plugin->getName() + " has no stereo output");

    transport->rate = rate;
    plugin->setPlayHead (transport.get());
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    buffer.setSize (juce::jmax (2, plugin->getTotalNumOutputChannels()), block);
}

OfflineHost::~OfflineHost()
{
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        // The plug-in holds a bare pointer to the transport, so it is taken away before either of
        // them is destroyed.
        plugin->setPlayHead (nullptr);
    }
}

juce::String OfflineHost::name() const { return plugin->getName(); }

// Returns null for another voice's address or an unknown parameter; parameter() turns that into a
// failure.
Parameter* OfflineHost::findParameter (const juce::String& addressed)
{
    if (! addressed.startsWith (prefix))
        return nullptr;
    const auto id = addressed.substring (prefix.length());

    // A JUCE plug-in shows a parameter to hosts under a number derived from its ID; other plug-ins
    // are found by that number or by the parameter's name.
    juce::AudioProcessorParameter* match = nullptr;
    // IDs are tried over the whole list before names, so a parameter whose name happens to equal
    // another's ID cannot take its place.
    const auto hashed = juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true));
    for (auto* p : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (match == nullptr && (hosted->getParameterID() == hashed || hosted->getParameterID() == id))
                match = p;
    for (auto* p : plugin->getParameters())
        if (match == nullptr && p->getName (256) == id)
            match = p;
    if (match == nullptr)
        return nullptr;

    // One Parameter per plug-in parameter, however it is addressed: a second one would remember a
    // value of its own. Held by pointer, they stay put while the list grows, so callers may keep
    // them.
    for (auto& known : parameters)
        if (&known->underlying() == match)
            return known.get();
    parameters.push_back (std::make_unique<Parameter> (*match, addressed));
    return parameters.back().get();
}

Parameter& OfflineHost::parameter (const juce::String& id, const Origin& origin)
{
    if (auto* p = findParameter (id))
        return *p;
    fail (unknownParameter, origin + name() + " has no parameter " + id);
}

double OfflineHost::pickPreset (const juce::String& nameOrNumber, const Origin& origin)
{
    // A preset parameter whose ends read as numbers has no choices and is refused here too.
    auto* preset = findParameter (idOf (instrument::presetId));
    if (preset == nullptr || preset->choices.isEmpty())
        fail (unknownPreset, origin + name() + " has no presets to pick from");

    const auto index = preset->resolve (nameOrNumber, origin);
    preset->set (index);
    return index;
}

void OfflineHost::set (const Setting& setting)
{
    auto& p = parameter (setting.id, setting.origin);
    // Comparing addresses works because findParameter() returns the same object for the same
    // parameter.
    if (&p == findParameter (idOf (instrument::presetId)))
        pickPreset (setting.value, setting.origin);
    else
        p.set (p.resolve (setting.value, setting.origin));
}

juce::MemoryBlock OfflineHost::state()
{
    juce::MemoryBlock data;
    plugin->getStateInformation (data);
    return data;
}

juce::MemoryBlock OfflineHost::preset()
{
    auto* client = plugin->getVST3Client();
    auto data = client != nullptr ? client->getPreset() : juce::MemoryBlock();
    if (data.isEmpty())
        fail (stateFileError, "cannot make a VST3 preset of " + name() + "'s settings");
    return data;
}

juce::String OfflineHost::pluginClassId()
{
    // The host's preset writer records the component's class ID: the one a preset must carry.
    return readPresetFile (preset(), name() + "'s own preset").classId;
}

void OfflineHost::loadState (const juce::MemoryBlock& data, const juce::String& shownName)
{
    // setStateInformation() reports nothing, so the loader answers true and the verdict rests on
    // comparing states.
    checkTakenIn (
        [&] {
            plugin->setStateInformation (data.getData(), (int) data.getSize());
            return true;
        },
        shownName, "state");
}

void OfflineHost::loadPreset (const juce::MemoryBlock& data, const juce::String& shownName)
{
    const auto info = readPresetFile (data, shownName);
    const auto ours = pluginClassId();
    if (info.classId != ours)
        fail (stateFileError,
              shownName + " is a preset of another plug-in (class ID " + info.classId + "; " + name() + " has " + ours + ")");

    // Not null here: pluginClassId() above has already made a preset through this client, and
    // fails without one.
    auto* client = plugin->getVST3Client();
    checkTakenIn ([&] { return client->setPreset (data); }, shownName, "preset");
}

// Plug-ins do not say whether they took a state in: JUCE's, for one, ignores what it cannot read. So
// the host looks. A state that changes nothing is loaded again over settings moved away from the
// current ones; if that changes nothing either, the plug-in did not take it in.
void OfflineHost::checkTakenIn (const std::function<bool()>& load, const juce::String& shownName, const juce::String& what)
{
    const auto refused
        = [&] { fail (stateFileError, shownName + " is no " + what + " of " + name() + ": the plug-in did not take it in"); };

    const auto before = state();
    const auto loaded = load();
    for (auto& p : parameters)
        p->forget();
    if (! loaded)
        refused();
    // Any change in the state proves that the data was read.
    if (state() != before)
        return;

    std::vector<std::pair<juce::AudioProcessorParameter*, float>> moved;
    for (auto* p : plugin->getParameters())
        if (p != plugin->getBypassParameter())
            moved.emplace_back (p, p->getValue());
    // Each value goes to the end farther from it, 0.3 to 1 and 0.7 to 0, so each moves by at least
    // half the range.
    for (const auto& [p, value] : moved)
        p->setValue (value < 0.5f ? 1.0f : 0.0f);
    // A hosted plug-in may receive parameter changes only with a block; without one, the state
    // read next could still be the old one.
    deliverChanges();
    // If the load is ignored, `after` stays equal to `elsewhere`; if it is taken in, the moved
    // settings are overwritten and the two differ.
    const auto elsewhere = state();
    const auto loadedAgain = load();
    const auto after = state();

    // Back to where the check began: parameters that no state holds (controllers, say) included.
    for (const auto& [p, value] : moved)
        p->setValue (value);
    // Delivered before the state is put back, so that no waiting change lands on top of it. The
    // first load left the state equal to `before`, so on success this also leaves the loaded
    // settings in place.
    deliverChanges();
    plugin->setStateInformation (before.getData(), (int) before.getSize());
    for (auto& p : parameters)
        p->forget();
    // Judged only after everything is restored, so a refusal leaves the plug-in as it was found.
    if (! loadedAgain || after == elsewhere)
        refused();
}

// Runs one block with the transport stopped and drops its sound. The transport stays stopped until
// prepareToPlay() starts it.
void OfflineHost::deliverChanges()
{
    transport->playing = false;
    buffer.setSize (buffer.getNumChannels(), block, false, false, true);
    buffer.clear();
    midi.clear();
    plugin->processBlock (buffer, midi);
}

// A float is no finite number when its exponent bits are all set. Tested on the bits, without an
// early exit, so that the compiler checks a block in vector registers.
bool allFinite (const float* samples, int n)
{
    std::uint32_t nonFinite = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        // Infinity and NaN share these exponent bits and set the flag; 1.0, which is 0x3f800000,
        // does not. An empty block counts as finite.
        nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return nonFinite == 0;
}

// Call it after the settings are made and before the first playBlock().
void OfflineHost::prepareToPlay()
{
    // Prepared afresh, the plug-in starts at its settings, not with a glide from its previous level.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, block);
    transport->playing = true;
    transport->samplePosition = 0;
}

void OfflineHost::playBlock (juce::AudioBuffer<float>& out, int n, juce::int64 position)
{
    // Set before processing, because the plug-in asks for the position from within processBlock().
    transport->samplePosition = position;
    // The caller's channel count is kept, and a shorter last block reuses the memory. n should not
    // exceed the block size the plug-in was prepared for.
    out.setSize (out.getNumChannels(), n, false, false, true);
    out.clear();
    midi.clear();
    plugin->processBlock (out, midi);
}

} // namespace session
