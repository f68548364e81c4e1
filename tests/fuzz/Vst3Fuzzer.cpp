// libFuzzer target: a VST3 host that makes whatever calls its input spells, with whatever values:
// set-ups, blocks of any length with parameter changes, the controller's value and text calls, the
// MIDI mapping, states through streams that stop part way, bus arrangements. The plug-in is built
// from the same patched client as the bundle. Nothing may crash, read or write outside a buffer,
// throw into the host, or leave a non-finite sample or value.
#include "FuzzInput.h"
#include "../support/ScriptedStream.h"

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <string>
#include <tuple>

#include <cmath>
#include <limits>

// Reads fuzzer bytes as a short script of VST3 host calls and runs it against the plug-in behind
// this factory function. The entry point picks up to six calls per input, and the helpers draw
// each call's arguments from the same run of bytes, so one byte can change the meaning of those
// after it. Component and controller are created once and live on, so activation, parameters and
// state carry over from one input to the next. Most return codes are ignored: what counts is that
// samples and normalised values stay in bounds.
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr const char* name = "VST3 fuzzer";

// The MIDI controller ids form a block of 2080, 16 channels of 130 controllers: offsets 128 and
// 129 are the last two of channel 0, and 2079 = 15 * 130 + 129 is the last of channel 15.
// 0xFFFFFFFF is VST3's value for no parameter. checkValues asks for every id in this list, so even
// one the controller does not know must read as a number from 0 to 1.
const ParamID parameterIds[] = { 1167385311,       425574633,        1565833306,        69784354, 0x62797073, 0x6D636D00,
                                 0x6D636D00 + 128, 0x6D636D00 + 129, 0x6D636D00 + 2079, 0,        0xFFFFFFFF };

// One parameter's automation for one block, fixed at construction. Points are handed over just as
// the input spelled them: offsets may be negative, past the block's end, out of order or repeated.
class Queue final : public U::Implements<U::Directly<IParamValueQueue>>
{
public:
    Queue (ParamID idIn, std::vector<std::pair<int32, ParamValue>> p) : id (idIn), points (std::move (p)) {}
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& value) override
    {
        // The check comes before the cast, since a negative index turned into size_t would be a
        // huge one.
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        std::tie (offset, value) = points[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }

private:
    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

// Holds the queues of one process call. Nothing merges them by id, so the plug-in can meet two
// queues for the same parameter.
class Changes final : public U::Implements<U::Directly<IParameterChanges>>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }

    // Keeps the queues alive: getParameterData hands out plain pointers without adding a
    // reference, so they are good only as long as this object.
    std::vector<IPtr<Queue>> queues;
};

// Always empty for a reader and accepts whatever is written without keeping it. Having no state,
// one object can serve as both the input and the output list.
class Events final : public U::Implements<U::Directly<IEventList>>
{
public:
    int32 PLUGIN_API getEventCount() override { return 0; }
    tresult PLUGIN_API getEvent (int32, Event&) override { return kResultFalse; }
    tresult PLUGIN_API addEvent (Event&) override { return kResultOk; }
};

struct Plugin
{
    Plugin()
    {
        auto* factory = GetPluginFactory();
        // Takes the classes by category, not by position, because the order in which a factory
        // lists them is not fixed. owned takes over the reference that createInstance returns,
        // without adding another.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);
            FUnknown* object = nullptr;
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, IComponent::iid, (void**) &object) == kResultOk)
                component = owned (static_cast<IComponent*> (object));
            else if (std::strcmp (info.category, kVstComponentControllerClass) == 0
                     && factory->createInstance (info.cid, IEditController::iid, (void**) &object) == kResultOk)
                controller = owned (static_cast<IEditController*> (object));
        }
        factory->release();
        // Has to precede the initialize calls, which go through both pointers.
        fuzz::check (component != nullptr && controller != nullptr, name, "no component or controller");
        component->initialize (nullptr);
        controller->initialize (nullptr);
        // The processor is a second interface of the component, not another object, so activation
        // through one and processing through the other act on the same instance.
        processor = U::cast<IAudioProcessor> (component);
        auto a = U::cast<IConnectionPoint> (component);
        auto b = U::cast<IConnectionPoint> (controller);
        // Each connect call tells only the object it is called on about its peer, so the link
        // needs both.
        a->connect (b);
        b->connect (a);
        // May stay null if the controller offers no mapping; the mapping call in the switch checks
        // for that.
        mapping = U::cast<IMidiMapping> (controller);
    }

    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IMidiMapping> mapping;
};

