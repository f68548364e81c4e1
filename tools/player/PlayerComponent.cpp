/*
 * Builds the player's window and turns clicks, keys, dropped files and timer ticks into runs of
 * sound. An action that needs the present run out of the way, such as a seek, a new device,
 * another file or quitting, records its follow-up in after and asks playback to stop; ended() then
 * carries it out once the run is over. position holds the resting place between runs and the
 * target of a pending restart, while a run that plays on is asked for its own. The timer ticks
 * during a run to move the readout and to watch the sleep deadline. Places, volume and device go
 * through memory, which must be saved after a change to keep it.
 */
#include "player/PlayerComponent.h"

#include "core/Numbers.h"
#include "play/Status.h"
#include "player/Style.h"
#include "../../Source/Instrument.h"

#include <cmath>
#include <iostream>

namespace player
{
namespace
{
constexpr int uiHz = 30; // the most the moving parts are painted per second
// The slider's lowest value; setVolume() turns exactly this value into silence.
constexpr double volumeFloorDb = -60.0;
// Minutes. They double as item ids in the sleep list, each with 100 added.
const int sleepChoices[] { 15, 30, 45, 60 };
// Ids 1 and 2 are the fixed entries, and this one is for a time from the command line. It stays
// below 100 so that it cannot meet a minutes id.
constexpr int customSleepId = 3;

// Whole seconds, rounded down, so a second shows only once it has passed: 59.9 is shown as 59
// seconds. Negative times count as zero.
juce::String timeText (double seconds) { return session::formatTime (std::floor (juce::jmax (0.0, seconds))); }

// One decimal, or a dash where the session has no finite value at that point.
juce::String hz (double v) { return std::isfinite (v) ? juce::String (v, 1) + " Hz" : juce::String ("-"); }

// The examples installed with the program, or those of the source tree it was built from.
juce::File examplesFolder()
{
    // Looked up from the executable's folder, not the working directory, so it does not matter
    // where the program is started. The installed folder is tried first.
    const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (const auto& candidate : { here.getChildFile ("../share/zelvorafree/examples"), here.getChildFile (ZELVORA_BUILT_EXAMPLES) })
        if (candidate.isDirectory())
            return candidate;
    // Neither folder exists: callers get an empty File.
    return {};
}

// Text that does not fit is squeezed to no less than 70% of its width before it is cut short.
void styleLabel (juce::Label& label, float size, juce::Colour colour, bool bold = false)
{
    label.setFont (juce::FontOptions (size, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, colour);
    label.setMinimumHorizontalScale (0.7f);
}
} // namespace

//==================================================================================================
IconButton::IconButton (const juce::String& name, Icon i, bool p) : juce::Button (name), icon (i), primary (p) { setTitle (name); }

void IconButton::setIcon (Icon i)
{
    icon = i;
    repaint();
}

// Draws a filled circle with the icon inside it, all sized from the shorter side so that the
// button stays round in any bounds. A 56 by 56 button gives a circle of 52 and an icon unit s of
// 10.4.
void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat().reduced (2.0f);
    const auto d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const auto circle = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
    // The states are tried in order: a disabled button looks disabled even under the mouse, and a
    // pressed one darkens rather than brightens.
    auto fill = primary ? style::accent : style::raised;
    if (! isEnabled())
        fill = fill.withAlpha (0.35f);
    else if (down)
        fill = fill.darker (0.25f);
    else if (highlighted)
        fill = fill.brighter (0.15f);
    g.setColour (fill);
    g.fillEllipse (circle);
    // The focus ring lies inside the circle, so it is not clipped at the button's edge.
    if (hasKeyboardFocus (false))
    {
        g.setColour (style::text);
        g.drawEllipse (circle.reduced (1.0f), 1.5f);
    }

