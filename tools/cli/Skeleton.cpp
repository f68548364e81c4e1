/*
 * Takes a command from its raw argv to its exit code. runCommand makes descriptors 0 to 2 valid,
 * decodes the arguments, starts JUCE, installs the signal handlers, parses the options and only
 * then calls the command's body; what is thrown on the way comes back as a return value through
 * reportFailure. The handler only records signals in two atomics, so a body has to watch them
 * itself. runCommand does not call checkOutputs either: that is left to the body.
 */
#include "cli/Skeleton.h"

#include "cli/Bundle.h"
#include "core/SafeReplace.h"
#include "plot/Plot.h"

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace session
{
std::atomic<int> stopSignal { 0 };
std::atomic<int> stopRequests { 0 };

namespace
{
void askToStop (int signal)
{
    // Stored before the count rises, so that whoever sees a count above 0 also finds the signal's
    // number.
    stopSignal = signal;
    ++stopRequests;
}

bool outputWasClosed = false;

// A closed descriptor 0, 1 or 2 would be the next one opened: a socket of the framework's would then
// take the audio meant for standard output.
void openStandardStreams()
{
    // Upwards, because open returns the lowest free number: with 0 and 2 closed, the first open
    // gives 0 and the second gives 2. The dup2 is for when another number comes back.
    for (const auto fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        if (::fcntl (fd, F_GETFD) < 0)
        {
            // Noted now, since once /dev/null is in place the descriptor looks like any open one.
            if (fd == STDOUT_FILENO)
                outputWasClosed = true;
            const auto opened = ::open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd)
            {
                ::dup2 (opened, fd);
                ::close (opened);
            }
        }
}
} // namespace

// One line on stderr, whatever the message holds: it may quote a whole line of a file.
int reportFailure (Command command, int code, const juce::String& message)
{
    if (! printsFailure (code))
        return code;
    // Replaced character for character, so "a\r\nb" becomes "a", two spaces and "b".
    auto line = message.replaceCharacters ("\r\n", "  ").trim();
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
    openStandardStreams();
    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
        {
            // A name in another encoding would reach the file system changed, and be "not found".
            if (! juce::CharPointer_UTF8::isValidString (argv[i], std::numeric_limits<int>::max()))
                fail (usageError,
                      "argument " + juce::String (i) + " is not UTF-8 text: "
                          + juce::String (juce::CharPointer_UTF8 (argv[i])).substring (0, 80) + " (names of files must be UTF-8 as well)");
            args.add (juce::String::fromUTF8 (argv[i]));
        }

        // Lives until the try block is left, so JUCE is up for the whole of the body.
        juce::ScopedJuceInitialiser_GUI juceRunning;
        for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signal, askToStop);

        auto options = parseArguments (args, juce::File::getCurrentWorkingDirectory(), command);
        // Answered before a bundle is looked for, so --help does not depend on one.
        if (options.help)
        {
            std::cout << helpText (command, help);
            return ok;
        }
        // Below the command line a score names the bundle it plays; listing devices loads none.
        if (! options.listDevices)
            options.plugin = bundleToLoad (options.plugin);
        // On stderr, as standard output may be carrying the audio.
        if (! options.quiet)
            for (const auto& note : options.notes)
                std::cerr << commandName (command) << ": " << note << "\n";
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

bool standardOutputWasClosed() { return outputWasClosed; }

void checkOutputs (const Options& o)
{
    const auto inputs = inputFiles (o);
    if (o.output != juce::File())
        checkReplaceable (o.output, "output", o.force, inputs);
    if (o.plot != juce::File())
    {
        checkPlotFile (o.plot);
        checkReplaceable (o.plot, "picture", o.force, inputs);
    }
    if (o.saveState != juce::File())
        checkReplaceable (o.saveState, "state file", o.force, inputs);
    if (o.savePreset != juce::File())
        checkReplaceable (o.savePreset, "preset file", o.force, inputs);

    // Nor one output written over another.
    const juce::File outputs[] { o.output, o.plot, o.saveState, o.savePreset };
    // Each pair is compared once. Unset files equal one another, hence the first test: with only
    // output and saveState set, plot and savePreset would otherwise count as a clash.
    for (size_t i = 0; i < std::size (outputs); ++i)
        for (size_t j = 0; j < i; ++j)
            if (outputs[i] != juce::File() && outputs[i] == outputs[j])
                fail (usageError, outputs[i].getFullPathName() + " is named for two outputs");
}
} // namespace session
