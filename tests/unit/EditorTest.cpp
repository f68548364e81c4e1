/*
 * Opens the plug-in's window on a real processor and checks what passes between the two: parameter
 * writes and gestures, texts, layout and a few pixels. Tests change parameters through the
 * fixtures or work the widgets with synchronous notifications, then read both the raw parameter
 * values and the widgets. The order of setup matters: a log records from its construction on, so
 * it is created after the values that should not appear in it. Changes made on another thread
 * reach the window when the test's own thread delivers its pending messages, so those tests join
 * the thread first and deliver afterwards.
 */
#include "../../Source/PluginEditor.h"
#include "Fixtures.h"
#include "../support/MessageLoop.h"

#include <chrono>
#include <future>
#include <thread>

namespace
{
// Records every parameter write, in order, as the host would see them, and with them the gestures.
struct WriteLog final : juce::AudioProcessorParameter::Listener
{
    // Listens from here on; writes made before the log exists are not in it. The processor has to
    // outlive the log, because the destructor goes through its parameters again to stop listening.
    explicit WriteLog (ZelvoraAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~WriteLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    // A listener is told a parameter's index, which is its position in getParameters(). The cast
    // relies on the parameter there being a ranged one, as those carry an ID.
    juce::String id (int index) const { return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID; }

    void parameterValueChanged (int index, float) override
    {
        // The two lists serve different checks: writes holds bare IDs, for tests that count or
        // order the writes, while events interleaves the same writes with the gestures around
        // them.
        writes.add (id (index));
        events.add ("value " + id (index));
    }

    void parameterGestureChanged (int index, bool starting) override { events.add ((starting ? "begin " : "end ") + id (index)); }

    ZelvoraAudioProcessor& processor;
    juce::StringArray writes, events;
};

// The window, opened on a processor, with its widgets found in the order the window adds them.
struct OpenWindow
{
    // The processor makes the editor and remembers it as its active one, but this struct owns it.
    // The processor must therefore outlive the window.
    explicit OpenWindow (ZelvoraAudioProcessor& p)
        : processor (p), editor (dynamic_cast<ZelvoraAudioProcessorEditor*> (p.createEditorAndMakeActive()))
    {
        // Nine children are the preset box, its label and the band label, then a slider and a
        // caption for each of three rows: 3 + 2 * 3. The accessors below go by position, so
        // another count would make them pick the wrong widgets.
        if (editor == nullptr || editor->getNumChildComponents() != 9)
            throw std::runtime_error ("unexpected window");
    }