    const auto ink = primary ? style::background : style::text;
    g.setColour (isEnabled() ? ink : ink.withAlpha (0.5f));
    const auto c = circle.getCentre();
    // Half the icon's height for play and pause; the offsets below are multiples of it.
    const auto s = d * 0.2f;
    juce::Path p;
    if (icon == Icon::play)
        p.addTriangle (c.x - s * 0.75f, c.y - s, c.x - s * 0.75f, c.y + s, c.x + s * 1.1f, c.y);
    else if (icon == Icon::pause)
    {
        // The bars span -0.9 s to -0.25 s and 0.25 s to 0.9 s, which leaves a centred gap of half
        // a unit.
        p.addRoundedRectangle (c.x - s * 0.9f, c.y - s, s * 0.65f, 2.0f * s, 1.5f);
        p.addRoundedRectangle (c.x + s * 0.25f, c.y - s, s * 0.65f, 2.0f * s, 1.5f);
    }
    else
        p.addRoundedRectangle (c.x - s * 0.8f, c.y - s * 0.8f, 1.6f * s, 1.6f * s, 1.5f);
    g.fillPath (p);
}

//==================================================================================================
PlayerComponent::PlayerComponent (SessionSource& s, Memory& m, const StartingChoices& choices) : source (s), memory (m)
{
    setTitle ("ZelvoraFree Player");
    // Needed for keyPressed() to receive the shortcuts.
    setWantsKeyboardFocus (true);

    // The command line's device first (ALSA where it names a device alone), else the one chosen
    // last time, else ALSA's default.
    const auto& line = source.commandLine();
    // Either option on the command line replaces the remembered pair as a whole, so a driver from
    // one is never combined with a device name from the other.
    const auto fromLine = line.driver.isNotEmpty() || line.device.isNotEmpty();
    driver = fromLine ? line.driver : memory.driver();
    if (driver.isEmpty())
        driver = "alsa";
    device = fromLine ? line.device : memory.device();

    styleLabel (title, 21.0f, style::text, true);
    title.setText ("ZelvoraFree Player", juce::dontSendNotification);
    styleLabel (fileName, 12.5f, style::faintText);
    styleLabel (time, 26.0f, style::text, true);
    time.setTitle ("Time");
    styleLabel (clock, 14.0f, style::faintText);
    clock.setTitle ("Clock time");
    styleLabel (beat, 15.0f, style::text);
    beat.setTitle ("Beat");
    styleLabel (band, 15.0f, style::accent, true);
    band.setTitle ("Band");
    styleLabel (tone, 15.0f, style::text);
    tone.setTitle ("Tone");
    styleLabel (level, 15.0f, style::text);
    level.setTitle ("Level");
    styleLabel (sleepLeft, 13.0f, style::faintText);
    sleepLeft.setTitle ("Sleep timer");
    styleLabel (message, 13.5f, style::background);
    message.setTitle ("Message");
    message.setColour (juce::Label::backgroundColourId, style::warning);
    styleLabel (volumeLabel, 13.0f, style::faintText);
    volumeLabel.setText ("Volume", juce::dontSendNotification);
    // The message label is left out: it is added hidden below and appears only through
    // showMessage().
    for (auto* label : { &title, &fileName, &time, &clock, &beat, &band, &tone, &level, &sleepLeft, &volumeLabel })
        addAndMakeVisible (*label);
    for (auto* label : { &time, &beat, &tone, &level })
        label->setJustificationType (juce::Justification::centredLeft);
    addChildComponent (message);
    // Shown by openSession() for a session that has a clock time at its start.
    clock.setVisible (false);

    openButton.setTooltip ("Open a session file (Ctrl+O)");
    openButton.onClick = [this] { chooseFile(); };
    // JUCE flips the toggle before onClick runs, so the handler reads the new state and passes it
    // on.
    libraryButton.setClickingTogglesState (true);
    libraryButton.setTooltip ("Your sessions and the examples");
    libraryButton.onClick = [this] { showLibrary (libraryButton.getToggleState()); };
    soundButton.setClickingTogglesState (true);
    soundButton.setTooltip ("The audio layer and device");
    soundButton.onClick = [this] { showSound (soundButton.getToggleState()); };
    for (auto* b : { &openButton, &libraryButton, &soundButton, &loopButton })
    {
        b->setColour (juce::TextButton::buttonColourId, style::raised);
        b->setColour (juce::TextButton::buttonOnColourId, style::accent.darker (0.35f));
        b->setColour (juce::TextButton::textColourOffId, style::text);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*b);
    }
    startOverButton.setColour (juce::TextButton::buttonColourId, style::background);
    // Belongs to the "Resumes where it stopped" message: it hides that message and goes to the
    // start, playing on if a run is active.
    startOverButton.onClick = [this] {
        hideMessage();
        seek (0.0);
    };
    dismissButton.setTitle ("Dismiss the message");
    dismissButton.setColour (juce::TextButton::buttonColourId, style::warning.darker (0.3f));
    dismissButton.onClick = [this] { hideMessage(); };
    addChildComponent (startOverButton);
    addChildComponent (dismissButton);

    playButton.setTooltip ("Play or pause (space)");
    playButton.onClick = [this] { togglePlay(); };
    stopButton.setTooltip ("Stop, and go back to the start");
    stopButton.onClick = [this] { stopToStart(); };
    addAndMakeVisible (playButton);
    addAndMakeVisible (stopButton);

    loopButton.setClickingTogglesState (true);
    loopButton.setTitle ("Loop");
    loopButton.setTooltip ("Play the session again from the start when it ends");
    // Set without a notification, as nothing plays yet; startPlaying() reads the button itself.
    loopButton.setToggleState (line.loop, juce::dontSendNotification);
    loopButton.onClick = [this] { setLoop (loopButton.getToggleState()); };

