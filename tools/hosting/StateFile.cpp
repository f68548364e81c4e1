/*
 * Checks a saved state from the outside in: the size of the whole, the container's header and
 * stated length, then the XML text it holds. Expat feeds that text to a Reader, whose handlers
 * count depth and elements, gather text and stop the parser at the first thing out of place.
 * checkStateFile() then reports the Reader's reason, or else expat's own error, as a
 * stateFileError. The plug-in states are not decoded here, only measured and accepted or refused.
 */
#include "hosting/StateFile.h"

#include "../../Source/StateContainer.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace session
{
namespace
{
// The host writes exactly this: a root and up to two children holding text.
constexpr int maxDepth = 2;
constexpr int maxElements = 3;

struct Reader
{
    XML_Parser parser = nullptr;
    juce::String problem;
    int depth = 0, elements = 0;
    juce::String text;

    // Expat may still deliver a callback after XML_StopParser, so a later reason must not replace
    // the first. XML_FALSE makes the stop final, and XML_Parse then returns an error.
    void refuse (const juce::String& why)
    {
        if (problem.isEmpty())
            problem = why;
        XML_StopParser (parser, XML_FALSE);
    }

    static void XMLCALL start (void* self, const XML_Char* nameText, const XML_Char**)
    {
        auto& r = *static_cast<Reader*> (self);
        const auto name = juce::String::fromUTF8 (nameText);
        if (++r.depth > maxDepth)
            return r.refuse ("it nests deeper than a host's state does");
        if (++r.elements > maxElements)
            return r.refuse ("it holds more elements than a host's state does");
        if (r.depth == 1 && name != "VST3PluginState")
            return r.refuse ("its root is <" + name.substring (0, 40) + ">, not <VST3PluginState>");
        if (r.depth == 2 && name != "IComponent" && name != "IEditController")
            return r.refuse ("it holds <" + name.substring (0, 40) + ">, which a host's state does not");
        // Starting afresh at each element drops the whitespace before and between the children, so
        // end() sees one child's text alone.
        r.text.clear();
    }

    static void XMLCALL end (void* self, const XML_Char*)
    {
        auto& r = *static_cast<Reader*> (self);
        // The depth still counts the element being closed, so 2 means a child of the root. An
        // empty child is refused, as it has neither a count nor a dot.
        if (r.depth == 2 && ! isBoundedBase64 (r.text.trim()))
            return r.refuse ("a plug-in state in it is not a base64 block of at most " + juce::String (maxStateFileBytes) + " bytes");
        --r.depth;
    }

    static void XMLCALL characters (void* self, const XML_Char* s, int length)
    {
        auto& r = *static_cast<Reader*> (self);
        // Tested before appending, so the gathered text stays within twice the bound.
        if (r.text.getNumBytesAsUTF8() + (size_t) length > (size_t) maxStateFileBytes * 2)
            return r.refuse ("it is larger than a host's state");
        r.text += juce::String::fromUTF8 (s, length);
    }

    static void XMLCALL doctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (self)->refuse ("it declares a document type, which a host's state does not");
    }

    // The framework's base64 block: the byte count, a dot, the characters. The count is allocated
    // before anything is decoded.
    static bool isBoundedBase64 (const juce::String& block)
    {
        // At most nine digits keep the count far inside 64 bits before it is compared: a count of
        // 16777216 passes, 16777217 does not.
        const auto count = block.upToFirstOccurrenceOf (".", false, false);
        return block.containsChar ('.') && count.isNotEmpty() && count.length() <= 9 && count.containsOnly ("0123456789")
            && count.getLargeIntValue() <= maxStateFileBytes
            && block.fromFirstOccurrenceOf (".", false, false)
                   .containsOnly (".+0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    }
};
} // namespace

void checkStateFile (const juce::MemoryBlock& data, const juce::String& shownName)
{
    const auto damaged = [&] (const juce::String& why) { fail (stateFileError, shownName + " is no state file: " + why); };

    if ((juce::int64) data.getSize() > maxStateFileBytes)
        damaged ("it is larger than " + juce::String (maxStateFileBytes) + " bytes");

    const auto header = StateContainer::headerOf (data.getData(), data.getSize());
    if (! header)
        damaged ("it does not start with a host's state container (\"VC2!\")");
    const auto length = (juce::int64) header->statedLength;
    // The container's first 8 bytes are not part of the text, so a file of 108 bytes can state a
    // length of at most 100.
    if (length <= 0 || length > (juce::int64) data.getSize() - 8)
        damaged ("its stated length does not fit the file");
    const auto* text = header->text;
    // The text ends at the first NUL, which XML does not allow, or at the stated length if there
    // is none. The size bound checked above makes the cast to int lossless.
    const auto textLength = (int) (std::find (text, text + length, '\0') - text);

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser { XML_ParserCreate ("UTF-8"),
                                                                                                  &XML_ParserFree };
    if (parser == nullptr)
        damaged ("there is no memory to read it");

    Reader reader;
    reader.parser = parser.get();
    XML_SetUserData (parser.get(), &reader);
    XML_SetElementHandler (parser.get(), Reader::start, Reader::end);
    XML_SetCharacterDataHandler (parser.get(), Reader::characters);
    XML_SetStartDoctypeDeclHandler (parser.get(), Reader::doctype);

    // XML_TRUE says that this is the whole document, so an element left open is an error too. The
    // Reader's reason goes first, because expat would report only that parsing was aborted.
    if (XML_Parse (parser.get(), text, textLength, XML_TRUE) != XML_STATUS_OK || reader.problem.isNotEmpty())
        damaged (reader.problem.isNotEmpty()
                     ? reader.problem
                     : juce::String ("its XML is broken at line ") + juce::String ((int) XML_GetCurrentLineNumber (parser.get())) + " ("
                         + XML_ErrorString (XML_GetErrorCode (parser.get())) + ")");
    if (reader.elements == 0)
        damaged ("it holds no state");
}
} // namespace session
