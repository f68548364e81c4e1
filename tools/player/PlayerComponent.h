// The listener's window: the session's picture with the play position, what plays now, the
// transport (play and pause, stop, loop, sleep timer, volume), the library and the sound device.
#pragma once

#include "player/Memory.h"
#include "player/Panels.h"
#include "player/Playback.h"
#include "player/PlotView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace player
{
// A round button with a drawn symbol.
class IconButton final : public juce::Button
{
public:
    enum class Icon
    {
        play,
        pause,
        stop
    };
    IconButton (const juce::String& name, Icon, bool primary);
    void setIcon (Icon);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    Icon icon;
    const bool primary;
};

struct StartingChoices
{
    std::optional<juce::File> session;
    std::optional<double> sleepMinutes; // 0: at the session's end
};

class PlayerComponent final : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    PlayerComponent (SessionSource&, Memory&, const StartingChoices&);
    ~PlayerComponent() override;

    void openSession (const juce::File&);
    // Stops the sound with its fade before `then` runs (at once when nothing plays).
    void stopThen (std::function<void()> then);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray&, int, int) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void parentHierarchyChanged() override;

private:
    enum class After
    {
        nothing,
        restart, // play on from `position`
        toStart, // stopped: back to the start
        open, // open `pendingFile`
        quit
    };

    void timerCallback() override;
    int nextTick(); // milliseconds
    void togglePlay();
    void startPlaying();
    void stopToStart();
    void seek (double seconds);
    void setVolume (double dB, bool remember);
    void setLoop (bool);
    void setSleep (double minutes); // 0: none; below 0: at the session's end
    void ended (session::Exit, const juce::String& message, double at);
    void showMessage (const juce::String&, bool offerStartOver = false);
    void hideMessage();
    void nameWindow();
    void updateReadout();
    void updateButtons();
    void rememberPosition();
    void showLibrary (bool);
    void showSound (bool);
    void chooseFile();
    void chooseLibraryFolder();
    juce::File ownFolder() const;
    double currentPosition() const;

    SessionSource& source;
    Memory& memory;
    Playback playback;
    std::unique_ptr<OpenedSession> opened;
    juce::String driver, device;

    PlotView plot;
    juce::Label title, fileName, time, clock, beat, band, tone, level, sleepLeft, message, volumeLabel;
    juce::TextButton openButton { "Open..." }, libraryButton { "Library" }, soundButton { "Sound" }, loopButton { "Loop" },
        startOverButton { "Start from the beginning" }, dismissButton { "x" };
    IconButton playButton { "Play", IconButton::Icon::play, true }, stopButton { "Stop", IconButton::Icon::stop, false };
    juce::ComboBox sleepBox;
    juce::Slider volume;
    LibraryPanel library;
    SoundPanel sound;
    // The framework's tooltips poll the mouse, each time a round trip to the display, several times
    // a second for as long as they exist: they live only while the mouse is over the window.
    class HoverTooltips final : private juce::MouseListener
    {
    public:
        explicit HoverTooltips (juce::Component& w) : window (w) { window.addMouseListener (this, true); }
        ~HoverTooltips() override { window.removeMouseListener (this); }

    private:
        void mouseEnter (const juce::MouseEvent&) override
        {
            if (tips == nullptr)
                tips = std::make_unique<juce::TooltipWindow> (&window);
        }
        // Moving from one control to the next leaves one before entering the other.
        void mouseExit (const juce::MouseEvent&) override { tips = nullptr; }

        juce::Component& window;
        std::unique_ptr<juce::TooltipWindow> tips;
    };
    HoverTooltips tooltips { *this };
    std::unique_ptr<juce::FileChooser> chooser;

    double position = 0.0; // where the session stands while nothing plays
    std::optional<double> seeking; // while dragging on the picture
    After after = After::nothing;
    juce::File pendingFile;
    std::function<void()> afterStop;
    bool runLoops = false, dragOver = false, firstSession = true;
    int sleepChoice = 0; // 1 with a time, 0 for none, -1 for the session's end
    double sleepMinutes = 0.0, sleepDeadline = 0.0; // ms counter; 0 until playing
    double customSleepMinutes = 0.0; // --sleep's, when not among the choices
    juce::uint32 hiddenAskedAt = 0;
    bool hidden = false;
};
} // namespace player