    sleepBox.setTitle ("Sleep timer");
    sleepBox.setTooltip ("Fade out and stop after a while");
    sleepBox.addItem ("No sleep timer", 1);
    // 15 minutes becomes id 115, and the handler below takes the 100 off again.
    for (const auto minutes : sleepChoices)
        sleepBox.addItem ("Sleep in " + juce::String (minutes) + " min", minutes + 100);
    sleepBox.addItem ("Sleep at the end", 2);
    sleepBox.setSelectedId (1, juce::dontSendNotification);
    sleepBox.onChange = [this] {
        const auto id = sleepBox.getSelectedId();
        // Turns an id into what setSleep() expects: -1 for the session's end, 0 for no timer,
        // otherwise minutes.
        setSleep (id == 2 ? -1.0 : id == customSleepId ? customSleepMinutes : id > 100 ? id - 100 : 0.0);
    };
    addAndMakeVisible (sleepBox);

    volume.setTitle ("Volume");
    volume.setSliderStyle (juce::Slider::LinearHorizontal);
    volume.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 22);
    volume.setRange (volumeFloorDb, 0.0, 0.5);
    volume.setTextValueSuffix (" dB");
    volume.setColour (juce::Slider::thumbColourId, style::accent);
    volume.setColour (juce::Slider::trackColourId, style::accent.withAlpha (0.65f));
    volume.setColour (juce::Slider::backgroundColourId, style::raised);
    volume.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    volume.setDoubleClickReturnValue (true, 0.0);
    // Heard at once while dragging but saved only when the drag ends, so a drag does not save at
    // every half decibel.
    volume.onValueChange = [this] { setVolume (volume.getValue(), false); };
    volume.onDragEnd = [this] { setVolume (volume.getValue(), true); };
    addAndMakeVisible (volume);
    // Brings slider and playback to the remembered volume together.
    setVolume (memory.volumeDb(), false);

    // While the mouse is still down only the readout follows, through seeking, and the sound plays
    // on undisturbed. The release does the real seek.
    plot.onSeek = [this] (double seconds, bool done) {
        if (! done)
        {
            seeking = seconds;
            updateReadout();
            return;
        }
        // Cleared before seek(), because currentPosition() prefers it and the readout would stay
        // at the dragged value.
        seeking.reset();
        seek (seconds);
    };
    addAndMakeVisible (plot);

    library.onPick = [this] (const juce::File& f) { openSession (f); };
    library.onChooseFolder = [this] { chooseLibraryFolder(); };
    addChildComponent (library);
    sound.onChange = [this] (const juce::String& d, const juce::String& name) {
        // Compared before the members are overwritten. Choosing the same device again does not
        // interrupt the sound.
        const auto changed = d != driver || name != device;
        driver = d;
        device = name;
        memory.setDevice (driver, device);
        memory.save();
        // Playing on: the new device takes over where the old one stops.
        if (changed && playback.running() && ! playback.stopping())
        {
            // Taken before the stop: ended() leaves position alone for a restart, so the new run
            // begins here and not where the fade ended.
            position = playback.position();
            after = After::restart;
            playback.stop();
        }
    };
    addChildComponent (sound);

    playback.onEnded = [this] (session::Exit code, const juce::String& text, double at) { ended (code, text, at); };

    if (const auto minutes = choices.sleepMinutes; minutes.has_value())
    {
        // A time of the command line's own joins the list.
        if (*minutes > 0.0 && std::find (std::begin (sleepChoices), std::end (sleepChoices), (int) *minutes) == std::end (sleepChoices))
            sleepBox.addItem ("Sleep in " + timeText (*minutes * 60.0), customSleepId);
        // Kept for the list's own entry too, so that choosing it again later gives the same time.
        customSleepMinutes = *minutes;
        // Zero or less from the command line means sleep at the session's end.
        setSleep (*minutes > 0.0 ? *minutes : -1.0);
    }

    // Lays everything out through resized(), so it comes after the children are set up.
    setSize (1040, 760);
    updateButtons();
    updateReadout();
    if (memory.problem().isNotEmpty())
        showMessage (memory.problem());
    // Last, since opening fills labels, plot and buttons that must be ready by then.
    if (choices.session.has_value())
        openSession (*choices.session);
}

// A run that still plays is remembered at its present position, as rememberPosition() asks
// playback first.
PlayerComponent::~PlayerComponent()
{
    rememberPosition();
    memory.save();
}

// The folder chosen by the user, or sessions inside the data folder while none is chosen.
juce::File PlayerComponent::ownFolder() const
{
    const auto chosen = memory.library();
    return chosen != juce::File() ? chosen : dataFolder().getChildFile ("sessions");
}

// The position to show and to step from. A drag on the plot comes first, then a run that plays or
// fades, then position. During a restart the old run is still fading at the old place, so
// position, which already holds the target, is used: after a seek from 120 to 300 seconds the
// readout shows 300 at once.
double PlayerComponent::currentPosition() const
{
    if (seeking.has_value())
        return *seeking;
    if (playback.running() && after != After::restart)
        return playback.position();
    return position;
}

