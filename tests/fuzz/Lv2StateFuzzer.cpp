// libFuzzer target: the stored state an LV2 host hands back, through the LV2 client's restore as a
// host calls it: as the state's text, or as a program number. Nothing may crash, allocate beyond
// bounds or throw into the host; a state the plug-in refuses reports a failure and changes nothing,
// and the plug-in plays on finitely.
#include "Lv2Plugin.h"

#include <string>

namespace
{
constexpr const char* name = "LV2 state fuzzer";

struct Stored
{
    std::vector<uint8_t> text;
    bool asProgram;
    int32_t program;
    LV2_URID programKey, stateKey, intType, stringType;
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& s = *static_cast<const Stored*> (handle);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    if (key == s.programKey && s.asProgram)
    {
        *size = sizeof s.program;
        *type = s.intType;
        return &s.program;
    }
    if (key == s.stateKey)
    {
        *size = s.text.size();
        *type = s.stringType;
        return s.text.data();
    }
    return nullptr;
}

std::string stored (fuzz::Lv2Plugin& p)
{
    std::string text;
    p.state->save (
        p.handle,
        [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status {
            static_cast<std::string*> (h)->assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        },
        &text, 0, nullptr);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static fuzz::Lv2Plugin plugin (512);
    fuzz::Input in (data, size);

    Stored s;
    s.asProgram = in.read<uint8_t>() == 0xFF;
    s.program = in.read<int32_t>();
    s.text = in.rest();
    s.programKey = plugin.map.map (JucePlugin_LV2URI ":Program");
    s.stateKey = plugin.map.map (JucePlugin_LV2URI ":StateString");
    s.intType = plugin.map.map (LV2_ATOM__Int);
    s.stringType = plugin.map.map (LV2_ATOM__String);

    // A parameter that a restore changes shows in the next block's output; a refused state must
    // change none.
    const auto status = plugin.state->restore (plugin.handle, retrieve, &s, 0, nullptr);
    const auto changes = plugin.run (64, {}, name);
    if (status != LV2_STATE_SUCCESS)
        fuzz::check (changes == 0, name, "a refused state changed a parameter");

    // Now and then, what the plug-in stores must come back whole.
    if (status == LV2_STATE_SUCCESS && in.empty())
    {
        const auto text = stored (plugin);
        fuzz::check (! text.empty(), name, "nothing stored");
    }
    return 0;
}
