#include "PluginProcessor.h"
#include "PluginEditor.h"

const std::array<ZelvoraAudioProcessor::Preset, 3> ZelvoraAudioProcessor::presets { {
    { "Focus (Beta 20 Hz)", 20.0f },
    { "Relaxation (Alpha 10 Hz)", 10.0f },
    { "Meditation (Theta 6 Hz)", 6.0f },
} };

namespace
{
constexpr double twoPi = 6.283185307179586;

float levelToGain (float levelDb)
{
    return juce::Decibels::decibelsToGain (levelDb);
}

// A reference must be complete: '&', then a name, '#' and digits, or '#x' and hex digits, then ';'.
bool isCompleteReference (const char* text, int length, int& i)
{
    enum class Kind { name, decimal, hex };
    auto kind = Kind::name;
    auto j = i + 1;

    if (j < length && text[j] == '#')
    {
        kind = Kind::decimal;
        if (++j < length && (text[j] == 'x' || text[j] == 'X'))
        {
            kind = Kind::hex;
            ++j;
        }
    }

    const auto accepts = [kind] (char c) {
        switch (kind)
        {
            case Kind::decimal: return c >= '0' && c <= '9';
            case Kind::hex:     return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c) >= 0;
            case Kind::name:    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.';
        }
        return false;
    };

    const auto start = j;
    while (j < length && accepts (text[j]))
        ++j;

    i = j;
    return j > start && j < length && text[j] == ';';
}

// The framework's XML parser can read outside its text when that text is not valid UTF-8, or holds
// an incomplete character reference such as "&#x" at its end. The framework never writes either into
// a state, and neither is well-formed XML: such data is refused like any text that does not parse.
bool containerTextIsSafeToParse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;  // the container check refuses it

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textLength = juce::jmin (sizeInBytes - 8, length);

    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return false;

    for (int i = 0; i < textLength && text[i] != 0; ++i)
        if (text[i] == '&' && ! isCompleteReference (text, textLength, i))
            return false;

    return true;
}
// The framework reads a number's exponent into an int without a bound, which overflows for more than
// nine digits; no value it writes has an exponent at all. Four digits are more than any float needs.
bool exponentIsReadable (const juce::String& number)
{
    auto p = number.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    while (p.isDigit() || *p == '.')
        ++p;
    if (*p != 'e' && *p != 'E')
        return true;

    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;

    int digits = 0;
    for (; p.isDigit(); ++p)
        if (++digits > 4)
            return false;
    return true;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ZelvoraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    juce::StringArray choices;

    for (const auto& preset : presets)
        choices.add (preset.name);

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "preset", 1 }, "Preset", choices, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "baseFreq", 1 }, "Tone (Hz)",
                                                             juce::NormalisableRange<float> (100.0f, 500.0f, 1.0f, 0.6f, false),
                                                             200.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "binauralFreq", 1 }, "Binaural (Hz)",
                                                             juce::NormalisableRange<float> (0.5f, 40.0f, 0.1f),
                                                             20.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "levelDb", 1 }, "Level (dB)",
                                                             juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f),
                                                             -24.0f));
    return layout;
}

ZelvoraAudioProcessor::ZelvoraAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    baseFreqValue = parameters.getRawParameterValue ("baseFreq");
    binauralFreqValue = parameters.getRawParameterValue ("binauralFreq");
    levelDbValue = parameters.getRawParameterValue ("levelDb");
}

ZelvoraAudioProcessor::~ZelvoraAudioProcessor() = default;

const juce::String ZelvoraAudioProcessor::getName() const
{
    return "ZelvoraFree";
}

void ZelvoraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    phaseLeft = 0.0;
    phaseRight = 0.0;
    gainSmoother.reset (sampleRate, 0.05);
    gainSmoother.setCurrentAndTargetValue (levelToGain (levelDbValue->load()));
}

void ZelvoraAudioProcessor::releaseResources()
{
}

bool ZelvoraAudioProcessor::transportIsPlaying() const
{
    if (auto* host = getPlayHead())
        if (const auto position = host->getPosition())
            return position->getIsPlaying();

    return false;
}

void ZelvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Incoming MIDI has no meaning here, and nothing may leave through the event output.
    midi.clear();

    if (! transportIsPlaying() || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    auto rate = getSampleRate();
    if (rate <= 0.0)
        rate = 44100.0;

    const double tone = baseFreqValue->load();
    const double beat = binauralFreqValue->load();
    const auto incrementLeft = (twoPi * tone) / rate;
    const auto incrementRight = (twoPi * (tone + beat)) / rate;

    gainSmoother.setTargetValue (levelToGain (levelDbValue->load()));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto gain = gainSmoother.getNextValue();
        left[i] = static_cast<float> (std::sin (phaseLeft)) * gain;
        right[i] = static_cast<float> (std::sin (phaseRight)) * gain;

        phaseLeft += incrementLeft;
        phaseRight += incrementRight;

        // Both increments stay below 2 pi at any usable rate, so one subtraction keeps the range.
        if (phaseLeft >= twoPi)
            phaseLeft -= twoPi;
        if (phaseRight >= twoPi)
            phaseRight -= twoPi;
    }
}

double ZelvoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZelvoraAudioProcessor::acceptsMidi() const { return true; }
bool ZelvoraAudioProcessor::producesMidi() const { return false; }
bool ZelvoraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZelvoraAudioProcessor::createEditor()
{
    return new ZelvoraAudioProcessorEditor (*this);
}

bool ZelvoraAudioProcessor::hasEditor() const { return true; }

int ZelvoraAudioProcessor::getNumPrograms() { return 1; }
int ZelvoraAudioProcessor::getCurrentProgram() { return 0; }
void ZelvoraAudioProcessor::setCurrentProgram (int) {}

const juce::String ZelvoraAudioProcessor::getProgramName (int index)
{
    // VST3 validators reject a program list whose only program has no name.
    return index == 0 ? "Default" : "";
}

void ZelvoraAudioProcessor::changeProgramName (int, const juce::String&) {}

void ZelvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZelvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! containerTextIsSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);

    for (const auto& element : newState)
        if (parameters.getParameter (element.getProperty ("id").toString()) != nullptr
            && ! exponentIsReadable (element.getProperty ("value").toString()))
            return;

    giveEveryParameterAValue (newState);

    const auto presetBefore = currentPresetIndex();
    restoredPreset = restoreInProgress;

    parameters.replaceState (newState);

    // A window on this thread has followed "preset" already; one on the message thread will later.
    const auto presetAfter = currentPresetIndex();
    auto expected = restoreInProgress;
    if (! restoredPreset.compare_exchange_strong (expected, presetAfter != presetBefore ? presetAfter : noRestoredPreset))
        restoredPreset = noRestoredPreset;
}

// Left alone, the tree would reset a parameter that the document does not name to its default, and
// would keep an element without a value, so that later saves drop the value. Here a parameter that
// the document does not name keeps its current value, an element without one gives the default, and
// the tree records either: every save carries every parameter's value.
void ZelvoraAudioProcessor::giveEveryParameterAValue (juce::ValueTree& newState) const
{
    juce::StringArray ids;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    ids.sort (false);  // elements the tree adds come last, in ID order

    for (const auto& id : ids)
    {
        auto* ranged = parameters.getParameter (id);
        juce::ValueTree element;

        // With duplicates, the last element with an ID is the one that sets the parameter.
        for (auto i = newState.getNumChildren(); --i >= 0 && ! element.isValid();)
            if (newState.getChild (i).getProperty ("id").toString() == id)
                element = newState.getChild (i);

        if (! element.isValid())
        {
            element = juce::ValueTree ("PARAM");
            element.setProperty ("id", id, nullptr);
            element.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
            newState.appendChild (element, nullptr);
        }
        else if (! element.hasProperty ("value"))
        {
            element.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        }
    }
}

int ZelvoraAudioProcessor::currentPresetIndex() const
{
    return juce::roundToInt (parameters.getRawParameterValue ("preset")->load());
}

bool ZelvoraAudioProcessor::presetChangeCameFromRestore (int presetIndex)
{
    const auto pending = restoredPreset.load();

    if (pending == restoreInProgress)
    {
        auto expected = pending;
        restoredPreset.compare_exchange_strong (expected, restoreFollowedAtOnce);
        return true;
    }

    // Any change the window sees settles what it had to follow, whichever index it was; a restore
    // that has just begun on another thread is left alone.
    auto expected = pending;
    restoredPreset.compare_exchange_strong (expected, noRestoredPreset);
    return pending == presetIndex;
}

void ZelvoraAudioProcessor::forgetRestoredPreset()
{
    restoredPreset = noRestoredPreset;
}

bool ZelvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvoraAudioProcessor();
}
