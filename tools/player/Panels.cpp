/*
 * Two side panels that play nothing themselves and hand the listener's choices to their owner
 * through callbacks. In the library, scan() rebuilds a vector of entries from which the list draws
 * and names its rows, and a click or Return passes on the row's file. The sound panel keeps the
 * wanted driver and device as strings, fills its box from what the driver lists, and reports the
 * pair after a change. Updates made by the code send no notification, so the callback answers the
 * listener's own changes alone.
 */
#include "player/Panels.h"

#include "play/Device.h"
#include "player/SessionSource.h"
#include "player/Style.h"

namespace player
{
LibraryPanel::LibraryPanel()
{
    heading.setText ("Library", juce::dontSendNotification);
    heading.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    heading.setColour (juce::Label::textColourId, style::text);
    addAndMakeVisible (heading);
    folder.setColour (juce::Label::textColourId, style::faintText);
    folder.setFont (juce::FontOptions (12.0f));
    addAndMakeVisible (folder);

    // The panel is the list's model, so the list calls back into the private methods below for its
    // rows.
    list.setModel (this);
    list.setRowHeight (44);
    list.setTitle ("Sessions");
    list.setColour (juce::ListBox::backgroundColourId, style::panel);
    addAndMakeVisible (list);

    chooseFolder.setTitle ("Choose your sessions folder");
    chooseFolder.setTooltip ("The folder of your own sessions");
    // The owner sets the callback after construction, so it is tested at the click.
    chooseFolder.onClick = [this] {
        if (onChooseFolder)
            onChooseFolder();
    };
    addAndMakeVisible (chooseFolder);
    setTitle ("Library");
}

// Each folder is sorted by itself and then appended, which keeps the listener's own sessions above
// the examples. Subfolders are not searched.
void LibraryPanel::scan (const juce::File& own, const juce::File& examples, const juce::File& current)
{
    entries.clear();
    const auto add = [this] (const juce::File& dir, const juce::String& where) {
        // Covers a folder that is gone, and the empty File that stands for none chosen.
        if (! dir.isDirectory())
            return;
        std::vector<Entry> found;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, SessionSource::sessionPatterns()))
            found.push_back ({ f, SessionSource::titleOf (f), where });
        // Natural order compares runs of digits as numbers: "Night 2" comes before "Night 10".
        std::sort (found.begin(), found.end(), [] (const Entry& a, const Entry& b) { return a.title.compareNatural (b.title) < 0; });
        entries.insert (entries.end(), found.begin(), found.end());
    };
    add (own, "yours");
    add (examples, "example");
    folder.setText (own.getFullPathName(), juce::dontSendNotification);
    // The list must learn the new number of rows before one of them can be selected.
    list.updateContent();
    // Selecting a row opens nothing, since picking hangs on a click or Return. The first true in
    // selectRow keeps the list from scrolling to the row.
    const auto at = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.file == current; });
    if (at != entries.end())
        list.selectRow ((int) (at - entries.begin()), true, true);
    else
        list.deselectAllRows();
    repaint();
}

void LibraryPanel::paint (juce::Graphics& g) { g.fillAll (style::panel); }

void LibraryPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto top = area.removeFromTop (28);
    chooseFolder.setBounds (top.removeFromRight (86).reduced (0, 2));
    heading.setBounds (top);
    folder.setBounds (area.removeFromTop (18));
    area.removeFromTop (6);
    list.setBounds (area);
}

void LibraryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows beyond the last entry, to fill the space below; those stay
    // blank.
    if (row < 0 || row >= (int) entries.size())
        return;
    const auto& e = entries[(size_t) row];
    if (selected)
        g.fillAll (style::raised);
    g.setColour (style::text);
    g.setFont (juce::FontOptions (14.0f));
    // The numbers fit the row height of 44 set in the constructor: the title takes 4 to 24, the
    // file name 24 to 40, and the dividing line the last pixel.
    g.drawText (e.title, 10, 4, width - 20, 20, juce::Justification::centredLeft, true);
    // Matches the word that scan() passes for the listener's own folder; change both together.
    g.setColour (e.where == "yours" ? style::accent : style::faintText);
    g.setFont (juce::FontOptions (11.5f));
    g.drawText (e.file.getFileName() + "  -  " + e.where, 10, 24, width - 20, 16, juce::Justification::centredLeft, true);
    g.setColour (style::background.withAlpha (0.6f));
    g.fillRect (0, height - 1, width, 1);
}

void LibraryPanel::listBoxItemClicked (int row, const juce::MouseEvent&) { returnKeyPressed (row); }

void LibraryPanel::returnKeyPressed (int row)
{
    // Return may arrive with no row selected, as -1.
    if (row >= 0 && row < (int) entries.size() && onPick)
        onPick (entries[(size_t) row].file);
}