//==================================================================================================
// The title bar and the task bar name the session, also the one given on the command line (a file
// manager's double click), which opens before the window holds this component.
void PlayerComponent::nameWindow()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>(); window != nullptr && opened != nullptr)
        window->setName (opened->title + " - ZelvoraFree Player");
}

// Runs when the component is put into its window, which is when a session opened in the
// constructor can first give the window its name.
void PlayerComponent::parentHierarchyChanged() { nameWindow(); }

void PlayerComponent::openSession (const juce::File& file)
{
    // A run is still using the old session, so the file waits in pendingFile and ended() calls
    // back here with it.
    if (playback.running())
    {
        pendingFile = file;
        after = After::open;
        playback.stop();
        return;
    }
    // Must come before opened is replaced, as it stores the place under the old session's file.
    rememberPosition();
    try
    {
        // Opened into a local first: if this throws, the session shown before stays open with its
        // position.
        auto next = source.open (file);
        opened = std::move (next);
    }
    catch (const session::Failure& failure)
    {
        showMessage ("Cannot open " + file.getFileName() + ": " + failure.message);
        return;
    }
    hideMessage();
    plot.show (opened.get());
    title.setText (opened->title, juce::dontSendNotification);
    fileName.setText (file.getFullPathName(), juce::dontSendNotification);
    nameWindow();
    // A session on the clock makes room for it in the readout.
    clock.setVisible (opened->clockAtStart.has_value());
    // The clock takes 120 pixels from the readout, so its neighbours have to move when it appears
    // or goes.
    resized();

    // The command line's starting point counts for the first session that opens and wins over the
    // remembered place. A failed open returns earlier and leaves it for the next try.
    position = 0.0;
    if (const auto from = source.commandLine().from; from > 0.0 && firstSession)
        position = juce::jmin (from, opened->seconds);
    else if (const auto stopped = memory.stoppedAt (file); stopped.has_value() && *stopped < opened->seconds)
    {
        position = *stopped;
        showMessage ("Resumes where it stopped last time, at " + timeText (position) + ".", true);
    }
    // file can be a reference to pendingFile itself when ended() calls, so it is emptied only
    // after its last use.
    pendingFile = juce::File();
    firstSession = false;
    updateButtons();
    updateReadout();
}

// Runs then once the sound is over: at once if nothing plays, else from ended() after the fade. In
// both cases the position is stored and saved first.
void PlayerComponent::stopThen (std::function<void()> then)
{
    if (! playback.running())
    {
        rememberPosition();
        memory.save();
        then();
        return;
    }
    afterStop = std::move (then);
    // Replaces any follow-up that was waiting, so a pending seek does not start the sound again.
    after = After::quit;
    playback.stop();
}

// Without a session it asks for a file. With a run it pauses, cancels a waiting restart or asks
// for one, depending on how far a stop has got; a waiting open, quit or return to the start is
// left as it is. Otherwise it starts a run from position.
void PlayerComponent::togglePlay()
{
    if (opened == nullptr)
    {
        chooseFile();
        return;
    }
    if (playback.running())
    {
        // Paused while a seek waited for the fade: stay paused where the seek went.
        if (after == After::restart)
            after = After::nothing;
        else if (! playback.stopping())
            playback.stop();
        else if (after == After::nothing)
        {
            // Play again during the pause's fade: on from where the fade began, once it ends.
            position = playback.position();
            // ended() sees this when the fade is over and starts the new run from position.
            after = After::restart;
        }
        updateButtons();
        return;
    }
    startPlaying();
}

void PlayerComponent::startPlaying()
{
    if (opened == nullptr)
        return;
    // At the end, or within 50 ms of it, play starts over: 599.97 in a session of 600 seconds
    // becomes 0.
    if (position >= opened->seconds - 0.05)
        position = 0.0;
    // The device comes before the run, because the run must be prepared at the rate the device
    // really has, which is read back below and may differ from the session's.
    const auto problem = playback.openDevice (driver, device, opened->rate, source.commandLine().buffer);
    if (problem.isNotEmpty())
    {
        showMessage ("No sound: " + problem + ". Check the device under Sound, then press Play again.");
        updateButtons();
        return;
    }
    try
    {
        // Remembers how this run was prepared, as the loop button can change while it plays.
        // Sleeping at the end needs a run that ends, so it overrules the button.
        runLoops = loopButton.getToggleState() && sleepChoice >= 0;
        auto prepared = source.prepare (opened->file, position, runLoops, playback.deviceRate());
        playback.start (std::move (prepared));
    }
    catch (const session::Failure& failure)
    {
        showMessage ("Cannot play " + opened->file.getFileName() + ": " + failure.message);
        updateButtons();
        return;
    }
    hideMessage();
    // The countdown starts with the first Play and is kept over pauses, seeks and restarts, since
    // a deadline already set is not touched.
    if (sleepChoice > 0 && sleepDeadline <= 0.0)
        sleepDeadline = juce::Time::getMillisecondCounterHiRes() + sleepMinutes * 60000.0;
    startTimer (nextTick());
    updateButtons();
}