    // Closed as the VST3 client closes it.
    ~OpenWindow()
    {
        // The processor is told while the editor still exists, so that it can drop its pointer to
        // it. Afterwards getActiveEditor() gives null, and another window can be opened on the
        // same processor.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    template <typename T>
    T& child (int index) const
    {
        // T has to be the type of the widget at that position, since the result of the cast is
        // dereferenced directly.
        return *dynamic_cast<T*> (editor->getChildComponent (index));
    }

    juce::ComboBox& presetBox() const { return child<juce::ComboBox> (0); }
    juce::Label& presetLabel() const { return child<juce::Label> (1); }
    juce::Label& bandLabel() const { return child<juce::Label> (2); }
    // Sliders and captions alternate from child 3 on: row 0, the tone, is children 3 and 4, and
    // row 2, the level, is 7 and 8.
    juce::Slider& slider (int row) const { return child<juce::Slider> (3 + 2 * row); }
    juce::Label& caption (int row) const { return child<juce::Label> (4 + 2 * row); }

    ZelvoraAudioProcessor& processor;
    std::unique_ptr<ZelvoraAudioProcessorEditor> editor;
};

juce::MemoryBlock save (ZelvoraAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Editor, BandNamesChangeExactlyAtTheirThresholds)
{
    // Each band includes its lower threshold: 4.0 is already Theta, while 3.9 is still Delta. The
    // pairs on both sides of 4, 8, 13 and 30 Hz catch a comparison that is off by its equality.
    const std::pair<float, const char*> cases[] = {
        { 0.5f, "Delta - deep sleep" },
        { 3.9f, "Delta - deep sleep" },
        { 4.0f, "Theta - meditation" },
        { 7.9f, "Theta - meditation" },
        { 8.0f, "Alpha - calm" },
        { 12.9f, "Alpha - calm" },
        { 13.0f, "Beta - focus" },
        { 29.9f, "Beta - focus" },
        { 30.0f, "Gamma" },
        { 40.0f, "Gamma" },
    };
    for (const auto& [hz, band] : cases)
        EXPECT_EQ (ZelvoraAudioProcessor::bandName (hz), band) << hz;
}

TEST (Editor, OpeningWritesNothingAndShowsTheCurrentValues)
{
    ZelvoraAudioProcessor p;
    setValue (p, "preset", 2.0f);
    setValue (p, "baseFreq", 432.0f);
    setValue (p, "binauralFreq", 12.5f); // not the selected preset's beat
    setValue (p, "levelDb", -7.5f);

    // Created between the setup and the window, the log holds exactly what opening the window
    // writes. Preset 2 has a beat of 6 Hz and the parameter stands at 12.5, so a window that
    // applied its preset on opening would show up here.
    WriteLog log (p);
    OpenWindow w (p);
    EXPECT_TRUE (log.writes.isEmpty()) << log.writes.joinIntoString (", ").toStdString();

    EXPECT_EQ (w.editor->getWidth(), 540);
    EXPECT_EQ (w.editor->getHeight(), 330);
    EXPECT_FALSE (w.editor->isResizable());
    EXPECT_EQ (w.presetBox().getNumItems(), 3);
    // JUCE combo boxes keep ID 0 for "nothing selected", so the item IDs begin at 1 while the
    // indices begin at 0.
    EXPECT_EQ (w.presetBox().getItemId (0), 1);
    EXPECT_EQ (w.presetBox().getText(), "Meditation (Theta 6 Hz)");
    EXPECT_EQ (w.presetLabel().getText(), "Preset");
    EXPECT_EQ (w.slider (0).getValue(), 432.0);
    EXPECT_FLOAT_EQ ((float) w.slider (1).getValue(), 12.5f);
    EXPECT_FLOAT_EQ ((float) w.slider (2).getValue(), -7.5f);
    EXPECT_EQ (w.slider (0).getTextFromValue (432.0), "432 Hz");
    EXPECT_EQ (w.slider (2).getTextFromValue (-7.5), "-7.5 dB");
    EXPECT_EQ (w.caption (0).getText(), "Tone");
    EXPECT_EQ (w.caption (1).getText(), "Binaural");
    EXPECT_EQ (w.caption (2).getText(), "Level");
    EXPECT_EQ (w.bandLabel().getText(), "Alpha - calm  (12.5 Hz)");
    EXPECT_EQ (valueOf (p, "binauralFreq"), 12.5f);
}

TEST (Editor, TheReadoutFollowsTheBeatFrequencyFromTheHost)
{
    ZelvoraAudioProcessor p;
    OpenWindow w (p);
    const std::pair<float, const char*> cases[] = {
        { 20.0f, "Beta - focus  (20.0 Hz)" },     { 10.0f, "Alpha - calm  (10.0 Hz)" }, { 6.0f, "Theta - meditation  (6.0 Hz)" },
        { 0.5f, "Delta - deep sleep  (0.5 Hz)" }, { 39.9f, "Gamma  (39.9 Hz)" },
    };
    for (const auto& [hz, text] : cases)
    {
        // Set on the test's own thread, the value reaches the label before the call returns, so no
        // messages need delivering. 20, 10 and 6 Hz are also the beats of the three presets, and
        // even they must leave the preset at 0.
        setValue (p, "binauralFreq", hz);
        EXPECT_EQ (w.bandLabel().getText(), text);
        EXPECT_EQ (valueOf (p, "preset"), 0.0f) << "a beat change never changes the preset";
    }
}

TEST (Editor, PickingAPresetWritesThePresetAndThenItsBeat)
{
    for (int index : { 1, 2, 0 })
    {
        SCOPED_TRACE (index);
        ZelvoraAudioProcessor p;
        // The processor starts on a different preset from the one to be picked, since picking the
        // selected one again writes nothing. The beat of 33.3 Hz belongs to no preset, so the beat
        // that follows the pick is a visible change.
        setValue (p, "preset", index == 0 ? 2.0f : 0.0f);
        setValue (p, "binauralFreq", 33.3f);
        OpenWindow w (p);
        WriteLog log (p);

        // The synchronous notification runs the box's callbacks before this call returns, so the
        // writes can be checked straight away.
        w.presetBox().setSelectedItemIndex (index, juce::sendNotificationSync);

        EXPECT_EQ (log.writes, juce::StringArray ({ "preset", "binauralFreq" }));
        EXPECT_EQ (valueOf (p, "preset"), (float) index);
        EXPECT_EQ (valueOf (p, "binauralFreq"), ZelvoraAudioProcessor::presets[(size_t) index].binauralHz);
        EXPECT_EQ (w.slider (1).getValue(), (double) ZelvoraAudioProcessor::presets[(size_t) index].binauralHz);
        EXPECT_TRUE (w.bandLabel().getText().startsWith (
            ZelvoraAudioProcessor::bandName (ZelvoraAudioProcessor::presets[(size_t) index].binauralHz)));
    }
}

TEST (Editor, PickingTheSelectedPresetAgainWritesNothing)
{
    ZelvoraAudioProcessor p;
    OpenWindow w (p);
    // The first pick really changes the preset, from 0 to 1, and sets the beat to 10 Hz. The
    // second pick, below, meets the same index and must leave the later 15 Hz alone.
    w.presetBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    setValue (p, "binauralFreq", 15.0f); // the beat moved since the preset was applied

    WriteLog log (p);
    w.presetBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_TRUE (log.writes.isEmpty());
    EXPECT_EQ (valueOf (p, "binauralFreq"), 15.0f);
}

TEST (Editor, HostPresetChangesApplyTheBeatOnlyWhileTheWindowIsOpen)
{
    ZelvoraAudioProcessor p;
    setValue (p, "preset", 2.0f);
    // Preset 2 would bring 6 Hz, but the beat stays at its default of 20: it is the window, not
    // the processor, that applies a preset's beat.
    EXPECT_EQ (valueOf (p, "binauralFreq"), 20.0f);

    {
        OpenWindow w (p);
        setValue (p, "preset", 1.0f);
        EXPECT_EQ (valueOf (p, "binauralFreq"), 10.0f);
        EXPECT_EQ (w.bandLabel().getText(), "Alpha - calm  (10.0 Hz)");

        // From another thread the window catches up on the message thread.
        std::thread automation ([&] { setValue (p, "preset", 2.0f); });
        automation.join();
        // The thread has been joined, so its change is already waiting when the messages are
        // delivered. The beat moves from 10 to 6 Hz in this step.
        deliverPendingMessages();
        EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f);
        EXPECT_EQ (w.presetBox().getSelectedItemIndex(), 2);
    }

