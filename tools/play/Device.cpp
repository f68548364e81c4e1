#include "Device.h"

#include <cstdlib>
#include <dlfcn.h>

namespace play
{
namespace
{
// libjack prints why it cannot reach a server, over several lines; the message here says it in one.
void quietenJack()
{
    if (auto* jack = dlopen ("libjack.so.0", RTLD_LAZY)) // the library the framework loads, once
        for (const auto* setter : { "jack_set_error_function", "jack_set_info_function" })
            if (auto* set = reinterpret_cast<void (*) (void (*) (const char*))> (dlsym (jack, setter)))
                set ([] (const char*) {});
}

std::unique_ptr<juce::AudioIODeviceType> deviceType (const juce::String& driver)
{
    if (driver == "jack")
        quietenJack();
    std::unique_ptr<juce::AudioIODeviceType> type (driver == "jack" ? juce::AudioIODeviceType::createAudioIODeviceType_JACK()
                                                                    : juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    if (type == nullptr)
        fail (deviceUnavailable, "this build of zelvora-play has no " + driver.toUpperCase() + " support");
    type->scanForDevices();
    return type;
}

juce::String jackServerName()
{
    const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != 0 ? juce::String (name) : juce::String ("default");
}
} // namespace

juce::StringArray listOutputDevices (const juce::String& driver) { return deviceType (driver)->getDeviceNames (false); }

std::unique_ptr<juce::AudioIODevice> openOutputDevice (const juce::String& driver, const juce::String& name, int rate, int buffer)
{
    const auto type = deviceType (driver);
    const auto names = type->getDeviceNames (false);
    if (names.isEmpty() && (driver == "jack" || name.isEmpty()))
    {
        if (driver == "jack")
            fail (deviceUnavailable,
                  "no JACK server \"" + jackServerName()
                      + "\" is running, or libjack cannot be loaded (start one: jackd -d alsa; or use --driver alsa)");
        fail (deviceUnavailable, "ALSA offers no output device (no sound card, and no default device configured)");
    }

    const auto chosen = name.isNotEmpty() ? name : names[juce::jmax (0, type->getDefaultDeviceIndex (false))];
    if (! names.contains (chosen))
        fail (deviceUnavailable,
              "no " + driver.toUpperCase() + " output device \"" + chosen + "\" ("
                  + (names.isEmpty() ? juce::String ("there is none")
                                     : "there are: \"" + names.joinIntoString ("\", \"") + "\"; see --list-devices")
                  + ")");

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (chosen, {}));
    if (device == nullptr)
        fail (deviceUnavailable, "cannot open " + driver.toUpperCase() + " device \"" + chosen + "\"");

    juce::BigInteger outputs;
    outputs.setRange (0, 2, true);
    const auto error = device->open ({}, outputs, rate, buffer);
    if (error.isNotEmpty())
        fail (deviceUnavailable, "cannot open " + driver.toUpperCase() + " device \"" + chosen + "\": " + error);
    if (device->getActiveOutputChannels().countNumberOfSetBits() < 1)
        fail (deviceUnavailable, driver.toUpperCase() + " device \"" + chosen + "\" has no output to play into");
    return device;
}
} // namespace play
