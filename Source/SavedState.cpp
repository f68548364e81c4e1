#include "SavedState.h"
#include "NumberText.h"
#include "StateContainer.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Builds the tree straight from expat's events, so that the framework's own XML and tree readers
// never see outside text: attributes become plain text properties (a "base64:" name is not
// decoded), text and comments are dropped as the framework drops them, and a document type (the
// door to entity expansion, never written by the plug-in) or nesting beyond the limit refuses the
// document before any recursion could follow it.
class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
    }

    juce::ValueTree parse (const char* text, int length)
    {
        if (XML_Parse (parser, text, length, XML_TRUE) != XML_STATUS_OK || refused)
            return {};
        return root;
    }

private:
    static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);

        auto count = 0;
        while (attributes[2 * count] != nullptr)
            ++count;

        builder.elements += 1;
        builder.attributes += count;

        if (static_cast<int> (builder.open.size()) >= SavedState::maxDepth || builder.elements > SavedState::maxElements
            || builder.attributes > SavedState::maxAttributes || count > SavedState::maxAttributesPerElement || ! isAscii (name))
            return builder.refuse();

        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
            if (! isAscii (attribute[0]))
                return builder.refuse();

        juce::ValueTree element { juce::Identifier (juce::String::fromUTF8 (name)) };
        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
            element.setProperty (juce::Identifier (juce::String::fromUTF8 (attribute[0])), juce::String::fromUTF8 (attribute[1]), nullptr);

        if (builder.open.empty())
            builder.root = element;
        else
            builder.open.back().appendChild (element, nullptr);

        builder.open.push_back (element);
    }

    // Expat still ends an empty element whose start was refused, which then never opened.
    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);
        if (! builder.refused)
            builder.open.pop_back();
    }

    static void XMLCALL startDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->refuse();
    }

    // The framework's own XML reader takes names in ASCII only (beyond it, what it takes depends on
    // the host's locale); keeping to them keeps every save readable by it too.
    static bool isAscii (const XML_Char* name)
    {
        for (; *name != 0; ++name)
            if ((unsigned char) *name >= 0x80)
                return false;
        return true;
    }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;
    int elements = 0, attributes = 0;
    bool refused = false;
};

juce::ValueTree parseDocument (const char* text, int length)
{
    // The container says UTF-8 whatever the declaration claims; expat then refuses any byte that
    // is not.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser { XML_ParserCreate ("UTF-8"),
                                                                                                  &XML_ParserFree };
    if (parser == nullptr)
        return {};

    return TreeBuilder (parser.get()).parse (text, length);
}

// A length beyond the data uses what is there, and the text ends at its first zero byte.
juce::ValueTree readContainer (const void* data, int sizeInBytes)
{
    if (sizeInBytes > SavedState::maxBytes)
        return {};
    const auto header = StateContainer::headerOf (data, sizeInBytes < 0 ? 0 : static_cast<std::size_t> (sizeInBytes));
    if (! header || header->statedLength <= 0)
        return {};

    const auto* text = header->text;
    const auto available = juce::jmin (header->statedLength, sizeInBytes - 8);
    const auto length = static_cast<int> (std::find (text, text + available, '\0') - text);

    return parseDocument (text, length);
}

juce::StringArray parameterIds (juce::AudioProcessorValueTreeState& parameters)
{
    juce::StringArray ids;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    ids.sort (false);
    return ids;
}

// Every element that names a parameter gets a finite number within that parameter's range, so the
// framework never reads a number from outside text and every save carries one: no value gives the
// default; text that is no number, a NaN or a number beyond a double changes nothing, as automation
// that sends a NaN changes nothing; an infinity is held to the range like any number beyond it.
void giveEveryElementAFiniteValue (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto element : state)
    {
        auto* parameter = parameters.getParameter (element.getProperty (idProperty).toString());
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto number = element.hasProperty (valueProperty)
            ? readLeadingNumber (element.getProperty (valueProperty).toString())
            : std::optional<double> (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        const auto value = number.has_value() ? juce::jlimit ((double) range.start, (double) range.end, *number)
                                              : (double) parameters.getRawParameterValue (parameter->paramID)->load();
        element.setProperty (valueProperty, value, nullptr);
    }
}

// Left alone, the tree would reset a parameter that the document does not name to its default.
// Here it keeps its current value, and the tree records it, so that every save carries every
// parameter's value; the elements added come last, in ID order.
void addEveryParameterNotNamed (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& id : parameterIds (parameters))
    {
        if (state.getChildWithProperty (idProperty, id).isValid())
            continue;

        juce::ValueTree element ("PARAM");
        element.setProperty (idProperty, id, nullptr);
        element.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
        state.appendChild (element, nullptr);
    }
}
} // namespace

namespace SavedState
{
juce::ValueTree read (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters)
{
    // Whatever the framework throws on outside data, the host must not see it: the data is refused.
    try
    {
        auto state = readContainer (data, sizeInBytes);

        if (! state.isValid() || ! state.getType().toString().equalsIgnoreCase (parameters.state.getType().toString()))
            return {};

        giveEveryElementAFiniteValue (state, parameters);
        addEveryParameterNotNamed (state, parameters);

        // Kept text is written back escaped, up to six times its size: what cannot be saved within
        // the limit would be refused on the next load, so it is refused now.
        if (const auto xml = state.createXml())
            if (xml->toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8() + 256 <= (size_t) maxBytes)
                return state;

        return {};
    }
    catch (...)
    {
        return {};
    }
}

void write (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    if (const auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}
} // namespace SavedState
