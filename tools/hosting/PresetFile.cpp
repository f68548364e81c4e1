/*
 * Reads a VST3 preset from memory and checks each offset and count against the data's size before
 * using it. The header gives the class ID and the place of the chunk list, and the list gives the
 * chunks, so later reads rest on the earlier checks. A check that does not hold ends in fail()
 * with stateFileError, and the code after it counts on fail() not returning.
 */
#include "hosting/PresetFile.h"

namespace session
{
namespace
{
// "VST3", format version, class ID as 32 ASCII characters, offset of the chunk list.
constexpr size_t headerSize = 4 + 4 + 32 + 8;
constexpr size_t entrySize = 4 + 8 + 8;
} // namespace

PresetFileInfo readPresetFile (const juce::MemoryBlock& data, const juce::String& shownName)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    const auto damaged = [&] (const juce::String& why) { fail (stateFileError, shownName + " is a damaged VST3 preset: " + why); };
    const auto int32At = [&] (size_t at) { return (juce::int32) juce::ByteOrder::littleEndianInt (bytes + at); };
    const auto int64At = [&] (size_t at) { return (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + at); };

    if (size < 4 || std::memcmp (bytes, "VST3", 4) != 0)
        fail (stateFileError, shownName + " is no VST3 preset file (it does not start with \"VST3\")");
    if (size < headerSize)
        damaged ("the header is cut short");
    if (const auto version = int32At (4); version < 1)
        damaged ("format version " + juce::String (version));

    PresetFileInfo info;
    info.classId = juce::String::fromUTF8 (bytes + 8, 32);
    if (info.classId.length() != 32 || ! info.classId.containsOnly ("0123456789abcdefABCDEF"))
        damaged ("the class ID is not 32 hexadecimal digits");

    const auto listOffset = int64At (40);
    if (listOffset < (juce::int64) headerSize || listOffset > (juce::int64) size - 8)
        damaged ("the chunk list lies outside the file");
    const auto list = (size_t) listOffset;
    if (std::memcmp (bytes + list, "List", 4) != 0)
        damaged ("no chunk list where the header points");

    const auto count = int32At (list + 4);
    // Dividing the room left avoids a product that could overflow: with the list at 148 in a file
    // of 196 bytes, 40 bytes follow "List" and the count, so at most 2 entries fit.
    if (count < 1 || (size_t) count > (size - list - 8) / entrySize)
        damaged ("the chunk list has " + juce::String (count) + " entries, which do not fit");

    for (juce::int32 i = 0; i < count; ++i)
    {
        const auto entry = list + 8 + (size_t) i * entrySize;
        const auto id = juce::String::fromUTF8 (bytes + entry, 4);
        const auto offset = int64At (entry + 4), length = int64At (entry + 12);
        // A chunk must lie between the header and the list. Subtracting keeps offset + length from
        // overflowing: with the list at 148, offset 48 allows a length of 100 but not 101.
        if (offset < (juce::int64) headerSize || length < 0 || offset > listOffset || length > listOffset - offset)
            damaged ("chunk \"" + id + "\" lies outside the file's data");
        info.chunks.add (id);
    }

    if (! info.chunks.contains ("Comp"))
        damaged ("it holds no component state (\"Comp\" chunk)");
    info.classId = info.classId.toUpperCase();
    return info;
}
} // namespace session