// Unlike a pause, this forgets the remembered place, so the session opens at its start next time.
void PlayerComponent::stopToStart()
{
    position = 0.0;
    if (playback.running())
    {
        // Keeps ended() from replacing the zero in position with the place where the fade ended.
        after = After::toStart;
        playback.stop();
    }
    if (opened != nullptr)
        memory.setStoppedAt (opened->file, std::nullopt);
    memory.save();
    updateReadout();
}

// Moves position, and restarts from there if a run is active; when paused it stays paused. Further
// seeks during the fade only replace the target, so two steps right from 100 seconds lead to 120.
void PlayerComponent::seek (double seconds)
{
    if (opened == nullptr)
        return;
    position = juce::jlimit (0.0, opened->seconds, seconds);
    if (playback.running())
    {
        after = After::restart;
        playback.stop();
    }
    updateReadout();
}

// Every run finishes here. First the exit code settles where position stands, then that is saved,
// and then the follow-up chosen before the stop is carried out.
void PlayerComponent::ended (session::Exit code, const juce::String& text, double at)
{
    // Copied and cleared first, since startPlaying() or openSession() below may begin something
    // new, and the old follow-up must not act twice.
    const auto next = after;
    after = After::nothing;
    if (code == session::ok)
    {
        // The session's end: it starts from the beginning next time.
        position = 0.0;
        if (opened != nullptr)
            memory.setStoppedAt (opened->file, std::nullopt);
        // Sleeping at the end has done its work: it is switched off and the loop button is not
        // obeyed.
        if (sleepChoice < 0)
            setSleep (0.0);
        else if (loopButton.getToggleState() && (next == After::nothing || next == After::restart))
        {
            // Reached when looping was wanted but the run was a single pass, for instance because
            // loop was turned on midway. The new run is prepared as a looping one.
            startPlaying();
            return;
        }
    }
    else if (code == session::interrupted)
    {
        // A restart or a return to the start has already put its target in position. A pause, an
        // open or a quit takes the place where the sound stopped.
        if (next != After::restart && next != After::toStart)
            position = at;
    }
    else
    {
        position = at;
        showMessage ("The sound stopped: " + text + ". Press Play to try again.");
    }
    rememberPosition();
    memory.save();

    // Only after a requested stop: a lost device waits for the user to press Play instead of being
    // tried again by itself.
    if (next == After::restart && code == session::interrupted)
        startPlaying();
    else if (next == After::open)
        openSession (pendingFile);
    else if (next == After::quit && afterStop)
        afterStop();
    // One of the calls above may have started a new run, which still needs the timer.
    if (! playback.running())
        stopTimer();
    updateButtons();
    updateReadout();
}

void PlayerComponent::rememberPosition()
{
    if (opened == nullptr)
        return;
    // Within a second of either end there is nothing worth resuming, so no place is kept: in a
    // session of 600 seconds, 0.5 and 599.5 are dropped and 300 is stored.
    const auto at = playback.running() ? playback.position() : position;
    memory.setStoppedAt (opened->file, at > 1.0 && at < opened->seconds - 1.0 ? std::optional<double> (at) : std::nullopt);
}

void PlayerComponent::setVolume (double dB, bool remember)
{
    // Keys can ask for more than the slider allows, so the value is limited first. At -60 playback
    // gets -1000 dB, while -59.5 is passed on as it is.
    dB = juce::jlimit (volumeFloorDb, 0.0, dB);
    // No notification, as the slider's onValueChange calls this method.
    volume.setValue (dB, juce::dontSendNotification);
    // The bottom of the range is silence.
    playback.setVolume (dB <= volumeFloorDb ? -1000.0 : dB);
    memory.setVolumeDb (dB);
    if (remember)
        memory.save();
}

void PlayerComponent::setLoop (bool on)
{
    // Only a run prepared to loop has further passes to give up. If loop is turned on again before
    // that pass ends, ended() starts a new run.
    if (! on && playback.running() && runLoops)
        playback.endAfterThisPass();
    // Turned on while a single pass plays: it starts again from the beginning when it ends.
    updateButtons();
}

