#include "formats/SessionFile.h"

#include "core/BoundedRead.h"

#include <algorithm>

namespace session
{
namespace
{
// A comment starts with '#' at the start of a line or after a space, so that values may hold one.
// Walked once: indexing a line by character would cost time in the square of its length.
juce::String withoutComment (const juce::String& line)
{
    juce::juce_wchar previous = ' ';
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '#' && juce::CharacterFunctions::isWhitespace (previous))
            return juce::String (line.getCharPointer(), p);
        previous = *p;
    }
    return line;
}

juce::String firstWord (const juce::String& text)
{
    return text.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}
} // namespace

std::optional<juce::StringArray> SessionLine::values (int count) const
{
    if (count == 0)
        return rest.isEmpty() ? std::optional (juce::StringArray()) : std::nullopt;
    if (rest.isEmpty())
        return std::nullopt;
    if (count == 1)
        return juce::StringArray (unquote (rest));

    const auto first = firstWord (rest);
    const auto after = rest.substring (first.length()).trim();
    if (after.isEmpty())
        return std::nullopt;
    return juce::StringArray (first, after);
}

SessionFile readSessionFile (const juce::File& file, const juce::String& shownName)
{
    // Read whole and checked line by line: no session is anywhere near this large.
    const auto read = readWholeFile (file, (size_t) maxSessionFileBytes);
    if (read.missing)
        fail (usageError, "no session file " + shownName);
    if (! read.data)
        fail (usageError, shownName + " is no session file: it " + read.problem);
    const auto& data = *read.data;

    // Text, every byte of it: a NUL would end the text early and drop every line after it unseen.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto lineAt = [&] (size_t at) { return shownName + ":" + juce::String (1 + (int) std::count (bytes, bytes + at, '\n')) + ": "; };
    if (const auto* nul = std::find (bytes, bytes + data.getSize(), '\0'); nul != bytes + data.getSize())
        fail (usageError, lineAt ((size_t) (nul - bytes)) + "a NUL byte: this is no session file (text, one option a line)");
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) data.getSize()))
    {
        // The first line that is not UTF-8 text.
        size_t start = 0;
        for (size_t i = 0; i <= data.getSize(); ++i)
            if (i == data.getSize() || bytes[i] == '\n')
            {
                if (! juce::CharPointer_UTF8::isValidString (bytes + start, (int) (i - start)))
                    break;
                start = i + 1;
            }
        fail (usageError, lineAt (start) + "not UTF-8 text: a session file is text, one option a line");
    }
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (bytes, (int) data.getSize()));

    SessionFile session { file.getFileName(), file.getParentDirectory(), {} };
    for (const auto& line : lines)
        if (const auto text = line.trim(); text.startsWithChar ('#') && text.substring (1).trim().isNotEmpty())
        {
            session.title = text.substring (1).trim();
            break;
        }

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = withoutComment (lines[i]).trim();
        if (line.isEmpty())
            continue;
        const auto name = firstWord (line);
        session.lines.push_back ({ shownName + ":" + juce::String (i + 1) + ": ", name.startsWith ("--") ? name.substring (2) : name,
                                   line.substring (name.length()).trim() });
    }
    return session;
}

juce::String unquote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.length() >= 2 && ((t.startsWithChar ('"') && t.endsWithChar ('"')) || (t.startsWithChar ('\'') && t.endsWithChar ('\''))))
        return t.substring (1, t.length() - 1);
    return t;
}
} // namespace session
