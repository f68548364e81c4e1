#pragma once

// A host's stream that hands over or takes at most `piece` bytes per call and stops after `limit`,
// for the VST3 door tests and the VST3 fuzzer. Its claimed size is the true one unless given: some
// hosts report a wrong size, even a negative one.
#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

class ScriptedStream final : public Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::IBStream, Steinberg::ISizeableStream>>
{
public:
    using int32 = Steinberg::int32;
    using int64 = Steinberg::int64;
    using tresult = Steinberg::tresult;

    ScriptedStream (std::vector<char> bytesIn, int32 pieceIn, int64 limitIn, std::optional<int64> claimedSize = {})
        : bytes (std::move (bytesIn)), piece (std::max<int32> (1, pieceIn)), limit (limitIn),
          claimed (claimedSize.value_or ((int64) bytes.size()))
    {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n
            = (int32) std::max<int64> (0, std::min<int64> ({ numBytes, piece, limit - position, (int64) bytes.size() - position }));
        // memcpy from an empty vector's null data is undefined even for no bytes.
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto n = (int32) std::max<int64> (0, std::min<int64> ({ numBytes, piece, limit - position }));
        bytes.resize ((size_t) std::max<int64> ((int64) bytes.size(), position + n));
        if (n > 0)
            std::memcpy (bytes.data() + position, buffer, (size_t) n);
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = n;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) bytes.size() + pos;
        position = std::clamp<int64> (position, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = claimed;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return Steinberg::kNotImplemented; }

    std::vector<char> bytes;

private:
    int32 piece;
    int64 limit, position = 0, claimed;
};