    // With the window gone, preset 0 no longer brings its 20 Hz, and the beat stays at the 6 Hz
    // applied last.
    setValue (p, "preset", 0.0f);
    EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f);
}

// Hosts often reopen plug-in windows while they load a project: a restore must bring back the saved
// beat frequency, not the beat of the saved preset.
TEST (Editor, ARestoreWithTheWindowOpenKeepsTheSavedValues)
{
    // No window is open on the source, so its preset does not touch its beat. The saved 14.2 Hz
    // differs from the 10 Hz of preset 1, which tells a kept beat from an applied one.
    ZelvoraAudioProcessor source;
    setValue (source, "preset", 1.0f);
    setValue (source, "binauralFreq", 14.2f);
    setValue (source, "baseFreq", 250.0f);
    const auto saved = save (source);

    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "restored on another thread" : "restored on the message thread");
        ZelvoraAudioProcessor p;
        OpenWindow w (p);

        if (fromAnotherThread)
        {
            std::thread host ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
            host.join();
            // A restore on another thread leaves the window's part to the message thread, and this
            // is where a window that mistook the restored preset for a pick would overwrite 14.2
            // with 10. The other branch needs no delivery.
            deliverPendingMessages();
        }
        else
        {
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        }

        EXPECT_EQ (valueOf (p, "preset"), 1.0f);
        EXPECT_FLOAT_EQ (valueOf (p, "binauralFreq"), 14.2f);
        EXPECT_EQ (valueOf (p, "baseFreq"), 250.0f);
        EXPECT_EQ (w.presetBox().getSelectedItemIndex(), 1);
        EXPECT_EQ (w.bandLabel().getText(), "Beta - focus  (14.2 Hz)");

