// What a damaged or hostile project file, or a buggy controller, can send: none of it may crash the
// host, hang the restore, make a sample non-finite or leave a non-finite value in the next save.
#include "../../Source/PluginEditor.h"
#include "../../Source/SavedState.h"
#include "Fixtures.h"
#include "StateBytes.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
const Values before { 1.0f, 123.0f, 4.5f, -33.0f };

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// A playing block after whatever happened: every sample finite and within full scale.
void expectFiniteSound (ZelvoraAudioProcessor& p)
{
    FakePlayHead transport;
    p.setPlayHead (&transport);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    p.processBlock (buffer, midi);
    p.setPlayHead (nullptr);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 1.0f)
                << "channel " << ch << ", sample " << i << ": " << buffer.getSample (ch, i);
}

// Every parameter finite and in its range, in its own unit and as hosts see it, and the next save
// holds four finite values.
void expectFiniteParametersAndSave (ZelvoraAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = valueOf (p, ranged->paramID);
        EXPECT_TRUE (std::isfinite (value) && value >= ranged->getNormalisableRange().start && value <= ranged->getNormalisableRange().end)
            << ranged->paramID << " = " << value;
        EXPECT_TRUE (ranged->getValue() >= 0.0f && ranged->getValue() <= 1.0f) << ranged->paramID;
    }

    const auto saved = save (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.data(), (int) saved.size());
    ASSERT_NE (xml, nullptr);
    juce::StringArray named;
    for (const auto* child : xml->getChildIterator())
        if (p.parameters.getParameter (child->getStringAttribute ("id")) != nullptr)
        {
            const auto text = child->getStringAttribute ("value");
            EXPECT_TRUE (child->hasAttribute ("value") && std::isfinite (text.getDoubleValue()) && ! text.containsIgnoreCase ("nan")
                         && ! text.containsIgnoreCase ("inf"))
                << text;
            named.addIfNotAlreadyThere (child->getStringAttribute ("id"));
        }
    EXPECT_EQ (named.size(), 4);
}

// Restores on a thread with a small stack, as some hosts restore on their workers.
void restoreOnSmallStack (ZelvoraAudioProcessor& p, const Bytes& data)
{
    struct Restorer final : juce::Thread
    {
        Restorer (ZelvoraAudioProcessor& proc, const Bytes& bytes) : Thread ("restore", 64 * 1024), processor (proc), data (bytes) {}
        void run() override { restore (processor, data); }
        ZelvoraAudioProcessor& processor;
        const Bytes& data;
    } restorer (p, data);

    restorer.startThread();
    ASSERT_TRUE (restorer.waitForThreadToExit (60000));
}
} // namespace