// Accessibility clients such as screen readers get this name for the row, which is otherwise just
// painted.
juce::String LibraryPanel::getNameForRow (int row)
{
    return row >= 0 && row < (int) entries.size() ? entries[(size_t) row].title : juce::String();
}

//==================================================================================================
SoundPanel::SoundPanel()
{
    setTitle ("Sound device");
    heading.setText ("Sound", juce::dontSendNotification);
    heading.setFont (juce::FontOptions (17.0f, juce::Font::bold));
    heading.setColour (juce::Label::textColourId, style::text);
    addAndMakeVisible (heading);

    for (auto* label : { &driverLabel, &deviceLabel })
    {
        label->setColour (juce::Label::textColourId, style::faintText);
        addAndMakeVisible (*label);
    }
    driverLabel.setText ("Audio layer", juce::dontSendNotification);
    deviceLabel.setText ("Device", juce::dontSendNotification);

    // Ids start at 1 because a ComboBox uses 0 for nothing selected; choose() and the handler
    // below rely on the same two numbers.
    driverBox.addItem ("ALSA (PipeWire, PulseAudio)", 1);
    driverBox.addItem ("JACK", 2);
    driverBox.setTitle ("Audio layer");
    driverLabel.attachToComponent (&driverBox, false);
    driverBox.onChange = [this] {
        // A device of the old driver means nothing to the new one, so the choice falls back to the
        // default before the list is rebuilt.
        driver = driverBox.getSelectedId() == 2 ? "jack" : "alsa";
        device = {};
        refresh();
        changed();
    };
    addAndMakeVisible (driverBox);

    deviceBox.setTitle ("Output device");
    deviceLabel.attachToComponent (&deviceBox, false);
    deviceBox.onChange = [this] {
        // Index 0 is the "Default" entry and -1 is no selection; both are kept as an empty name,
        // not as the text shown.
        device = deviceBox.getSelectedItemIndex() <= 0 ? juce::String() : deviceBox.getText();
        changed();
    };
    addAndMakeVisible (deviceBox);

    refreshButton.setTitle ("List the devices again");
    refreshButton.onClick = [this] { refresh(); };
    addAndMakeVisible (refreshButton);

    note.setColour (juce::Label::textColourId, style::warning);
    note.setFont (juce::FontOptions (12.5f));
    note.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (note);
}

// Shows a stored choice without reporting it back. Anything but "jack", the empty string included,
// becomes ALSA.
void SoundPanel::choose (const juce::String& d, const juce::String& name)
{
    driver = d == "jack" ? "jack" : "alsa";
    device = name;
    driverBox.setSelectedId (driver == "jack" ? 2 : 1, juce::dontSendNotification);
    refresh();
}

void SoundPanel::refresh()
{
    // With a notification, emptying the box would run its handler and wipe the device that is to
    // be selected again below.
    deviceBox.clear (juce::dontSendNotification);
    note.setText ({}, juce::dontSendNotification);
    juce::StringArray names;
    try
    {
        names = play::listOutputDevices (driver);
    }
    catch (const session::Failure& failure)
    {
        // The names stay empty then, yet the box still offers the default and the device chosen
        // before.
        note.setText (failure.message, juce::dontSendNotification);
    }
    deviceBox.addItem ("Default" + (names.isEmpty() ? juce::String() : " (" + names[0] + ")"), 1);
    // Id 1 is taken by the default, so device i gets i + 2: two devices have ids 2 and 3.
    for (int i = 0; i < names.size(); ++i)
        deviceBox.addItem (names[i], i + 2);
    // A chosen device that is not listed now, perhaps unplugged, is added last so that the choice
    // survives. After two listed devices its id is 4.
    if (device.isNotEmpty() && ! names.contains (device))
        deviceBox.addItem (device, names.size() + 2);
    // Turns the name into its id, then into a row: the second of two devices has index 1, id 3 and
    // so row 2.
    const auto at
        = device.isEmpty() ? 0 : deviceBox.indexOfItemId (names.contains (device) ? names.indexOf (device) + 2 : names.size() + 2);
    deviceBox.setSelectedItemIndex (juce::jmax (0, at), juce::dontSendNotification);
}

void SoundPanel::changed()
{
    if (onChange)
        onChange (driver, device);
}

void SoundPanel::paint (juce::Graphics& g) { g.fillAll (style::panel); }

void SoundPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    heading.setBounds (area.removeFromTop (28));
    // The labels are attached above their boxes and follow them, so they are not placed here; this
    // gap and the one of 30 leave them room.
    area.removeFromTop (24);
    driverBox.setBounds (area.removeFromTop (28));
    area.removeFromTop (30);
    deviceBox.setBounds (area.removeFromTop (28));
    area.removeFromTop (10);
    refreshButton.setBounds (area.removeFromTop (28).removeFromLeft (90));
    area.removeFromTop (10);
    note.setBounds (area.removeFromTop (90));
}
} // namespace player
