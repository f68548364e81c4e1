/*
 * Plays into a JACK client through functions looked up in libjack at run time. api() loads them
 * once, openClient() makes a client, and audioInputs() groups the server's input ports by the
 * client that owns them. JackOutput wraps such a client as a JUCE audio device: open() activates
 * and connects it, start() hands it the callback, and from then on JACK's process thread calls
 * that callback each cycle. The callback pointer and the xrun count are atomic because JACK's
 * threads and the controlling thread share them.
 */
#include "play/Jack.h"

#include "core/Failure.h"

#include <jack/jack.h>

#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace play
{
using namespace session;

namespace
{
// The functions of libjack the player calls, looked up once; null where libjack cannot be loaded.
struct Api
{
    decltype (&jack_client_open) clientOpen;
    decltype (&jack_client_close) clientClose;
    decltype (&jack_get_client_name) clientName;
    decltype (&jack_set_error_function) setErrorFunction;
    decltype (&jack_set_info_function) setInfoFunction;
    decltype (&jack_get_ports) getPorts;
    decltype (&jack_free) free;
    decltype (&jack_port_register) portRegister;
    decltype (&jack_port_get_buffer) portBuffer;
    decltype (&jack_port_name) portName;
    decltype (&jack_port_connected) portConnected;
    decltype (&jack_port_get_latency_range) latencyRange;
    decltype (&jack_connect) connect;
    decltype (&jack_set_process_callback) setProcessCallback;
    decltype (&jack_set_xrun_callback) setXrunCallback;
    decltype (&jack_on_info_shutdown) onInfoShutdown;
    decltype (&jack_activate) activate;
    decltype (&jack_deactivate) deactivate;
    decltype (&jack_get_sample_rate) sampleRate;
    decltype (&jack_get_buffer_size) bufferSize;
};

// The static is filled on the first call, and its outcome stands for the rest of the process: a
// library that could not be loaded is not tried again. The library is not closed after a
// successful load, so the pointers stay valid.
const Api* api()
{
    static const auto loaded = [] {
        Api a {};
        auto* lib = dlopen ("libjack.so.0", RTLD_LAZY);
        if (lib == nullptr)
            return a;
        bool complete = true;
        // The types come from the JACK header while the addresses come from dlsym, so each name
        // must match its field: the cast would hide a mix-up. One missing function makes the whole
        // table count as missing.
        const auto find = [&] (auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype (f)>> (dlsym (lib, name));
            complete = complete && f != nullptr;
        };
        find (a.clientOpen, "jack_client_open");
        find (a.clientClose, "jack_client_close");
        find (a.clientName, "jack_get_client_name");
        find (a.setErrorFunction, "jack_set_error_function");
        find (a.setInfoFunction, "jack_set_info_function");
        find (a.getPorts, "jack_get_ports");
        find (a.free, "jack_free");
        find (a.portRegister, "jack_port_register");
        find (a.portBuffer, "jack_port_get_buffer");
        find (a.portName, "jack_port_name");
        find (a.portConnected, "jack_port_connected");
        find (a.latencyRange, "jack_port_get_latency_range");
        find (a.connect, "jack_connect");
        find (a.setProcessCallback, "jack_set_process_callback");
        find (a.setXrunCallback, "jack_set_xrun_callback");
        find (a.onInfoShutdown, "jack_on_info_shutdown");
        find (a.activate, "jack_activate");
        find (a.deactivate, "jack_deactivate");
        find (a.sampleRate, "jack_get_sample_rate");
        find (a.bufferSize, "jack_get_buffer_size");
        if (! complete)
            return Api {};
        // libjack explains over several lines why it cannot reach a server; the player says it in one.
        a.setErrorFunction ([] (const char*) {});
        a.setInfoFunction ([] (const char*) {});
        return a;
    }();
    // clientOpen stands for the whole table, which is either complete or all null.
    return loaded.clientOpen != nullptr ? &loaded : nullptr;
}

// Null when libjack or a server is missing. Otherwise the caller owns the client and has to close
// it.
jack_client_t* openClient()
{
    const auto* jack = api();
    if (jack == nullptr)
        return nullptr;
    jack_status_t status {};
    // Named as the program that plays, so that a patchbay tells the command from the window.
    const auto name = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    // JackNoStartServer makes the call fail where no server runs, instead of starting one.
    return jack->clientOpen ((name.isNotEmpty() ? name : juce::String (JUCE_JACK_CLIENT_NAME)).toRawUTF8(), JackNoStartServer, &status);
}

// Each client's audio inputs, in the server's order.
std::vector<std::pair<juce::String, juce::StringArray>> audioInputs (jack_client_t* client)
{
    // Not null here, since the client passed in could only come from a loaded libjack.
    const auto* jack = api();
    std::vector<std::pair<juce::String, juce::StringArray>> clients;
    // The server may have altered the name asked for to make it unique, so the actual one is read
    // back. The colon keeps a client whose name merely begins the same from being skipped.
    const auto own = juce::String (jack->clientName (client)) + ":";
    if (auto** ports = jack->getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
    {
        for (auto** p = ports; *p != nullptr; ++p)
        {
            const auto port = juce::String::fromUTF8 (*p);
            if (port.startsWith (own))
                continue;
            // Ports are named CLIENT:PORT, so "system:playback_1" and "system:playback_2" both go
            // under "system". A client takes its place in the list from its first port.
            const auto name = port.upToFirstOccurrenceOf (":", false, false);
            auto known = std::find_if (clients.begin(), clients.end(), [&] (const auto& c) { return c.first == name; });
            if (known == clients.end())
                known = clients.insert (clients.end(), std::pair { name, juce::StringArray() });
            known->second.add (port);
        }
        // The array belongs to the caller and must be released with libjack's own function. The
        // names were copied into strings above.
        jack->free (ports);
    }
    return clients;
}

// Owns the client from construction on. It is meant to be taken through open(), start(), stop()
// and close() in that order; the client runs from open() on and plays silence until start().
class JackOutput final : public juce::AudioIODevice
{
public:
    JackOutput (jack_client_t* c, const juce::String& destinationIn)
        : juce::AudioIODevice (destinationIn, "JACK"), jack (*api()), client (c), destination (destinationIn)
    {}

    ~JackOutput() override
    {
        // Deactivating needs a live client, so close() has to come before clientClose().
        close();
        jack.clientClose (client);
    }

    juce::StringArray getOutputChannelNames() override { return { "out_1", "out_2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    // The server sets the rate and the period, so each list holds just its present value, and
    // open() ignores the rate and buffer it is given.
    juce::Array<double> getAvailableSampleRates() override { return { getCurrentSampleRate() }; }
    juce::Array<int> getAvailableBufferSizes() override { return { getCurrentBufferSizeSamples() }; }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    // Returns an empty string on success and the reason otherwise, as JUCE expects.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        for (int i = 0; i < 2; ++i)
            if ((ports[i]
                 = jack.portRegister (client, ("out_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0))
                == nullptr)
                return "cannot register its output ports";
        // JACK takes these callbacks only while the client is inactive, so they are set before
        // activating. The ports must exist by then too, because process() uses both without a
        // check.
        jack.setProcessCallback (client, process, this);
        jack.setXrunCallback (client, xrun, this);
        jack.onInfoShutdown (client, shutdown, this);
        if (jack.activate (client) != 0)
            return "cannot activate the client";
        active = true;

        // An active client is needed before its ports can be connected, so the destination's
        // inputs are looked up only now. A client that has gone since leaves the list empty.
        juce::StringArray inputs;
        for (const auto& c : audioInputs (client))
            if (c.first == destination)
                inputs = c.second;
        // A destination with one input gets only the left channel. The result of each call is not
        // used; what counts is whether the port turns out connected.
        for (int i = 0; i < juce::jmin (2, inputs.size()); ++i)
            jack.connect (client, jack.portName (ports[i]), inputs[i].toRawUTF8());

        // A server may make the links a moment after jack_connect returns (PipeWire's JACK does):
        // what has no output is judged once they have had time to appear.
        for (int waited = 0; waited < 3000 && getActiveOutputChannels().countNumberOfSetBits() < juce::jmin (2, inputs.size());
             waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Success even if no link appeared within the wait of about three seconds: the caller
        // learns that from getActiveOutputChannels().
        return {};
    }

    void close() override
    {
        // Stops a playing callback first, which also deactivates the client. The lines below cover
        // a device that was opened but never started, and a repeated close() does nothing.
        stop();
        if (active)
            jack.deactivate (client);
        active = false;
    }

    bool isOpen() override { return active; }

    void start (juce::AudioIODeviceCallback* c) override
    {
        if (c == nullptr)
            return;
        // The callback is prepared before it is published, because process() is already running
        // and may call it in the very next cycle.
        c->audioDeviceAboutToStart (this);
        callback.store (c);
    }

    void stop() override
    {
        // Once deactivated, the client's process callback is not running and will not run again.
        if (auto* c = callback.load(); c != nullptr)
        {
            if (active)
                jack.deactivate (client);
            active = false;
            // Cleared before audioDeviceStopped(), so isPlaying() is already false there and a
            // repeated stop() does not notify again.
            callback.store (nullptr);
            c->audioDeviceStopped();
        }
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return (int) jack.bufferSize (client); }
    double getCurrentSampleRate() override { return (double) jack.sampleRate (client); }
    // JACK's default audio type is 32-bit float.
    int getCurrentBitDepth() override { return 32; }

    // Asks the server's view afresh each time, so links made or removed later show up. Bit 0 is
    // the left port and bit 1 the right; before open() both are clear.
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger connected;
        for (int i = 0; i < 2; ++i)
            connected.setBit (i, ports[i] != nullptr && jack.portConnected (ports[i]) > 0);
        return connected;
    }
    juce::BigInteger getActiveInputChannels() const override { return {}; }

    int getOutputLatencyInSamples() override
    {
        // Zeroed, so the latency reads as 0 before the ports exist.
        jack_latency_range_t range {};
        if (ports[0] != nullptr)
            jack.latencyRange (ports[0], JackPlaybackLatency, &range);
        return (int) range.max;
    }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

private:
    // Runs on JACK's real-time thread, so it must not block or allocate.
    static int process (jack_nframes_t n, void* self)
    {
        auto& d = *static_cast<JackOutput*> (self);
        // The buffers are valid for this cycle only and have to be fetched anew each time.
        float* outs[] { static_cast<float*> (d.jack.portBuffer (d.ports[0], n)), static_cast<float*> (d.jack.portBuffer (d.ports[1], n)) };
        // Without a callback the buffers are cleared, as JACK does not silence an output port by
        // itself.
        if (auto* c = d.callback.load (std::memory_order_acquire))
            c->audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, (int) n, {});
        else
            for (auto* out : outs)
                juce::FloatVectorOperations::clear (out, (int) n);
        return 0;
    }

    static int xrun (void* self)
    {
        static_cast<JackOutput*> (self)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    // Called when the server shuts down or drops the client. The callback learns of it as a device
    // error, which LivePlayer takes as the device being gone.
    static void shutdown (jack_status_t, const char* reason, void* self)
    {
        if (auto* c = static_cast<JackOutput*> (self)->callback.load())
            c->audioDeviceError (juce::String::fromUTF8 (reason));
    }

    const Api& jack;
    jack_client_t* const client;
    const juce::String destination;
    jack_port_t* ports[2] {};
    // True from a successful activation until the client is deactivated, so that it is deactivated
    // once.
    bool active = false;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<int> xruns { 0 };
};
} // namespace

// Opens a client just for the question and closes it again. No value means that no client could be
// opened; an empty list means that a server runs but nothing takes audio in.
std::optional<juce::StringArray> jackOutputNames()
{
    auto* client = openClient();
    if (client == nullptr)
        return std::nullopt;
    juce::StringArray names;
    for (const auto& c : audioInputs (client))
        names.add (c.first);
    api()->clientClose (client);
    return names;
}

std::unique_ptr<juce::AudioIODevice> openJackOutput (const juce::String& destination)
{
    auto* client = openClient();
    // The device takes over the client and closes it in its destructor.
    return client != nullptr ? std::make_unique<JackOutput> (client, destination) : nullptr;
}
} // namespace play