TEST (HostileInput, RefusedDocumentsChangeNothing)
{
    const auto pad = [] (size_t bytes) { return "<!--" + std::string (bytes, 'x') + "-->"; };
    const std::string valid = R"(<PARAM id="baseFreq" value="444.0"/>)";
    const struct
    {
        const char* what;
        Bytes data;
        bool onSmallStack = false;
    } cases[] = {
        { "60 000 nested elements", container (document (nested (60000))) },
        { "3 000 nested elements restored on a 64 KB stack", container (document (nested (3000))), true },
        { "nesting one level beyond the limit", container (document (std::string (valid) + nested (32))) },
        { "a document type with an entity",
          container (declaration
                     + R"(<!DOCTYPE PARAMETERS [<!ENTITY t "444.0">]>)"
                       R"(<PARAMETERS><PARAM id="baseFreq" value="&t;"/></PARAMETERS>)") },
        { "entities that expand a billion times",
          container (declaration
                     + "<!DOCTYPE PARAMETERS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                       "<PARAMETERS><PARAM id=\"baseFreq\" value=\"444.0\" x=\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"/></PARAMETERS>") },
        { "a document larger than a megabyte", container (document (valid + pad (SavedState::maxBytes))) },
        { "more elements than the limit",
          container (document (valid +
                               [] {
                                   std::string many;
                                   for (int i = 0; i < SavedState::maxElements; ++i)
                                       many += "<x/>";
                                   return many;
                               }())) },
        { "more attributes on one element than the limit",
          container (document (valid +
                               [] {
                                   std::string element = "<x";
                                   for (int i = 0; i <= SavedState::maxAttributesPerElement; ++i)
                                       element += " a" + std::to_string (i) + "=''";
                                   return element + "/>";
                               }())) },
        { "more attributes than the limit",
          container (document (valid +
                               [] {
                                   std::string many;
                                   for (int i = 0; i <= SavedState::maxAttributes / 8; ++i)
                                       many += "<x a='' b='' c='' d='' e='' f='' g='' h=''/>";
                                   return many;
                               }())) },
        { "text whose save would grow beyond the limit",
          container (document (std::string (valid) + "<x a='" + std::string (200000, '"') + "'/>")) },
        { "Latin-1 text declared as such",
          container (R"(<?xml version="1.0" encoding="ISO-8859-1"?><PARAMETERS><PARAM id="baseFreq" value="444.0" note=")"
                     "\xe9"
                     R"("/></PARAMETERS>)") },
        { "an encoded surrogate", container (document ("<PARAM id=\"baseFreq\" value=\"444.0\" note=\"\xed\xa0\x80\"/>")) },
        { "an overlong encoding", container (document ("<PARAM id=\"baseFreq\" value=\"444.0\" note=\"\xc0\xaf\"/>")) },
        // Found by fuzzing: the framework's own reader, which reads names in ASCII only, could not read
        // the next save back.
        { "an element name beyond ASCII", container (document (valid + "<PAR\xc9\x95M id=\"future\"/>")) },
        // Found by fuzzing: an empty root refused at its start was still ended.
        { "an empty root refused at its start", container (declaration + "<PARAMETERS b\xc6\x83=\"1\"/>") },
        { "an attribute name beyond ASCII",
          container (document (valid
                               + "<PARAM \xc9\x95"
                                 "d=\"future\"/>")) },
        { "a character reference to zero", container (document (R"(<PARAM id="baseFreq" value="444.0&#0;"/>)")) },
        { "an attribute given twice", container (document (R"(<PARAM id="baseFreq" value="444.0" value="445.0"/>)")) },
        { "a second root element", container (document (valid) + "<PARAMETERS/>") },
        { "an unclosed element", container (declaration + "<PARAMETERS>" + valid) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelvoraAudioProcessor p;
        setAll (p, before);
        const auto saved = save (p);
        const auto tree = p.parameters.state.toXmlString();

        if (c.onSmallStack)
            restoreOnSmallStack (p, c.data);
        else
            restore (p, c.data);

        expectValues (p, before);
        EXPECT_EQ (p.parameters.state.toXmlString(), tree);
        EXPECT_EQ (save (p), saved);
        expectFiniteParametersAndSave (p);
        expectFiniteSound (p);
    }
}

// Accepted documents with hostile parts: the framework never decodes outside data specially, a NaN
// changes nothing, and a number beyond the range is held to it.
TEST (HostileInput, AcceptedDocumentsGiveFiniteValuesOnly)
{
    const auto full = [] (const char* preset, const char* base, const char* beat, const char* level, const char* extra = "") {
        return document (std::string (R"(<PARAM id="baseFreq" value=")") + base + "\"" + extra + R"(/><PARAM id="binauralFreq" value=")"
                         + beat + R"("/><PARAM id="levelDb" value=")" + level + R"("/><PARAM id="preset" value=")" + preset + "\"/>");
    };
    const struct
    {
        const char* what;
        std::string text;
        Values expected;
        const char* kept = ""; // text the next save must still hold
    } cases[] = {
        { "a base64 attribute that would allocate without end",
          full ("2", "300", "7.5", "-12", R"( base64:blob="-1.")"),
          { 2.0f, 300.0f, 7.5f, -12.0f },
          R"(base64:blob="-1.")" },
        { "a base64 attribute of two gigabytes",
          full ("2", "300", "7.5", "-12", R"( base64:blob="2000000000.")"),
          { 2.0f, 300.0f, 7.5f, -12.0f },
          R"(base64:blob="2000000000.")" },
        { "a base64 value attribute",
          document (R"(<PARAM id="levelDb" base64:value="8.AAAAAAAAAAA"/>)"),
          { 1.0f, 123.0f, 4.5f, -24.0f },
          R"(base64:value="8.AAAAAAAAAAA")" },
        { "nan on every parameter", full ("nan", "nan", "-nan", "NaN"), before },
        { "nan with text after it", full ("1", "nanx", " NAN", "nan(0x1)"), { 1.0f, 123.0f, 4.5f, -33.0f } },
        { "infinities", full ("inf", "-inf", "Infinity", "-INF"), { 2.0f, 100.0f, 40.0f, -60.0f } },
        { "numbers beyond a double", full ("1e999", "-1e400", "1e-400", "2e308"), before },
        { "an exponent of a hundred digits",
          full ("0", std::string ("2e" + std::string (100, '9')).c_str(), "3", "-6"),
          { 0.0f, 123.0f, 3.0f, -6.0f } },
        { "numbers far beyond the ranges", full ("-5", "1e30", "-1e30", "3.4e38"), { 0.0f, 500.0f, 0.5f, 0.0f } },
        { "signs and hex", full ("+1", "--5", "0x1p8", "+-3"), { 1.0f, 123.0f, 0.5f, -33.0f } },
        { "4 000 unknown elements",
          document (std::string (R"(<PARAM id="levelDb" value="-6"/>)") +
                    [] {
                        std::string many;
                        for (int i = 0; i < 4000; ++i)
                            many += "<x/>";
                        return many;
                    }()),
          { 1.0f, 123.0f, 4.5f, -6.0f } },
        // Found by fuzzing: an earlier duplicate without a value was saved without one.
        { "duplicates without values",
          document (R"(<PARAM id="future" value="1.0"><X/></PARAM><PARAM id="binauralFreq" vqlue="10.0"/>)"
                    R"(<PARAM id="binauralFreq"/>)"),
          { 1.0f, 123.0f, 20.0f, -33.0f },
          R"(<PARAM id="binauralFreq" vqlue="10.0" value="20.0"/>)" },
        { "nesting at the limit",
          document (std::string (R"(<PARAM id="levelDb" value="-6"/>)") + nested (31)),
          { 1.0f, 123.0f, 4.5f, -6.0f },
          "<a><a><a>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelvoraAudioProcessor p;
        setAll (p, before);
        restore (p, container (c.text));

        expectValues (p, c.expected);
        expectFiniteParametersAndSave (p);
        expectFiniteSound (p);
        EXPECT_NE (savedText (p).find (c.kept), std::string::npos) << savedText (p).substr (0, 400);

        // What was saved restores to the same values in a new instance.
        ZelvoraAudioProcessor reloaded;
        restore (reloaded, save (p));
        expectValues (reloaded, c.expected);
    }
}

// A buggy controller or script, through the same calls the VST3 client makes: a NaN changes
// nothing, an infinity goes to the end of the range; the sound and the saves stay finite, and an
// open window keeps drawing.
TEST (HostileInput, NonFiniteAutomationNeverReachesTheSoundOrTheSaves)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float normalised;
        bool keeps; // or goes to the end of the range that the sign of the value picks
    } values[] = { { "NaN", nan, true }, { "-NaN", -nan, true }, { "infinity", inf, false }, { "-infinity", -inf, false } };

    for (const bool windowOpen : { false, true })
        for (const auto* id : { "preset", "baseFreq", "binauralFreq", "levelDb" })
            for (const auto& v : values)
                for (const bool notifying : { true, false })
                {
                    SCOPED_TRACE (juce::String (id) + " set to " + v.what + (notifying ? " notifying the host" : " directly")
                                  + (windowOpen ? " with the window open" : ""));
                    ZelvoraAudioProcessor p;
                    setAll (p, before);
                    std::unique_ptr<juce::AudioProcessorEditor> editor (windowOpen ? p.createEditorAndMakeActive() : nullptr);

                    auto& param = parameter (p, id);
                    const auto was = valueOf (p, id);
                    if (notifying)
                        param.setValueNotifyingHost (v.normalised);
                    else
                        static_cast<juce::AudioProcessorParameter&> (param).setValue (v.normalised);

                    const auto& range = param.getNormalisableRange();
                    const auto expected = v.keeps ? was : (v.normalised > 0 ? range.end : range.start);
                    if (notifying) // a direct set bypasses the listeners, so only the parameter itself moved
                    {
                        EXPECT_EQ (valueOf (p, id), expected);
                    }
                    EXPECT_EQ (param.convertFrom0to1 (param.getValue()), expected);

                    expectFiniteParametersAndSave (p);
                    expectFiniteSound (p);

                    if (editor != nullptr)
                    {
                        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
                        juce::Graphics g (image);
                        editor->paintEntireComponent (g, false);
                        p.editorBeingDeleted (editor.get());
                    }
                }
}

// Text a host's field or a script sends: a number is read, held to the range; anything else is
// refused as a NaN, which the clients report as a refusal and which changes nothing. A typo in the
// level field must never give 0 dB, the loudest level.
TEST (HostileInput, TypedTextIsReadOnlyWhenItIsANumber)
{
    const std::string millionNines (1000000, '9');
    const struct
    {
        const char* id;
        juce::String text;
        std::optional<float> expected; // in the parameter's unit; none: refused
    } rows[] = {
        { "levelDb", "-18", -18.0f },
        { "levelDb", " -18 dB ", -18.0f },
        { "levelDb", "-1e30", -60.0f },
        { "levelDb", "7", 0.0f },
        { "levelDb", "abc", {} },
        { "levelDb", "", {} },
        { "levelDb", "   ", {} },
        { "levelDb", "-", {} },
        { "levelDb", "dB -18", {} },
        { "levelDb", "nan", {} },
        { "levelDb", "-inf", {} },
        { "levelDb", "1e999", {} },
        { "levelDb", juce::String (millionNines), {} },
        { "levelDb", juce::String::fromUTF8 ("\xef\xbf\xbd"), {} },
        { "baseFreq", "300", 300.0f },
        { "baseFreq", "300.4 Hz", 300.0f },
        { "baseFreq", "Hz", {} },
        { "binauralFreq", "7.5", 7.5f },
        { "binauralFreq", "+12", 12.0f },
        { "binauralFreq", "--12", {} },
        { "preset", "Meditation (Theta 6 Hz)", 2.0f },
        { "preset", "Meditation", {} },
        { "preset", "2", {} },
        { "preset", "", {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.id) + " from \"" + row.text.substring (0, 20).toStdString() + "\"");
        ZelvoraAudioProcessor p;
        auto& param = parameter (p, row.id);
        const auto normalised = param.getValueForText (row.text);

        if (! row.expected.has_value())
        {
            EXPECT_TRUE (std::isnan (normalised)) << normalised;
            const auto before = valueOf (p, row.id);
            param.setValueNotifyingHost (normalised);
            EXPECT_EQ (valueOf (p, row.id), before) << "a refused text changed the value";
            continue;
        }
        ASSERT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << normalised;
        EXPECT_EQ (param.convertFrom0to1 (normalised), *row.expected);
    }
}

// A rate from a host that is no usable number plays silence, never a non-finite sample: not a
// number, infinite, too large for the level's ramp, or so low that the phases would run away. At or
// below 0 the generator plays at 44100 Hz as it always has.
TEST (HostileInput, RatesThatAreNoNumberGiveSilenceNeverNaN)
{
    const struct
    {
        double rate;
        bool plays;
    } rows[] = { { std::numeric_limits<double>::quiet_NaN(), false },
                 { -std::numeric_limits<double>::quiet_NaN(), false },
                 { std::numeric_limits<double>::infinity(), false },
                 { -std::numeric_limits<double>::infinity(), true },
                 { std::numeric_limits<double>::max(), false },
                 { 1.0e300, false },
                 { 1.0e10, true },
                 { 0.0, true },
                 // A denormal rate reads as 0 while denormals are flushed, as they are in every block.
                 { -48000.0, true },
                 { std::numeric_limits<double>::denorm_min(), true },
                 { 1.0e-300, false },
                 { 540.0, false },
                 { 8000.0, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        PreparedProcessor prepared (row.rate, 512);
        setValue (prepared.processor, "levelDb", -6.0f);
        auto anyNonZero = false;
        for (int block = 0; block < 3; ++block)
        {
            const auto buffer = prepared.process (512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const auto s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f) << "channel " << ch << ", sample " << i << ": " << s;
                    anyNonZero |= s != 0.0f;
                }
        }
        EXPECT_EQ (anyNonZero, row.plays);
    }
}
