// The factory presets as DAWs meet them: read with the VST3 SDK's own preset reader, and loaded into the
// built plug-in through the SDK's interfaces.
#include "Vst3Host.h"
#include "public.sdk/source/vst/utility/stringconvert.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// The preset files are checked first as bytes at fixed offsets and through PresetFile, then by
// loading them into one plug-in instance and reading its parameters back as text. Both tests walk
// factoryPresets, where a name is at once the file's name and the text the preset parameter must
// show. The class id links them: it must stand in each header, and loadPreset compares it before
// it restores anything.
const std::string bundle = ZELVORA_BUNDLE;
const std::filesystem::path presetDir = ZELVORA_PRESET_DIR;
// Parameters are looked up by these numbers, so they must equal the ids the plug-in registers.
constexpr ParamID presetId = 1167385311, binauralFreqId = 1565833306;
constexpr const char* componentClassId = "ABCDEF019182FAEB5A766B6F5A706D71";

struct FactoryPreset
{
    std::string name;
    double beatHz;
};

const FactoryPreset factoryPresets[] = {
    { "Focus (Beta 20 Hz)", 20.0 },
    { "Relaxation (Alpha 10 Hz)", 10.0 },
    { "Meditation (Theta 6 Hz)", 6.0 },
};

std::filesystem::path fileOf (const FactoryPreset& p) { return presetDir / (p.name + ".vstpreset"); }

// A file that cannot be opened gives an empty vector, which the size check in the header test
// catches.
std::vector<char> contentsOf (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Builds the value byte by byte, so the machine's own byte order does not matter: 30 01 00 00 in
// hex gives 0x130, or 304. The caller must make sure that sizeof (Int) bytes exist from at
// onwards.
template <typename Int>
Int littleEndianAt (const std::vector<char>& bytes, size_t at)
{
    Int value = 0;
    for (size_t i = 0; i < sizeof (Int); ++i)
        value |= (Int) ((Int) (unsigned char) bytes[at + i] << (8 * i));
    return value;
}

// owned takes over the reference that open returns without adding one. The result is null when the
// file cannot be opened, so callers check it.
IPtr<IBStream> open (const std::filesystem::path& path) { return owned (FileStream::open (path.c_str(), "rb")); }

// The controller formats its own current value. If that fails, the test is marked failed and the
// zeroed buffer gives an empty text.
std::string textOf (IEditController& controller, ParamID id)
{
    String128 text {};
    EXPECT_EQ (controller.getParamStringByValue (id, controller.getParamNormalized (id), text), kResultOk);
    return Steinberg::Vst::StringConvert::convert (text);
}
} // namespace

TEST (PresetFiles, HeaderAndChunkListAsTheSdkReadsThem)
{
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto bytes = contentsOf (fileOf (preset));
        // The header is 4 + 4 + 32 + 8 = 48 bytes: mark, version, class id and list offset. The
        // reads below rely on this.
        ASSERT_GE (bytes.size(), 48u);
        EXPECT_EQ (std::string (bytes.data(), 4), "VST3");
        EXPECT_EQ (littleEndianAt<std::int32_t> (bytes, 4), 1);
        EXPECT_EQ (std::string (bytes.data() + 8, 32), componentClassId);
        const auto listOffset = littleEndianAt<std::int64_t> (bytes, 40);
        ASSERT_GT (listOffset, 48);
        // Leaves room for the list's mark and its entry count, 4 bytes each.
        ASSERT_LE (listOffset + 8, (std::int64_t) bytes.size());
        EXPECT_EQ (std::string (bytes.data() + listOffset, 4), "List");

        auto stream = open (fileOf (preset));
        ASSERT_NE (stream, nullptr);
        PresetFile file (stream);
        ASSERT_TRUE (file.readChunkList());
        // 32 hex digits and the closing zero.
        char8 classId[33] = {};
        file.getClassID().toString (classId);
        EXPECT_STREQ (classId, componentClassId);
        ASSERT_TRUE (file.contains (kComponentState));
        const auto* component = file.getEntry (kComponentState);
        EXPECT_GT (component->size, 0);
        EXPECT_GE (component->offset, 48);
        // The state must end before the list begins.
        EXPECT_LE (component->offset + component->size, listOffset);
    }
}

TEST (PresetFiles, TheBuiltPluginLoadsEachWithItsBeat)
{
    // Shared by all presets, so each load must replace the beat the one before it left: 20, then
    // 10, then 6.
    Plugin plugin (bundle);
    FUID ours;
    ASSERT_TRUE (ours.fromString (componentClassId));

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        auto stream = open (fileOf (preset));
        ASSERT_NE (stream, nullptr);
        ASSERT_TRUE (PresetFile::loadPreset (stream, ours, plugin.component, plugin.controller));
        EXPECT_EQ (textOf (*plugin.controller, presetId), preset.name);
        // stod reads the leading number and ignores any text after it.
        EXPECT_NEAR (std::stod (textOf (*plugin.controller, binauralFreqId)), preset.beatHz, 1e-9);
    }

    // A host checks whose preset it is before it loads one.
    FUID other;
    ASSERT_TRUE (other.fromString ("00112233445566778899AABBCCDDEEFF"));
    // This preset loaded above, so only the class id can be the reason for refusal.
    auto stream = open (fileOf (factoryPresets[0]));
    EXPECT_FALSE (PresetFile::loadPreset (stream, other, plugin.component, plugin.controller));
}