// Takes -1 for the session's end, 0 for no timer, or minutes. sleepChoice keeps the kind as -1, 0
// or 1, and sleepMinutes the length.
void PlayerComponent::setSleep (double minutes)
{
    sleepChoice = minutes < 0.0 ? -1 : minutes > 0.0 ? 1 : 0;
    sleepMinutes = juce::jmax (0.0, minutes);
    // Counted from now if a run is active; otherwise left at 0 for startPlaying() to set.
    sleepDeadline = sleepChoice > 0 && playback.running() ? juce::Time::getMillisecondCounterHiRes() + sleepMinutes * 60000.0 : 0.0;
    // A looping run never reaches an end of its own, so it is told to finish with this pass.
    if (sleepChoice < 0 && playback.running() && runLoops)
        playback.endAfterThisPass();
    // Only a whole number from the list has its own item: 15 selects id 115, while 7.5 selects the
    // custom entry.
    const auto listed = juce::exactlyEqual (sleepMinutes, std::round (sleepMinutes))
        && std::find (std::begin (sleepChoices), std::end (sleepChoices), (int) sleepMinutes) != std::end (sleepChoices);
    sleepBox.setSelectedId (sleepChoice < 0        ? 2
                                : sleepChoice == 0 ? 1
                                : listed           ? (int) sleepMinutes + 100
                                                   : customSleepId,
                            juce::dontSendNotification);
    if (sleepChoice > 0 && playback.running() && ! isTimerRunning())
        startTimer (nextTick());
    updateReadout();
}

int PlayerComponent::nextTick()
{
    // Just after the elapsed time turns over a second, and more often only where the position moves
    // by more than a pixel a second: each half pixel then, at most uiHz times a second. Once a second
    // while the window is hidden, for the sleep timer alone. Whether it is hidden is a round trip to
    // the display: asked at most once a second.
    if (const auto now = juce::Time::getMillisecondCounter(); now - hiddenAskedAt >= 1000)
    {
        hiddenAskedAt = now;
        // No peer means the component is not on a window of the desktop yet, which counts as
        // hidden.
        hidden = getPeer() == nullptr || ! isShowing();
    }
    if (hidden || opened == nullptr || opened->seconds <= 0.0)
        return 1000;
    // A plot 900 pixels wide for a session of 300 seconds gives 3 pixels a second.
    const auto pixelsPerSecond = (plot.xFor (opened->seconds) - plot.xFor (0.0)) / opened->seconds;
    const auto at = currentPosition();
    // Time left to the next full second, plus 5 ms so that the tick falls after it and not just
    // before: at 12.3 seconds it is 705 ms.
    auto ms = (std::floor (at) + 1.0 - at) * 1000.0 + 5.0;
    // Half a pixel at 3 pixels a second takes 166.7 ms, so the 705 above becomes 167 after
    // rounding up. Close to a full second the shorter wait wins: at 12.9 it is 105.
    if (pixelsPerSecond > 1.0)
        ms = juce::jmin (ms, 500.0 / pixelsPerSecond);
    return (int) std::ceil (juce::jlimit (1000.0 / uiHz, 1000.0, ms));
}

// Checks the sleep deadline, refreshes the readout and sets the next interval. A run that is
// already stopping is left alone, so the timer does not cut into a pause or a seek.
void PlayerComponent::timerCallback()
{
    if (sleepChoice > 0 && sleepDeadline > 0.0 && playback.running() && ! playback.stopping()
        && juce::Time::getMillisecondCounterHiRes() >= sleepDeadline)
    {
        playback.stop();
        // Switches the timer off, which also clears the label through updateReadout(); the text
        // below must therefore be set afterwards.
        setSleep (0.0);
        sleepLeft.setText ("Sleep timer: stopped", juce::dontSendNotification);
    }
    updateReadout();
    // The interval is chosen anew at each tick, because the distance to the next second changes. A
    // timer stopped in the meantime is not started again.
    if (isTimerRunning())
        startTimer (nextTick());
}

//==================================================================================================
void PlayerComponent::updateReadout()
{
    const auto at = currentPosition();
    if (opened == nullptr)
    {
        time.setText ("0:00 / 0:00", juce::dontSendNotification);
        for (auto* l : { &beat, &band, &tone, &level })
            l->setText ({}, juce::dontSendNotification);
        // Not a number stands for no position, as there is no session to point into.
        plot.setPosition (std::numeric_limits<double>::quiet_NaN());
        return;
    }
    plot.setPosition (at);
    time.setText (timeText (at) + " / " + timeText (opened->seconds), juce::dontSendNotification);
    if (opened->clockAtStart.has_value())
        clock.setText ("Clock " + play::timeOfDay (play::clockAt (*opened->clockAtStart, at)), juce::dontSendNotification);
    const auto now = opened->at (at);
    beat.setText ("Beat " + hz (now.beat), juce::dontSendNotification);
    band.setText (std::isfinite (now.beat) ? instrument::bandNameOf (now.beat) : juce::String(), juce::dontSendNotification);
    tone.setText ("Tone " + hz (now.tone), juce::dontSendNotification);
    level.setText ("Level " + (std::isfinite (now.levelDb) ? juce::String (now.levelDb, 1) + " dB" : juce::String ("silent")),
                   juce::dontSendNotification);

    // The time left is rounded up by adding 0.999 before timeText() cuts the fraction: 89.2
    // seconds show as 90, and 0 is reached only at the deadline.
    juce::String sleeping;
    if (sleepChoice < 0)
        sleeping = "Sleeps at the end";
    else if (sleepChoice > 0 && sleepDeadline > 0.0)
        sleeping = "Sleeps in " + timeText ((sleepDeadline - juce::Time::getMillisecondCounterHiRes()) / 1000.0 + 0.999);
    else if (sleepChoice > 0)
        sleeping = "Sleeps " + timeText (sleepMinutes * 60.0) + " after Play";
    // With nothing to say the label is emptied, except for the "Sleep timer: stopped" note, which
    // stays until another sleep text replaces it.
    if (sleeping.isNotEmpty() || ! sleepLeft.getText().startsWith ("Sleep timer"))
        sleepLeft.setText (sleeping, juce::dontSendNotification);
}

