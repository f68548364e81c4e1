// The window's two side panels: the library of sessions, and the choice of sound device.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace player
{
// The examples that come with the program, and the listener's own folder, each session listed by
// its title; a click opens it.
class LibraryPanel final : public juce::Component, private juce::ListBoxModel
{
public:
    LibraryPanel();

    // Lists the sessions of these folders again (the first being the listener's own), the one that is
    // open selected.
    void scan (const juce::File& own, const juce::File& examples, const juce::File& current);
    std::function<void (const juce::File&)> onPick;
    std::function<void()> onChooseFolder;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Entry
    {
        juce::File file;
        juce::String title, where;
    };

    int getNumRows() override { return (int) entries.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    juce::String getNameForRow (int row) override;

    juce::Label heading, folder;
    juce::ListBox list;
    juce::TextButton chooseFolder { "Folder..." };
    std::vector<Entry> entries;
};

// The audio layer and its output device, as listed by the driver.
class SoundPanel final : public juce::Component
{
public:
    SoundPanel();

    void choose (const juce::String& driver, const juce::String& device);
    std::function<void (const juce::String& driver, const juce::String& device)> onChange;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void refresh();
    void changed();

    juce::Label heading, driverLabel, deviceLabel, note;
    juce::ComboBox driverBox, deviceBox;
    juce::TextButton refreshButton { "Refresh" };
    juce::String driver = "alsa", device;
};
} // namespace player
