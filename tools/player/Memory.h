// What the window remembers between runs: where each session stopped (by its path and what it
// holds, so an edited file starts over), the volume, the device and the library's folder. One JSON
// file in $XDG_CONFIG_HOME/zelvorafree/, written whole under another name and renamed over the old
// one, so that a crash never leaves half a file; one that cannot be read is set aside, not lost.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace player
{
// $XDG_CONFIG_HOME (else ~/.config) or $XDG_DATA_HOME (else ~/.local/share), with `leaf` under it.
juce::File configFolder();
juce::File dataFolder();

class Memory
{
public:
    // Reads the file; a damaged one is renamed aside, and problem() says so.
    explicit Memory (const juce::File& file);

    // Why the file was not read, for the window to show; empty when it was fine or absent.
    const juce::String& problem() const { return trouble; }
    const juce::File& file() const { return where; }

    double volumeDb() const;
    void setVolumeDb (double);
    juce::String driver() const;
    juce::String device() const;
    void setDevice (const juce::String& driver, const juce::String& device);
    juce::File library() const; // none when never chosen
    void setLibrary (const juce::File&);

    // Where the session stopped last, if it was stopped part way and the file still holds the same.
    std::optional<double> stoppedAt (const juce::File& session) const;
    void setStoppedAt (const juce::File& session, std::optional<double> seconds);

    // Writes the file (and its folder) if anything changed; false, with problem() set, if it cannot.
    bool save();

private:
    juce::var& values();
    static juce::String fingerprint (const juce::File&);

    juce::File where;
    juce::var root;
    juce::String trouble;
    bool changed = false;
};
} // namespace player
