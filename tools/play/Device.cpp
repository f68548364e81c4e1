/*
 * Lists and opens output devices for two drivers: "jack" goes through Jack.h, and any other driver
 * name is taken as ALSA. Both public functions get their names from namesOrFail(), and
 * openDevice() settles on one of them, creates the device, opens it and checks that it has an
 * output. Each step that does not succeed ends in fail() with deviceUnavailable and a message
 * naming what was tried.
 */
#include "play/Device.h"

#include "play/Jack.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace play
{
using namespace session;

namespace
{
// Used for messages only. An empty variable counts as unset.
juce::String jackServerName()
{
    const auto* name = std::getenv ("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != 0 ? juce::String (name) : juce::String ("default");
}

void quietAlsa (const char*, int, const char*, int, const char*, ...) {}

// For ALSA the device type is handed back through `alsa`, since openDevice() needs it for the
// default index and to create the device; for JACK it stays null. The scan has to come before the
// names are asked for.
juce::StringArray namesOrFail (const juce::String& driver, std::unique_ptr<juce::AudioIODeviceType>& alsa)
{
    if (driver == "jack")
    {
        if (const auto names = jackOutputNames())
            return *names;
        fail (deviceUnavailable,
              "no JACK server \"" + jackServerName()
                  + "\" is running, or libjack cannot be loaded (start one: jackd -d alsa; or use --driver alsa)");
    }
    alsa.reset (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    if (alsa == nullptr)
        fail (deviceUnavailable, "this build of zelvora-play has no ALSA support");
    alsa->scanForDevices();
    return alsa->getDeviceNames (false);
}

std::unique_ptr<juce::AudioIODevice> openDevice (const juce::String& driver, const juce::String& name, int rate, int buffer)
{
    std::unique_ptr<juce::AudioIODeviceType> alsa;
    const auto names = namesOrFail (driver, alsa);
    if (names.isEmpty() && name.isEmpty())
        fail (deviceUnavailable,
              driver == "jack" ? juce::String ("the JACK server \"" + jackServerName() + "\" has no input to play into")
                               : juce::String ("ALSA offers no output device (no sound card, and no default device configured)"));

    // JACK has no default of its own here, so its first client is taken. ALSA's index may be -1
    // for no default, which becomes 0.
    const auto chosen = name.isNotEmpty() ? name : names[driver == "jack" ? 0 : juce::jmax (0, alsa->getDefaultDeviceIndex (false))];
    if (! names.contains (chosen))
        fail (deviceUnavailable,
              "no " + driver.toUpperCase() + " output device \"" + chosen + "\" ("
                  + (names.isEmpty() ? juce::String ("there is none")
                                     : "there are: \"" + names.joinIntoString ("\", \"") + "\"; see --list-devices")
                  + ")");

    std::unique_ptr<juce::AudioIODevice> device (driver == "jack" ? openJackOutput (chosen).release() : alsa->createDevice (chosen, {}));
    if (device == nullptr)
        fail (deviceUnavailable, "cannot open " + driver.toUpperCase() + " device \"" + chosen + "\"");

    // Bits 0 and 1 ask for the first two output channels; no inputs are asked for.
    juce::BigInteger outputs;
    outputs.setRange (0, 2, true);
    const auto error = device->open ({}, outputs, rate, buffer);
    if (error.isNotEmpty())
        fail (deviceUnavailable, "cannot open " + driver.toUpperCase() + " device \"" + chosen + "\": " + error);
    // An open without an error is not enough: a JackOutput counts only connected ports here, so
    // one left without links is refused at this point.
    if (device->getActiveOutputChannels().countNumberOfSetBits() < 1)
        fail (deviceUnavailable, driver.toUpperCase() + " device \"" + chosen + "\" has no output to play into");
    return device;
}
} // namespace

juce::StringArray listOutputDevices (const juce::String& driver)
{
    std::unique_ptr<juce::AudioIODeviceType> alsa;
    return namesOrFail (driver, alsa);
}

std::unique_ptr<juce::AudioIODevice> openOutputDevice (const juce::String& driver, const juce::String& name, int rate, int buffer)
{
    auto device = openDevice (driver, name, rate, buffer);
    // alsa-lib writes lines of its own to stderr (an underrun on every period once a sound server has
    // quit), and the framework's device type, gone by now, took its quiet handler with it: the
    // player says what matters in one line.
    snd_lib_error_set_handler (quietAlsa);
    return device;
}
} // namespace play