// Half of the first byte's values lead to the table of awkward numbers, which random bits would
// seldom hit; the other half take a raw double, which can be any bit pattern, including other NaNs
// and denormals.
double readValue (fuzz::Input& in)
{
    const double special[] = { std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               0.0,
                               0.5,
                               1.0,
                               -1.0,
                               1.0e300 };
    return in.read<uint8_t>() < 128 ? in.pick (special) : in.read<double>();
}

void process (Plugin& p, fuzz::Input& in)
{
    const int32 counts[] = { 0, 1, 64, 511, 512, 513, 1000, 4096, -1, std::numeric_limits<int32>::min() };
    // 250 of the 256 byte values choose from the table; the other six give a free length from 0 to
    // 8192.
    const auto numSamples = in.read<uint8_t>() < 250 ? in.pick (counts) : (int32) (in.read<uint16_t>() % 8193);
    // A negative count gets empty buffers but still reaches the plug-in as it is, so any sample
    // written for it lands outside them.
    const auto frames = (size_t) std::max (0, numSamples);
    const auto channels = (int32) (in.read<uint8_t>() % 4);

    // Each channel is its own allocation of exactly the announced length, so that a sanitizer sees
    // a write one sample too far. The 0.25 fill is a valid sample: a channel the plug-in leaves
    // alone passes the check at the end.
    std::vector<std::vector<float>> store ((size_t) channels, std::vector<float> (frames, 0.25f));
    std::vector<float*> pointers;
    for (auto& s : store)
        pointers.push_back (s.data());
    AudioBusBuffers bus {};
    bus.numChannels = channels;
    bus.channelBuffers32 = pointers.data();

    ProcessContext context {};
    // The context's rate is independent of the one given at set-up, and may be NaN, infinite or
    // negative.
    context.sampleRate = readValue (in);
    context.state = in.read<uint8_t>() % 2 == 0 ? ProcessContext::kPlaying : 0;
    context.projectTimeSamples = in.read<int64>();

    Changes changes;
    // Up to three queues of up to two points each; a queue without points is possible as well.
    for (auto q = in.read<uint8_t>() % 4; q > 0; --q)
    {
        const auto id = in.pick (parameterIds);
        std::vector<std::pair<int32, ParamValue>> points;
        for (auto n = in.read<uint8_t>() % 3; n > 0; --n)
            points.emplace_back (in.read<int32>(), readValue (in));
        changes.queues.push_back (owned (new Queue (id, std::move (points))));
    }
    Events events;

    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = numSamples;
    // One time in eight the bus count is 0 although the outputs pointer is still set.
    data.numOutputs = in.read<uint8_t>() % 8 == 0 ? 0 : 1;
    data.outputs = &bus;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.outputEvents = &events;
    data.processContext = in.read<uint8_t>() % 8 == 0 ? nullptr : &context;
    // The result is not looked at, since refusing the block is as good an answer as playing it.
    // The component may also be inactive here, after an earlier call in the script.
    p.processor->process (data);

    for (const auto& channel : store)
        for (const auto s : channel)
            fuzz::check (std::isfinite (s) && std::abs (s) <= 1.0001f, name, "a sample is not finite or beyond full scale");
}

void textEntry (Plugin& p, fuzz::Input& in)
{
    const auto id = in.pick (parameterIds);
    // Mostly 0 to 39 characters, and in six of 256 cases up to 65535. The loop below also ends
    // when the input runs out, so the text can be shorter.
    const auto length = in.read<uint8_t>() < 250 ? (size_t) (in.read<uint8_t>() % 40) : (size_t) in.read<uint16_t>();
    std::u16string text;
    for (size_t i = 0; i < length && ! in.empty(); ++i)
    {
        // Enough characters to spell signed and exponent numbers, "nan", "inf", "Hz" and "dB",
        // plus unpaired surrogates, which are not valid UTF-16.
        const char16_t common[] = { u'0', u'5', u'9', u'.',   u'-',   u'+',   u'e', u'E', u' ', u'n',
                                    u'a', u'i', u'f', 0xD800, 0xDC00, 0xFFFF, u'H', u'z', u'd', u'B' };
        text += in.read<uint8_t>() < 200 ? in.pick (common) : in.read<char16_t>();
    }
    // Starts outside 0 to 1, so that a call which reports success without writing a value fails
    // the check.
    ParamValue value = -7.0;
    if (p.controller->getParamValueByString (id, reinterpret_cast<TChar*> (text.data()), value) == kResultTrue)
        fuzz::check (value >= 0.0 && value <= 1.0, name, "a text gave a value outside 0 to 1");
}