        // Afterwards the window applies presets as before.
        setValue (p, "preset", 2.0f);
        EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f);
        w.presetBox().setSelectedItemIndex (0, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (p, "binauralFreq"), 20.0f);
    }
}

TEST (Editor, ARestoreWhileTheWindowIsClosedLeavesNothingBehindForTheNextWindow)
{
    ZelvoraAudioProcessor source;
    setValue (source, "preset", 2.0f);
    setValue (source, "binauralFreq", 9.0f);
    const auto saved = save (source);

    ZelvoraAudioProcessor p;
    std::thread host ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
    host.join();
    deliverPendingMessages();
    EXPECT_EQ (valueOf (p, "binauralFreq"), 9.0f);

    OpenWindow w (p);
    // The restore left the preset at 2, so it has to move away before 2 can be chosen anew. The
    // beat goes from 9 to 20 and then to 6; a leftover mark for the restored index 2 would stop it
    // at 20.
    setValue (p, "preset", 0.0f);
    setValue (p, "preset", 2.0f); // the restored index, now chosen by the host
    EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f);
}

// A restore on a host's worker moves "preset", and automation moves it again before the window has
// caught up. Once the window has caught up, nothing of that restore may be left to swallow a pick.
TEST (Editor, ARestoreTheWindowFollowedLateLeavesNothingToSwallowALaterPick)
{
    ZelvoraAudioProcessor source;
    setValue (source, "preset", 2.0f);
    setValue (source, "binauralFreq", 14.2f);
    const auto saved = save (source);

    // 0 is the preset the window showed before the restore, so it may see no difference in the
    // end; 1 is neither the old nor the restored preset. Both ways have to clear the mark of the
    // restore.
    for (const float movedBackTo : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (movedBackTo);
        ZelvoraAudioProcessor p;
        OpenWindow w (p);

        std::thread ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); }).join();
        std::thread ([&] { setValue (p, "preset", movedBackTo); }).join();
        // No messages have been delivered since the restore, so the window still has it to follow,
        // although the preset has already moved on.
        EXPECT_TRUE (p.windowIsFollowingARestore());
        deliverPendingMessages();

        EXPECT_FALSE (p.windowIsFollowingARestore());
        EXPECT_FLOAT_EQ (valueOf (p, "binauralFreq"), 14.2f) << "what the window followed was the restore";
        EXPECT_EQ (w.presetBox().getSelectedItemIndex(), (int) movedBackTo);

        // Picks the very index that was restored, the one a leftover mark would swallow. Applied
        // properly, it replaces 14.2 with 6 Hz.
        w.presetBox().setSelectedItemIndex (2, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f) << "the pick of the restored preset is applied";
    }
}

