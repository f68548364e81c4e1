#pragma once

// What an LV2 host hands a plug-in, for the test hosts and the fuzzers: a URID map, the options
// with the block length, and buffers that end where a protected page begins, so that a read or a
// write one byte past the end faults at once.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2host
{
class UridMap
{
public:
    LV2_URID map (const std::string& uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
};

// The features JUCE's LV2 client asks for, with the given maximum block length.
struct Features
{
    explicit Features (UridMap& map, int32_t maxBlock) : blockLength (maxBlock)
    {
        options[0]
            = { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (LV2_ATOM__Int), &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        list[0] = &urid;
        list[1] = &optionsFeature;
        list[2] = &bounded;
        list[3] = nullptr;
        urid.data = &map.feature;
    }

    Features (const Features&) = delete;

    int32_t blockLength;
    LV2_Options_Option options[2];
    LV2_Feature urid { LV2_URID__map, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* list[4];
};

// `size` bytes whose last byte is followed by a page that may be neither read nor written.
class GuardedBuffer
{
public:
    explicit GuardedBuffer (size_t sizeIn) : size (sizeIn)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        pages = (size + page - 1) / page + 1;
        base = static_cast<char*> (mmap (nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED)
            throw std::runtime_error ("no memory");
        mprotect (base + (pages - 1) * page, page, PROT_NONE);
        data = base + (pages - 1) * page - size;
    }

    ~GuardedBuffer() { munmap (base, pages * (size_t) sysconf (_SC_PAGESIZE)); }

    GuardedBuffer (const GuardedBuffer&) = delete;

    char* data = nullptr;
    size_t size;

private:
    char* base = nullptr;
    size_t pages = 0;
};

// An atom sequence built event by event, with sizes as a careless or hostile host sets them.
class Sequence
{
public:
    explicit Sequence (UridMap& map) : sequenceType (map.map (LV2_ATOM__Sequence)) { bytes.resize (sizeof (LV2_Atom_Sequence)); }

    // An event whose header claims `declaredSize` body bytes, followed by `body` (which may be shorter).
    void add (int64_t frame, LV2_URID type, const std::vector<char>& body, uint32_t declaredSize)
    {
        LV2_Atom_Event event {};
        event.time.frames = frame;
        event.body.type = type;
        event.body.size = declaredSize;
        append (&event, sizeof event);
        append (body.data(), body.size());
        bytes.resize ((bytes.size() + 7) & ~(size_t) 7);
    }

    void add (int64_t frame, LV2_URID type, const std::vector<char>& body) { add (frame, type, body, (uint32_t) body.size()); }

    // The whole sequence, its size field set to what it holds (or to `declared`).
    std::vector<char> finish (int64_t declared = -1) const
    {
        auto out = bytes;
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (out.data());
        sequence->atom.type = sequenceType;
        sequence->atom.size = declared >= 0 ? (uint32_t) declared : (uint32_t) (out.size() - sizeof (LV2_Atom));
        return out;
    }

private:
    void append (const void* p, size_t n)
    {
        const auto* c = static_cast<const char*> (p);
        bytes.insert (bytes.end(), c, c + n);
    }

    LV2_URID sequenceType;
    std::vector<char> bytes;
};

// An object atom's body: id 0, its type, and (key, value atom) properties.
class ObjectBody
{
public:
    explicit ObjectBody (LV2_URID otype)
    {
        LV2_Atom_Object_Body head { 0, otype };
        append (&head, sizeof head);
    }

    template <typename T>
    ObjectBody& property (LV2_URID key, LV2_URID type, T value, uint32_t declaredSize = sizeof (T))
    {
        LV2_Atom_Property_Body head { key, 0, { declaredSize, type } };
        append (&head, sizeof head);
        append (&value, sizeof value);
        bytes.resize ((bytes.size() + 7) & ~(size_t) 7);
        return *this;
    }

    std::vector<char> bytes;

private:
    void append (const void* p, size_t n)
    {
        const auto* c = static_cast<const char*> (p);
        bytes.insert (bytes.end(), c, c + n);
    }
};
} // namespace lv2host
