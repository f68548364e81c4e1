// The container hosts store a state in, as the framework writes it: "VC2!", the text's length as a
// signed little-endian int, the text. Read here alone, by the plug-in's state door and by the
// commands' check of a state file; each decides what a length beyond the data means.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace StateContainer
{
struct Header
{
    const char* text; // just after the header
    int statedLength; // as the header gives it: it may be 0, negative or beyond the data
};

// None for data that does not start with the header, or holds nothing after it.
inline std::optional<Header> headerOf (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356u)
        return std::nullopt;
    return Header { bytes + 8, static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4)) };
}
} // namespace StateContainer