// The user picks a preset while a host's worker is half-way through a restore: the pick is applied
// at once, and the restore that then completes keeps its own beat.
TEST (Editor, APickDuringARestoreOnAnotherThreadIsAppliedAndTheRestoreKeepsItsBeat)
{
    ZelvoraAudioProcessor source;
    // Moves the tone off its default of 200 Hz, so that the restore has a change to make there,
    // and with it a write for the listener below to stop at.
    setValue (source, "baseFreq", 250.0f);
    setValue (source, "preset", 2.0f);
    setValue (source, "binauralFreq", 14.2f);
    const auto saved = save (source);

    ZelvoraAudioProcessor p;
    OpenWindow w (p);

    // Holds the restore after its first parameter (the tone), before the beat and the preset.
    struct Pause final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            // Runs on the restoring thread, inside setStateInformation, so waiting here holds the
            // restore itself. A promise can be fulfilled only once, so the tone may be written
            // just once while this listener is attached.
            reached.set_value();
            resume.get_future().wait();
        }
        void parameterGestureChanged (int, bool) override {}

        std::promise<void> reached, resume;
    } pause;
    parameter (p, "baseFreq").addListener (&pause);

    std::thread host ([&] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
    ASSERT_EQ (pause.reached.get_future().wait_for (std::chrono::seconds (10)), std::future_status::ready);

    // The worker now stands in the listener, so this pick falls between the restored tone and the
    // restored beat and preset. Preset 1 brings 10 Hz at once, on this thread.
    w.presetBox().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (valueOf (p, "binauralFreq"), 10.0f) << "the pick is not swallowed";

    pause.resume.set_value();
    host.join();
    // The listener is a local that dies before the processor, so it has to be taken off first, and
    // only after the join, when the restore no longer uses it.
    parameter (p, "baseFreq").removeListener (&pause);
    deliverPendingMessages();

    EXPECT_EQ (valueOf (p, "preset"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "binauralFreq"), 14.2f) << "the window's follow-up must not apply preset 2 over it";
    EXPECT_EQ (w.presetBox().getSelectedItemIndex(), 2);
    EXPECT_FALSE (p.windowIsFollowingARestore());
}

// Hosts record automation in touch and latch modes only between a parameter's begin and end of
// gesture: a preset picked in the window must reach them as gestures on both parameters.
TEST (Editor, APickedPresetReachesTheHostAsGesturesOnBothParameters)
{
    ZelvoraAudioProcessor p;
    OpenWindow w (p);
    WriteLog log (p);
    w.presetBox().setSelectedItemIndex (2, juce::sendNotificationSync);

    // The preset's gesture ends before that of the beat begins, and each encloses exactly one
    // value.
    EXPECT_EQ (log.events,
               juce::StringArray (
                   { "begin preset", "value preset", "end preset", "begin binauralFreq", "value binauralFreq", "end binauralFreq" }));
    EXPECT_EQ (valueOf (p, "binauralFreq"), 6.0f);
}

TEST (Editor, LayoutAtTheCreatedSizeAndWhenGivenAnother)
{
    ZelvoraAudioProcessor p;
    OpenWindow w (p);
    struct Case
    {
        int width, height;
    };
    // The first case is the size the window is created with, the second a larger one. Positions
    // stay put and only widths follow the window: the preset box is 540 - 162 = 378 wide, then
    // 538, leaving 30 pixels at its right both times. The extra height moves nothing.
    for (const auto& c : { Case { 540, 330 }, Case { 700, 420 } })
    {
        SCOPED_TRACE (c.width);
        w.editor->setSize (c.width, c.height);
        const auto W = c.width;
        EXPECT_EQ (w.presetBox().getBounds(), juce::Rectangle<int> (132, 66, W - 162, 30));
        EXPECT_EQ (w.presetLabel().getBounds(), juce::Rectangle<int> (24, 66, 96, 30));
        EXPECT_EQ (w.bandLabel().getBounds(), juce::Rectangle<int> (24, 108, W - 48, 24));
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ (w.caption (row).getBounds(), juce::Rectangle<int> (24, 154 + 48 * row, 96, 28));
            EXPECT_EQ (w.slider (row).getBounds(), juce::Rectangle<int> (132, 154 + 48 * row, W - 162, 28));
        }
    }
}

