/*
 * Turns the command line's options and a session file into objects for the window: one to show,
 * one to play. optionsFor joins the two sources, and open and prepare each run it again, so a
 * shown session and a playing run are built from separate options. The constructor parses the
 * options without a file, so a wrong one fails there and not at the first session.
 */
#include "player/SessionSource.h"

#include "session/Engine.h"
#include "core/Numbers.h"
#include "cli/Bundle.h"
#include "cli/Options.h"
#include "session/Performance.h"
#include "plot/Plot.h"
#include "formats/SessionFile.h"
#include "cli/Skeleton.h"
#include "play/Status.h"
#include "session/Session.h"

#include <cmath>

namespace player
{
using namespace session;

namespace
{
Options optionsFor (const juce::StringArray& arguments, const juce::File& file, const juce::File& workingDirectory)
{
    auto args = arguments;
    if (file != juce::File())
        args.addArray ({ "--session", file.getFullPathName() });
    auto o = parseArguments (args, workingDirectory, Command::play);
    // As runCommand gives the commands theirs: the default bundle once a session is to be played.
    if (file != juce::File())
        o.plugin = bundleToLoad (o.plugin);
    return o;
}

// Each member is built from those declared above it, options to session to engine to plan, so
// their order must stay. The session is set up at the options' own rate, not a device's.
class Opened final : public OpenedSession
{
public:
    Opened (Options o)
        : options (std::move (o)), session (options, readStartingSettings (options), options.rate),
          engine (session.host, session.automation, session.total),
          plan (planOf (options, plotTitle (options), engine, session.fades, options.rate))
    {
        const PlotLayout layout (plan);
        title = plan.title;
        seconds = plan.seconds;
        rate = options.rate;
        picture = drawPlot (plan);
        // From the beat's top to the level's bottom, so that the position line crosses everything
        // between them.
        axis = { PlotLayout::left, PlotLayout::right, layout.beat.top, layout.level.bottom };
        if (std::isfinite (options.startClock))
            clockAtStart = options.startClock;
    }

    // As the player's status line shows it: a session of tone voices alone by its first voice.
    Moment at (double t) const override
    {
        const auto v = plan.at (t);
        play::Status s;
        s.tone = v.tone;
        s.beat = v.beat;
        s.levelDb = v.levelDb;
        if (! playsInstrument (options))
            play::showTones (s, options.tones, t);
        return { s.tone, s.beat, s.levelDb };
    }

private:
    const Options options; // the session refers to them
    Session session;
    Engine engine;
    SessionPlan plan;
};

// Takes the rate it is given instead of the options' one. The performance is built on the session
// beside it, so what performance() returns must not be used after this object is gone.
class Prepared final : public PreparedRun
{
public:
    Prepared (Options o, int rateIn)
        : options (std::move (o)), session (options, readStartingSettings (options), rateIn), played (session, options.loop)
    {
        rate = rateIn;
        block = options.block;
        from = session.from;
        total = session.total;
        stopFade = options.stopFade;
        loop = options.loop;
    }

    Performance& performance() override { return played; }

private:
    const Options options;
    Session session;
    Performance played;
};
} // namespace

SessionSource::SessionSource (const juce::StringArray& args, const juce::File& cwd) : workingDirectory (cwd)
{
    // --from is where the first session starts, not an option of every session: it would be
    // checked against each one's length, and against none here.
    auto from = 0.0;
    for (int i = 0; i < args.size(); ++i)
    {
        // Takes the value along: --from 90 --loop leaves just --loop in the arguments. A last
        // --from without a value stays in and goes to the parser.
        if (args[i] == "--from" && i + 1 < args.size())
            from = parseTime (args[++i], badTiming, "--from");
        else if (args[i].startsWith ("--from="))
            from = parseTime (args[i].fromFirstOccurrenceOf ("=", false, false), badTiming, "--from");
        else
            arguments.add (args[i]);
    }
    const auto o = optionsFor (arguments, {}, workingDirectory);
    // Filled by position, so the order must follow CommandLine's fields. A driver that was not
    // asked for becomes empty here, whatever the parser put in its place.
    line = { o.driverGiven ? o.driver : juce::String(), o.device, o.buffer, o.loop, o.stopFade, from };
}

std::unique_ptr<OpenedSession> SessionSource::open (const juce::File& file) const
{
    if (! file.existsAsFile())
        fail (usageError, "no session file " + file.getFullPathName());
    auto o = optionsFor (arguments, file, workingDirectory);
    // The picture shows the whole session, wherever the command line starts it.
    o.from = 0.0;
    auto opened = std::make_unique<Opened> (std::move (o));
    opened->file = file;
    return opened;
}

std::unique_ptr<PreparedRun> SessionSource::prepare (const juce::File& file, double fromSeconds, bool loop, int rate) const
{
    auto o = optionsFor (arguments, file, workingDirectory);
    // In a session of 600 s, 700 starts at 600 and -5 at 0. Start and loop must be set before
    // Prepared is built, as its constructor passes them on.
    o.from = juce::jlimit (0.0, o.seconds, fromSeconds);
    o.loop = loop;
    return std::make_unique<Prepared> (std::move (o), rate);
}

juce::String SessionSource::titleOf (const juce::File& file)
{
    try
    {
        // Read as the commands read it, whatever its format.
        const auto title = parseArguments ({ "--session", file.getFullPathName() }, file.getParentDirectory(), Command::play).title;
        return title.isNotEmpty() ? title : file.getFileName();
    }
    catch (const Failure&)
    {
        // A session that cannot be played still gets a name to be listed by; exceptions of other
        // types go on to the caller.
        return file.getFileName();
    }
}

juce::String SessionSource::sessionPatterns()
{
    juce::StringArray patterns;
    patterns.addTokens (sessionFileExtensions, ";", {});
    // By reference, so the entries change in place: a;b becomes *.a;*.b.
    for (auto& p : patterns)
        p = "*." + p;
    return patterns.joinIntoString (";");
}
} // namespace player
