/*
 * Lets tests act as a VST3 host: load a bundle, run audio blocks through it, and save or restore
 * its state. Plugin's constructor takes the component and controller through loading, initialising
 * and connecting, and activate() must follow before a Block is made. Constructing a Block runs
 * process() once: ParameterChanges and EventList carry input to the plug-in, and the samples and
 * output events stay in the Block to be read. stateOf() and setState() work on the component
 * alone, so they tell the controller nothing.
 */
#pragma once

// The host side of VST3 that the SDK's hosting helpers leave out: event lists and parameter changes,
// and a plug-in loaded, initialised and connected the way hosts do it.
#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host
{
// The SDK's names this header uses, each named once rather than whole namespaces opened.
namespace U = Steinberg::U;
using Steinberg::FUnknown;
using Steinberg::IBStream;
using Steinberg::int32;
using Steinberg::IPtr;
using Steinberg::kInvalidArgument;
using Steinberg::kResultOk;
using Steinberg::MemoryStream;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::BusInfo;
using Steinberg::Vst::Event;
using Steinberg::Vst::HostApplication;
using Steinberg::Vst::IAudioProcessor;
using Steinberg::Vst::IComponent;
using Steinberg::Vst::IConnectionPoint;
using Steinberg::Vst::IEditController;
using Steinberg::Vst::IEventList;
using Steinberg::Vst::IParameterChanges;
using Steinberg::Vst::IParamValueQueue;
using Steinberg::Vst::kAudio;
using Steinberg::Vst::kEvent;
using Steinberg::Vst::kInput;
using Steinberg::Vst::kOutput;
using Steinberg::Vst::kRealtime;
using Steinberg::Vst::kSample32;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;
using Steinberg::Vst::ProcessContext;
using Steinberg::Vst::ProcessData;
using Steinberg::Vst::ProcessSetup;

// Events keep the order in which they were added; nothing sorts them by sampleOffset, so the
// caller adds them in time order.
class EventList final : public U::Implements<U::Directly<IEventList>>
{
public:
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        // The check comes before the cast to size_t, which would turn -1 into a huge index. On an
        // empty list index 0 is refused too.
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Event& e) override
    {
        // The copy is shallow: anything the event points to, such as the bytes of a data event,
        // still belongs to whoever added it.
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Event> events;
};

class ParamValueQueue final : public U::Implements<U::Directly<IParamValueQueue>>
{
public:
    explicit ParamValueQueue (ParamID idIn) : id (idIn) {}

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 offset, ParamValue value, int32& index) override
    {
        // Read before the point is added, the count is the new point's own index: 0 for the first,
        // 1 for the second.
        index = getPointCount();
        points.emplace_back (offset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

class ParameterChanges final : public U::Implements<U::Directly<IParameterChanges>>
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // The pointer is borrowed, as the list keeps its own reference.
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        // Makes a new queue even for an id that already has one, so a second set() for the same
        // parameter adds a queue, not a point.
        index = getParameterCount();
        // owned() takes over the reference that a new object starts with, so the queue is released
        // with the list. The vector holds pointers, so a queue handed out earlier stays where it
        // is when the vector grows.
        queues.push_back (owned (new ParamValueQueue (id)));
        return queues.back().get();
    }

    // value is normalised, from 0 to 1, and the default offset puts the change at the block's
    // first sample.
    void set (ParamID id, ParamValue value, int32 offset = 0)
    {
        int32 index = 0;
        addParameterData (id, index)->addPoint (offset, value, index);
    }

    std::vector<IPtr<ParamValueQueue>> queues;
};

// A plug-in as a host holds it: module, component, processor and controller, initialised, connected
// and with the controller told the component's state.
struct Plugin
{
    explicit Plugin (const std::string& bundle)
    {
        std::string error;
        module = VST3::Hosting::Module::create (bundle, error);
        if (module == nullptr)
            throw std::runtime_error ("cannot load " + bundle + ": " + error);

        // The search goes on after a match, so with several audio effect classes the last one
        // would be used.
        for (const auto& info : module->getFactory().classInfos())
            if (info.category() == kVstAudioEffectClass)
                component = module->getFactory().createInstance<IComponent> (info.ID());
        if (component == nullptr || component->initialize (hostContext()) != kResultOk)
            throw std::runtime_error ("no component");

        processor = U::cast<IAudioProcessor> (component);
        TUID controllerId;
        // A component that names no controller class leaves controller null, and the check below
        // then throws.
        if (component->getControllerClassId (controllerId) == kResultOk)
            controller = module->getFactory().createInstance<IEditController> (VST3::UID (controllerId));
        if (processor == nullptr || controller == nullptr || controller->initialize (hostContext()) != kResultOk)
            throw std::runtime_error ("no processor or controller");

        // Connection points are optional here: a plug-in that lacks them on either side is still
        // accepted.
        componentConnection = U::cast<IConnectionPoint> (component);
        controllerConnection = U::cast<IConnectionPoint> (controller);
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        MemoryStream state;
        if (component->getState (&state) == kResultOk)
        {
            // Writing left the position at the end; without the seek the controller would start
            // reading there and find nothing.
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
        }
    }

    // Undoes the setup in reverse: processing stops first, then the two sides are disconnected,
    // and terminate() comes last, while both objects are still alive.
    ~Plugin()
    {
        if (active)
            deactivate();
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        controller->terminate();
        component->terminate();
    }

    // maxBlock is the most frames a later Block may have. VST3 fixes the order: setupProcessing()
    // while the component is inactive, then setActive(), then setProcessing().
    void activate (double rate, int32 maxBlock)
    {
        // As hosts do: every bus that the plug-in declares active by default is switched on.
        for (auto type : { kAudio, kEvent })
            for (auto direction : { kInput, kOutput })
                for (int32 i = 0; i < component->getBusCount (type, direction); ++i)
                {
                    BusInfo info {};
                    if (component->getBusInfo (type, direction, i, info) == kResultOk && (info.flags & BusInfo::kDefaultActive))
                        component->activateBus (type, direction, i, true);
                }

        // The struct takes the block size before the rate, the other way round from this method's
        // parameters.
        ProcessSetup setup { kRealtime, kSample32, maxBlock, rate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk
            || processor->setProcessing (true) != kResultOk)
            throw std::runtime_error ("cannot activate");
        active = true;
    }

    void deactivate()
    {
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    // One application object serves every Plugin and, being static, outlives those made inside
    // tests.
    static FUnknown* hostContext()
    {
        static HostApplication application;
        return &application;
    }

    // Declared first so that it is destroyed last: the interface pointers below must be released
    // while the plug-in's code is still loaded.
    VST3::Hosting::Module::Ptr module;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentConnection, controllerConnection;
    bool active = false;
};
inline std::vector<char> stateOf (IComponent& component)
{
    MemoryStream stream;
    if (component.getState (&stream) != kResultOk)
        return {};
    return { stream.getData(), stream.getData() + stream.getSize() };
}

inline tresult setState (IComponent& component, const std::vector<char>& data)
{
    MemoryStream stream;
    int32 written = 0;
    stream.write (const_cast<char*> (data.data()), (int32) data.size(), &written);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    return component.setState (&stream);
}

// Runs process() on a stereo output of n frames with the given context, changes and events. Each
// channel has guard samples after its n, which the plug-in must leave as they are.
struct Block
{
    // Not zero, so that silence written past the end shows up as well, and exact in binary, so
    // that == is reliable.
    static constexpr float untouched = 0.5f;
    static constexpr size_t guard = 64;

    // n must not exceed the maxBlock given to activate(). With n = 512 each store has 576 samples,
    // and indices 512 to 575 are the guard.
    Block (Plugin& plugin, int32 n, ProcessContext* context, ParameterChanges* changes = nullptr, EventList* eventsIn = nullptr)
        : left ((size_t) n), right ((size_t) n), leftStore ((size_t) n + guard, untouched), rightStore ((size_t) n + guard, untouched)
    {
        float* channels[] = { leftStore.data(), rightStore.data() };
        AudioBusBuffers out {};
        out.numChannels = 2;
        out.channelBuffers32 = channels;

        // What is not set below stays zero: no input buses and no output parameter changes. The
        // channel pointers are local, so they are valid only during process().
        ProcessData data {};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        data.inputEvents = eventsIn;
        data.outputEvents = &eventsOut;
        data.processContext = context;
        result = plugin.processor->process (data);

        // Leaves out the guard, so left.size() is the frame count that tests loop over.
        std::copy_n (leftStore.begin(), n, left.begin());
        std::copy_n (rightStore.begin(), n, right.begin());
    }

    bool guardsUntouched() const
    {
        const auto untouchedFrom = [] (const std::vector<float>& store, size_t n) {
            return std::all_of (store.begin() + (long) n, store.end(), [] (float s) { return s == untouched; });
        };
        return untouchedFrom (leftStore, left.size()) && untouchedFrom (rightStore, right.size());
    }

    std::vector<float> left, right;
    std::vector<float> leftStore, rightStore;
    EventList eventsOut;
    tresult result;
};

inline ProcessContext transport (bool playing)
{
    // The song position stays zero in every context, so tests count samples themselves. The rate
    // must match the one given to activate().
    ProcessContext context {};
    context.sampleRate = 48000.0;
    context.state = playing ? ProcessContext::kPlaying : 0;
    return context;
}
} // namespace host
