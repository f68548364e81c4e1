// zelvora-player: the listener's window onto the sessions that zelvora-play plays from a terminal.
#include "player/Memory.h"
#include "cli/Options.h"
#include "core/Numbers.h"
#include "player/PlayerComponent.h"
#include "player/Style.h"

#include <iostream>

namespace player
{
namespace
{
// The raw string ends at the first closing bracket followed by a double quote, so the help text
// must not contain that pair.
const char* const usage = R"(usage: zelvora-player [options] [SESSION]

Opens a window that shows the session (the picture of zelvora-play --plot, with the play position),
plays it through ALSA or JACK as zelvora-play does, and remembers where it stopped. SESSION is a
file that zelvora-play --session reads (.session, or SBaGen's .sbg). Options:

  --driver alsa|jack   the audio layer (default: the one chosen last time, else ALSA)
  --device NAME        its output device (see zelvora-play --list-devices)
  --sleep MINUTES|end  fade out and stop after MINUTES of playing, or at the session's end
  --help               this text

Any other option of zelvora-play applies over every session the window opens (--from, --loop,
--stop-fade, --buffer, --set ...). Keys: space plays and pauses, the arrows seek by 10 seconds
(60 with Shift), + and - change the volume, Home goes back to the start, Ctrl+O opens a file.
)";

// Holds references to the source and the memory through its content, so both must outlive it;
// Application creates and destroys them in that order.
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow (SessionSource& source, Memory& memory, const StartingChoices& choices)
        : juce::DocumentWindow ("ZelvoraFree Player", style::background, juce::DocumentWindow::allButtons, false)
    {
        // Put on the desktop once made: each change of its kind on the desktop replaces the
        // system's window, and whoever found the first one (a test, the window manager) loses it.
        setUsingNativeTitleBar (true);
        // The true makes the window take the component's size, which centreWithSize reads back
        // below.
        setContentOwned (new PlayerComponent (source, memory, choices), true);
        setResizable (true, true);
        setResizeLimits (720, 520, 4096, 3072);
        centreWithSize (getWidth(), getHeight());
        addToDesktop();
        setVisible (true);
        // Focus can go to a component only once it is showing, so this follows setVisible; without
        // it the keys would do nothing until the first click.
        if (auto* content = getContentComponent())
            content->grabKeyboardFocus();
    }

    // The cast holds because the constructor installs a PlayerComponent and nothing here replaces
    // it.
    PlayerComponent& player() { return *static_cast<PlayerComponent*> (getContentComponent()); }
    // Closing takes the same road as a quit from the system, so the sound fades out here too.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

class Application final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "ZelvoraFree Player"; }
    const juce::String getApplicationVersion() override { return ZELVORA_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    // Sorts the arguments into sleep, session and the rest, then builds source, memory and window
    // in that order. Each early exit calls quit() and returns: quit() only asks the message loop
    // to end, so without the return the window would still be made.
    void initialise (const juce::String&) override
    {
        StartingChoices choices;
        juce::StringArray rest;
        const auto args = getCommandLineParameterArray();
        try
        {
            for (int i = 0; i < args.size(); ++i)
            {
                // A word is taken as the session if its extension says so, or if it comes last and
                // does not follow a "--" option. With "--from 60 night.sbg", 60 goes to the rest
                // and night.sbg is the session; with "--from 60" alone, 60 stays the option's
                // value.
                const auto& a = args[i];
                if (a == "--help" || a == "-h")
                {
                    std::cout << usage;
                    quit();
                    return;
                }
                if (a == "--sleep" || a.startsWith ("--sleep="))
                {
                    // Past the end a StringArray gives an empty string, so a bare "--sleep" at the
                    // end reads nothing out of bounds.
                    const auto value = a.contains ("=") ? a.fromFirstOccurrenceOf ("=", false, false) : args[++i];
                    // Zero stands for "end", which is why a typed 0 is refused below: "--sleep 30"
                    // gives 30.0, "--sleep end" gives 0.0, "--sleep 0" fails.
                    choices.sleepMinutes = value == "end" ? 0.0 : session::parseNumber (value, session::usageError, "--sleep", "min");
                    if (*choices.sleepMinutes < 0.0 || (value != "end" && *choices.sleepMinutes <= 0.0))
                        session::fail (session::usageError, "--sleep takes minutes (more than 0) or end, not " + value);
                }
                else if (a == "--session" && i + 1 < args.size() && ! choices.session.has_value())
                    choices.session = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
                else if (! a.startsWith ("-") && ! choices.session.has_value()
                         && (isSessionName (a) || (i == args.size() - 1 && (i == 0 || ! args[i - 1].startsWith ("--")))))
                    choices.session = juce::File::getCurrentWorkingDirectory().getChildFile (a);
                else
                    rest.add (a);
            }
            // Inside the try, so that a Failure thrown while it is built also ends as a message
            // and an exit code.
            source = std::make_unique<SessionSource> (rest, juce::File::getCurrentWorkingDirectory());
        }
        catch (const session::Failure& failure)
        {
            std::cerr << "zelvora-player: " << failure.message << "\n";
            // The failure's code becomes the exit code of the process, for scripts to test.
            setApplicationReturnValue (failure.code);
            quit();
            return;
        }
        // Without a display the framework has nowhere to put the window.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            // Checked after the arguments, so --help and mistakes in the options are answered
            // without a display as well.
            std::cerr << "zelvora-player: no display to open the window on (DISPLAY is not set)\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }
        memory = std::make_unique<Memory> (configFolder().getChildFile ("player.json"));
        window = std::make_unique<MainWindow> (*source, *memory, choices);
    }

    void shutdown() override
    {
        // The window goes first, since its content still refers to the other two. After an early
        // exit the pointers are null and the resets do nothing.
        window.reset();
        memory.reset();
        source.reset();
    }

    void systemRequestedQuit() override
    {
        // The sound fades out before the window goes.
        if (window != nullptr)
            window->player().stopThen ([] { juce::JUCEApplication::quit(); });
        else
            quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    // Looks at the name alone, not at the disk; a missing file still counts as a session. The
    // unchecked constructor accepts relative names, which File otherwise objects to.
    static bool isSessionName (const juce::String& a)
    {
        return juce::File::createFileWithoutCheckingPath (a).hasFileExtension (session::sessionFileExtensions);
    }

    std::unique_ptr<SessionSource> source;
    std::unique_ptr<Memory> memory;
    std::unique_ptr<MainWindow> window;
};
} // namespace player

START_JUCE_APPLICATION (player::Application)
