// libFuzzer target: the atom sequence an LV2 host hands the plug-in's event input in `run`, in a
// buffer that ends where a protected page begins, with blocks of any length: events and object
// properties of any declared size, patch:Set with any value, time positions with any numbers, MIDI.
// Nothing may read outside the sequence, crash or leave a non-finite sample.
#include "Lv2Plugin.h"

namespace
{
constexpr const char* name = "LV2 atom fuzzer";
constexpr int32_t maxBlock = 256;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static fuzz::Lv2Plugin plugin (maxBlock);
    fuzz::Input in (data, size);

    // Up to twice the announced length: beyond it, the block is silence.
    const auto frames = (uint32_t) (in.read<uint16_t>() % (2 * maxBlock + 1));
    const auto honest = in.read<uint8_t>() % 4 != 0;
    const auto declared = in.read<uint32_t>();

    // The sequence: its atom header, then the input's bytes as its body (unit and padding first).
    auto body = in.rest();
    std::vector<uint8_t> sequence (sizeof (LV2_Atom));
    sequence.insert (sequence.end(), body.begin(), body.end());
    auto* atom = reinterpret_cast<LV2_Atom*> (sequence.data());
    atom->type = plugin.map.map (LV2_ATOM__Sequence);
    atom->size = honest ? (uint32_t) body.size() : std::min<uint32_t> (declared, (uint32_t) body.size());

    plugin.run (frames, sequence, name);
    return 0;
}