void PlayerComponent::updateButtons()
{
    // A fade that leads to a restart still counts as playing, so the button does not flip to Play
    // and back during a seek.
    const auto playing = playback.running() && (! playback.stopping() || after == After::restart);
    playButton.setIcon (playing ? IconButton::Icon::pause : IconButton::Icon::play);
    playButton.setTitle (playing ? "Pause" : "Play");
    playButton.setTooltip (playing ? "Pause (space)" : "Play (space)");
    // Stays enabled without a session, since a press then opens the file chooser.
    playButton.setEnabled (opened != nullptr || ! playback.running());
    stopButton.setEnabled (opened != nullptr);
}

void PlayerComponent::showMessage (const juce::String& text, bool offerStartOver)
{
    // Said on the terminal too, for a window started from one.
    std::cerr << "zelvora-player: " << text << std::endl;
    message.setText (text, juce::dontSendNotification);
    message.setVisible (true);
    // Set for every message, so the button of an earlier one does not linger on a text it does not
    // fit.
    startOverButton.setVisible (offerStartOver);
    dismissButton.setVisible (true);
    // Screen readers announce it as it appears.
    if (auto* handler = message.getAccessibilityHandler())
        handler->postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
    // The message bar takes 36 pixels from the area above the readout, so the plot has to make
    // room.
    resized();
}

void PlayerComponent::hideMessage()
{
    message.setVisible (false);
    startOverButton.setVisible (false);
    dismissButton.setVisible (false);
    resized();
}

// Opens or closes the panel and keeps its button in step, also when called from elsewhere. The
// library and sound panels share the left side, so opening one closes the other.
void PlayerComponent::showLibrary (bool on)
{
    libraryButton.setToggleState (on, juce::dontSendNotification);
    if (on)
    {
        // Created before the scan, so the user's own folder is there from the first look on.
        ownFolder().createDirectory();
        library.scan (ownFolder(), examplesFolder(), opened != nullptr ? opened->file : juce::File());
        showSound (false);
    }
    library.setVisible (on);
    resized();
}

void PlayerComponent::showSound (bool on)
{
    soundButton.setToggleState (on, juce::dontSendNotification);
    if (on)
    {
        // Shows the device in use each time the panel opens.
        sound.choose (driver, device);
        library.setVisible (false);
        libraryButton.setToggleState (false, juce::dontSendNotification);
    }
    sound.setVisible (on);
    resized();
}

void PlayerComponent::chooseFile()
{
    const auto start = opened != nullptr ? opened->file.getParentDirectory() : ownFolder();
    // Held in a member because a JUCE FileChooser must outlive its asynchronous dialog.
    chooser = std::make_unique<juce::FileChooser> ("Open a session", start, SessionSource::sessionPatterns());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& c) {
                              // A cancelled dialog gives an empty File, which leaves the present
                              // session alone.
                              if (c.getResult() != juce::File())
                                  openSession (c.getResult());
                          });
}

void PlayerComponent::chooseLibraryFolder()
{
    chooser = std::make_unique<juce::FileChooser> ("Your sessions folder", ownFolder());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [this] (const juce::FileChooser& c) {
                              if (c.getResult().isDirectory())
                              {
                                  memory.setLibrary (c.getResult());
                                  memory.save();
                                  // Scanned again at once, as the panel still lists the former
                                  // folder.
                                  library.scan (ownFolder(), examplesFolder(), opened != nullptr ? opened->file : juce::File());
                              }
                          });
}

//==================================================================================================
void PlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (style::background);
    // The two bands must keep the heights of 64 and 76 that resized() uses for the title row and
    // the transport.
    auto bounds = getLocalBounds();
    g.setColour (style::panel);
    g.fillRect (bounds.removeFromTop (64));
    g.fillRect (bounds.removeFromBottom (76));
    if (dragOver)
    {
        g.setColour (style::accent);
        g.drawRect (getLocalBounds(), 3);
    }
}

