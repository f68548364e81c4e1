/*
 * Builds, stores and reads back saved state for the tests. Text passes through document() and
 * container() to become bytes that restore() hands to the processor; save() and savedText() go the
 * opposite way. setAll() and expectValues() set and check the four parameters around such a trip.
 */
#pragma once

// Saved state as bytes, the way hosts store and hand it back.

#include "Fixtures.h"

#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?> )";
// Holds the default values, with the parameters sorted by ID, not in host order.
inline const std::string newInstanceDocument = declaration
    + R"(<PARAMETERS><PARAM id="baseFreq" value="200.0"/>)"
      R"(<PARAM id="binauralFreq" value="20.0"/><PARAM id="levelDb" value="-24.0"/>)"
      R"(<PARAM id="preset" value="0.0"/></PARAMETERS>)";

// Shifting gives the lowest byte first on any machine: 300 is written as 2c 01 00 00.
inline void appendLittleEndian (Bytes& out, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<unsigned char> ((v >> (8 * i)) & 0xffu));
}

// The container hosts store: "VC2!", the text's length, the text, a zero byte.
inline Bytes container (const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    Bytes out { 'V', 'C', '2', '!' };
    // A given lengthField replaces the true length, so a test can store one that does not match
    // the text. The closing zero is not counted.
    appendLittleEndian (out, lengthField.value_or (static_cast<juce::uint32> (text.size())));
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
    return out;
}

inline std::string document (const std::string& body, const std::string& root = "PARAMETERS")
{
    // Body and root go in unescaped, so malformed markup can be built too.
    return declaration + "<" + root + ">" + body + "</" + root + ">";
}

inline Bytes save (ZelvoraAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    // Copies the bytes, because the block that owns them ends with this function.
    return { data, data + block.getSize() };
}

inline std::string savedText (ZelvoraAudioProcessor& p)
{
    const auto bytes = save (p);
    // Drops the 4 signature bytes, the 4 length bytes and the closing zero, so the save must hold
    // at least 9 bytes.
    return { bytes.begin() + 8, bytes.end() - 1 };
}

inline void restore (ZelvoraAudioProcessor& p, const Bytes& bytes)
{
    p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}
struct Values
{
    // In real units and in host order, which the brace initialisers in the tests depend on.
    float preset, baseFreq, binauralFreq, levelDb;
};

inline void expectValues (ZelvoraAudioProcessor& p, const Values& v)
{
    // A NaN equals nothing, so a parameter that became one fails here as well.
    EXPECT_FLOAT_EQ (valueOf (p, "preset"), v.preset);
    EXPECT_FLOAT_EQ (valueOf (p, "baseFreq"), v.baseFreq);
    EXPECT_FLOAT_EQ (valueOf (p, "binauralFreq"), v.binauralFreq);
    EXPECT_FLOAT_EQ (valueOf (p, "levelDb"), v.levelDb);
}

inline void setAll (ZelvoraAudioProcessor& p, const Values& v)
{
    setValue (p, "preset", v.preset);
    setValue (p, "baseFreq", v.baseFreq);
    setValue (p, "binauralFreq", v.binauralFreq);
    setValue (p, "levelDb", v.levelDb);
}