void checkValues (Plugin& p)
{
    for (const auto id : parameterIds)
    {
        const auto value = p.controller->getParamNormalized (id);
        fuzz::check (std::isfinite (value) && value >= 0.0 && value <= 1.0, name, "a parameter reports a value outside 0 to 1");
    }
}

// Built on first use and kept for the whole process. A failure can therefore depend on earlier
// inputs and need not repeat when its own input is run alone.
Plugin& plugin()
{
    static Plugin p;
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = plugin();
    fuzz::Input in (data, size);

    for (int calls = 0; calls < 6 && ! in.empty(); ++calls)
    {
        // The byte modulo 10 selects the call: 23 gives 3, a parameter set on the controller.
        // Adding a case means raising the 10, and that changes what existing corpus inputs do.
        switch (in.read<uint8_t>() % 10)
        {
            case 0:
            {
                const double rates[] = { 48000.0,
                                         44100.0,
                                         8000.0,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         0.0,
                                         -48000.0,
                                         1.0e300,
                                         541.0,
                                         1.0e-300 };
                // A prepared size of 1 runs a long block a sample at a time, which the table test covers; here
                // the smallest is 16, so that the fuzzer keeps its pace.
                const int32 blocks[] = { 512, 16, 64, 0, -1, 2048, (1 << 20) + 1, std::numeric_limits<int32>::max() };
                // Braces fix the reading order: first the block size, then the rate.
                ProcessSetup setup { kRealtime, kSample32, in.pick (blocks), in.pick (rates) };
                // VST3 expects set-ups on an inactive component. If this one is refused,
                // activation goes ahead all the same, on whatever set-up stood before.
                p.component->setActive (false);
                p.processor->setupProcessing (setup);
                p.component->setActive (true);
                p.processor->setProcessing (true);
                break;
            }
            case 1: process (p, in); break;
            case 2: textEntry (p, in); break;
            case 3: p.controller->setParamNormalized (in.pick (parameterIds), readValue (in)); break;
            case 4:
            {
                String128 text {};
                p.controller->getParamStringByValue (in.pick (parameterIds), readValue (in), text);
                break;
            }
            case 5:
            {
                ParamID id = 0;
                const auto bus = in.read<int8_t>();
                const auto channel = in.read<int16>();
                // Bus, channel and controller are signed and not limited to the table, so negative
                // and far too large numbers reach the mapping.
                if (p.mapping != nullptr && p.mapping->getMidiControllerAssignment (bus, channel, in.read<int16>(), id) == kResultTrue)
                    fuzz::check (id >= 0x6D636D00 && id < 0x6D636D00 + 2080, name, "a MIDI mapping named no controller parameter");
                break;
            }
            case 6:
            {
                // The claimed size is read apart from the bytes, so it can be negative, too small
                // or too large for what the stream holds.
                const auto piece = (int32) in.read<uint16_t>();
                const auto limit = (int64) in.read<uint16_t>();
                const auto claimed = (int64) in.read<int32>();
                const auto bytes = in.bytes (in.read<uint16_t>());
                const auto stream = owned (new ScriptedStream ({ bytes.begin(), bytes.end() }, piece, limit, claimed));
                p.component->setState (stream);
                break;
            }
            case 7:
            {
                const auto stream = owned (new ScriptedStream ({}, (int32) in.read<uint16_t>(), (int64) in.read<uint16_t>(), 0));
                p.component->getState (stream);
                break;
            }
            case 8:
            {
                SpeakerArrangement arrangements[2] = { in.read<SpeakerArrangement>(), in.read<SpeakerArrangement>() };
                // No count exceeds 2, the length of the array above: a plug-in that reads as many
                // entries as it was told stays inside it whenever the pointer is not null.
                const int32 counts[] = { 0, 1, 2, -1, std::numeric_limits<int32>::min() };
                p.component->setActive (false);
                p.processor->setBusArrangements (in.read<uint8_t>() % 2 ? arrangements : nullptr, in.pick (counts),
                                                 in.read<uint8_t>() % 2 ? arrangements : nullptr, in.pick (counts));
                p.component->setActive (true);
                break;
            }
            // Switches activation on its own, so that later blocks also meet an inactive
            // component.
            default: p.component->setActive (in.read<uint8_t>() % 2); break;
        }
        // Runs after every call, so a bad value is caught next to the call that caused it.
        checkValues (p);
    }
    return 0;
}