// Cuts strips off the edges of one rectangle: title row, transport, message, readout, then the
// side panel. The order matters, as each takes from what is left, and the plot gets the rest.
void PlayerComponent::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (64).reduced (16, 10);
    soundButton.setBounds (top.removeFromRight (80).reduced (0, 6));
    top.removeFromRight (8);
    libraryButton.setBounds (top.removeFromRight (80).reduced (0, 6));
    top.removeFromRight (8);
    openButton.setBounds (top.removeFromRight (86).reduced (0, 6));
    title.setBounds (top.removeFromTop (26));
    fileName.setBounds (top);

    auto transport = area.removeFromBottom (76).reduced (16, 10);
    playButton.setBounds (transport.removeFromLeft (56));
    transport.removeFromLeft (8);
    stopButton.setBounds (transport.removeFromLeft (42).withSizeKeepingCentre (42, 42));
    transport.removeFromLeft (16);
    loopButton.setBounds (transport.removeFromLeft (64).withSizeKeepingCentre (64, 30));
    transport.removeFromLeft (12);
    sleepBox.setBounds (transport.removeFromLeft (170).withSizeKeepingCentre (170, 30));
    transport.removeFromLeft (10);
    auto right = transport.removeFromRight (300);
    volumeLabel.setBounds (right.removeFromLeft (58));
    volume.setBounds (right.withSizeKeepingCentre (right.getWidth(), 30));
    sleepLeft.setBounds (transport);

    // Only a visible message takes space, which is why showing or hiding one must end with a call
    // to resized().
    if (message.isVisible())
    {
        auto bar = area.removeFromTop (36).reduced (16, 4);
        dismissButton.setBounds (bar.removeFromRight (28).reduced (0, 2));
        if (startOverButton.isVisible())
            startOverButton.setBounds (bar.removeFromRight (190).reduced (4, 2));
        message.setBounds (bar);
    }

    auto readout = area.removeFromBottom (52).reduced (16, 6);
    time.setBounds (readout.removeFromLeft (220));
    if (clock.isVisible())
        clock.setBounds (readout.removeFromLeft (120));
    // The band name gets 30 pixels more, at the cost of tone and level. A window 1040 wide without
    // a clock leaves 788 here, so the widths are 197, 227, 182 and 182.
    const auto quarter = readout.getWidth() / 4;
    beat.setBounds (readout.removeFromLeft (quarter));
    band.setBounds (readout.removeFromLeft (quarter + 30));
    tone.setBounds (readout.removeFromLeft (quarter - 15));
    level.setBounds (readout);

    area.reduce (12, 8);
    if (library.isVisible())
    {
        library.setBounds (area.removeFromLeft (300));
        area.removeFromLeft (10);
    }
    if (sound.isVisible())
    {
        sound.setBounds (area.removeFromLeft (300));
        area.removeFromLeft (10);
    }
    plot.setBounds (area);
}

// Left and right step by 10 seconds, or 60 with shift, and seek() limits the result to the
// session. '=' counts as plus because many keyboards have both on one key. Volume steps of 1 dB
// are saved at once, as no drag end follows.
bool PlayerComponent::keyPressed (const juce::KeyPress& key)
{
    const auto step = key.getModifiers().isShiftDown() ? 60.0 : 10.0;
    if (key == juce::KeyPress::spaceKey)
        togglePlay();
    else if (key.isKeyCode (juce::KeyPress::leftKey))
        seek (currentPosition() - step);
    else if (key.isKeyCode (juce::KeyPress::rightKey))
        seek (currentPosition() + step);
    else if (key.getTextCharacter() == '+' || key.getTextCharacter() == '=' || key.isKeyCode (juce::KeyPress::numberPadAdd))
        setVolume (volume.getValue() + 1.0, true);
    else if (key.getTextCharacter() == '-' || key.isKeyCode (juce::KeyPress::numberPadSubtract))
        setVolume (volume.getValue() - 1.0, true);
    else if (key == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
        chooseFile();
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        seek (0.0);
    else
        return false;
    // Reports the key as used; the false above lets other keys travel on to the parent.
    return true;
}

// One matching file among those dragged is enough. Taking the asterisks out of the patterns leaves
// a list of extensions in the form that hasFileExtension() accepts.
bool PlayerComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& f : files)
        if (juce::File (f).hasFileExtension (SessionSource::sessionPatterns().removeCharacters ("*")))
            return true;
    return false;
}

// Opens the first file that matches and ignores the rest, as the window holds one session.
void PlayerComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared here as well as in fileDragExit(), so the frame goes whichever way the drag ends.
    dragOver = false;
    repaint();
    for (const auto& f : files)
        if (juce::File (f).hasFileExtension (SessionSource::sessionPatterns().removeCharacters ("*")))
        {
            openSession (juce::File (f));
            return;
        }
}

void PlayerComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    // Makes paint() draw the accent frame around the window while a suitable file hovers over it.
    dragOver = true;
    repaint();
}

void PlayerComponent::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}
} // namespace player