TEST (Editor, TheLookAtAFewTellingPixels)
{
    ZelvoraAudioProcessor p;
    OpenWindow w (p);
    // At scale 1 a pixel in the image has the same coordinates as in the window, so the areas
    // below can be compared with the layout test.
    const auto image = w.editor->createComponentSnapshot (w.editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 540);

    const auto anyPixel = [&] (juce::Rectangle<int> area, std::function<bool (juce::Colour)> test) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    return true;
        return false;
    };
    const auto is = [] (juce::Colour wanted) { return [wanted] (juce::Colour c) { return c.getARGB() == wanted.getARGB(); }; };
    // Allows each channel to differ by up to 15, because the smoothed edges of text and shapes
    // blend with the background and may never reach the exact colour.
    const auto near = [] (juce::Colour wanted) {
        return [wanted] (juce::Colour c) {
            return std::abs (c.getRed() - wanted.getRed()) < 16 && std::abs (c.getGreen() - wanted.getGreen()) < 16
                && std::abs (c.getBlue() - wanted.getBlue()) < 16;
        };
    };

    const juce::Colour bg (0xff1e1e23), accent (0xff4fd1c5);
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), bg.getARGB());
    EXPECT_EQ (image.getPixelAt (537, 327).getARGB(), bg.getARGB());
    // Lies left of the widgets, between the readout, which ends at y = 132, and the first slider
    // row, which begins at 154.
    EXPECT_EQ (image.getPixelAt (10, 140).getARGB(), bg.getARGB());
    EXPECT_TRUE (anyPixel ({ 20, 12, 500, 30 }, is (juce::Colours::white))) << "the white title";
    EXPECT_FALSE (anyPixel ({ 0, 0, 180, 44 }, near (juce::Colours::white))) << "the title is centred";
    EXPECT_TRUE (anyPixel ({ 20, 302, 500, 18 }, near (juce::Colours::grey))) << "the grey hint";
    EXPECT_TRUE (anyPixel ({ 24, 108, 492, 24 }, near (accent))) << "the accent readout";
    EXPECT_TRUE (anyPixel ({ 132, 154, 300, 28 }, near (accent))) << "an accent slider thumb";
}

TEST (Editor, OpeningAndClosingManyTimesLeavesNoListenerBehind)
{
    ZelvoraAudioProcessor p;
    for (int i = 0; i < 50; ++i)
    {
        OpenWindow w (p);
        EXPECT_EQ (p.getActiveEditor(), w.editor.get());
    }
    EXPECT_EQ (p.getActiveEditor(), nullptr);

    // A widget or attachment left listening would be reached through a dangling pointer here.
    WriteLog log (p);
    setValue (p, "preset", 1.0f);
    setValue (p, "baseFreq", 300.0f);
    setValue (p, "binauralFreq", 3.0f);
    setValue (p, "levelDb", -3.0f);
    deliverPendingMessages();
    // Exactly one write for each value set. An attachment left over from one of the fifty windows
    // could answer the preset with a beat write of its own, and a second "binauralFreq" would
    // appear.
    EXPECT_EQ (log.writes, juce::StringArray ({ "preset", "baseFreq", "binauralFreq", "levelDb" }));
}

// Typed into a slider's box, text that is no number changes nothing and the box shows the value
// again; a number is taken.
TEST (Editor, TypedTextThatIsNoNumberChangesNothing)
{
    ZelvoraAudioProcessor p;
    OpenWindow window (p);
    auto& level = window.slider (2);
    juce::Label* box = nullptr;
    // The slider makes its text box itself, as a child label, so the test looks for it by type.
    for (auto* child : level.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    // "nan" and "1e999" look like numbers to common parsers but give no finite value: the second
    // overflows a double. The expected -24 is the level's default, which nothing has changed yet.
    for (const auto* text : { "abc", "", "dB", "nan", "1e999", "-", "--6" })
    {
        SCOPED_TRACE (text);
        box->setText (text, juce::sendNotificationSync);
        EXPECT_EQ (valueOf (p, "levelDb"), -24.0f);
        EXPECT_EQ (level.getValue(), -24.0);
        EXPECT_EQ (box->getText(), "-24.0 dB");
    }

    // The unit may be typed along with the number, and the box then rewrites the text in its own
    // format with one decimal.
    box->setText ("-6 dB", juce::sendNotificationSync);
    EXPECT_EQ (valueOf (p, "levelDb"), -6.0f);
    EXPECT_EQ (box->getText(), "-6.0 dB");
}
