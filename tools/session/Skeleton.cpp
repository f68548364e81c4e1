/*
 * Takes a command from its raw arguments to its exit code, and sets up the session it plays.
 * runCommand parses the arguments, then prints the help or calls the body, and turns a thrown
 * failure into one line on stderr and a code. The session's constructor builds its members from
 * the options in their declared order, where later ones use earlier ones.
 */
#include "Skeleton.h"

#include <csignal>
#include <cmath>
#include <exception>
#include <iostream>

namespace session
{
std::atomic<int> stopSignal { 0 };

namespace
{
// Runs as a signal handler, where hardly more than a lock-free atomic store is allowed; a later
// signal replaces the number of an earlier one.
void askToStop (int signal) { stopSignal = signal; }

// The automation starts from the values the starting settings leave.
Layers& withStartingSettings (Layers& layers, const Options& o, const StartingSettings& settings)
{
    applyStartingSettings (layers, o, settings);
    return layers;
}

// Rounds to the nearest sample, so 0.5 s at 44100 Hz is 22050.
juce::int64 samples (double seconds, int rate) { return (juce::int64) std::llround (seconds * rate); }
} // namespace

// One line on stderr, whatever the message holds: it may quote a whole line of a file.
int reportFailure (Command command, int code, const juce::String& message)
{
    if (! printsFailure (code))
        return code;
    auto line = message.replaceCharacters ("\r\n", "  ").trim();
    // Cuts to 400 characters and then adds the dots, so a shortened message is 403 long.
    if (line.length() > 400)
        line = line.substring (0, 400) + "...";
    std::cerr << commandName (command) << ": " << line << "\n";
    return code;
}

juce::String helpText (Command command, const HelpText& text)
{
    return juce::String (text.about).trim() + "\n\noptions:\n" + optionsHelp (command) + "\n" + juce::String (text.notes).trim() + "\n\n"
        + exitCodesHelp (command);
}

int runCommand (int argc, char** argv, Command command, const HelpText& help, const std::function<int (const Options&)>& body)
{
    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        // Lives until the try block is left, so JUCE is still up while the body and its objects
        // are torn down.
        juce::ScopedJuceInitialiser_GUI juceRunning;
        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signal, askToStop);

        const auto options = parseArguments (args, juce::File::getCurrentWorkingDirectory(), command);
        if (options.help)
        {
            std::cout << helpText (command, help);
            return ok;
        }
        return body (options);
    }
    catch (const Failure& failure)
    {
        return reportFailure (command, failure.code, failure.message);
    }
    catch (const std::exception& e)
    {
        return reportFailure (command, renderFailed, juce::String ("internal error: ") + e.what());
    }
    catch (...)
    {
        return reportFailure (command, renderFailed, "internal error: an unknown exception");
    }
}

Session::Session (const Options& o, const StartingSettings& settings, int rateIn)
    : options (o), rate (rateIn), total (samples (o.seconds, rate)), from (juce::jmin (samples (o.from, rate), total)), layers (o, rate),
      host (layers.first()), automation (withStartingSettings (layers, o, settings), o.points, total), fades {
          samples (o.fadeIn, rate), samples (o.fadeOut, rate), total, from, from > 0 ? samples (resumeFadeSeconds, rate) : 0
      }
{
    // Checked before a voice starts, so a session that is too loud fails without having played.
    layers.checkHeadroom (automation);
    for (auto& voice : layers.voices)
        voice->start (automation, from);
}
} // namespace session
