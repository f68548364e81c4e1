/*
 * Loads one JSON file into a var when built, answers through getters that check what they find,
 * and writes the var back on request. The constructor leaves root holding an object whatever it
 * read, and the setters rely on that. Setters alter root in memory and raise a flag; nothing
 * reaches the disk until save(), which lowers the flag once the new file is in place. Places are
 * kept under the session's full path beside a hash of its bytes, so looking one up reads the
 * session file again. Trouble with the settings file is kept as text for the window.
 */
#include "player/Memory.h"

#include "core/BoundedRead.h"
#include "core/SafeReplace.h"
#include "formats/Sbg.h"
#include "formats/SessionFile.h"

#include <cmath>

namespace player
{
namespace
{
juce::File xdgFolder (const char* variable, const char* fallback)
{
    // An unset variable reads as an empty string, which is not an absolute path, so it falls
    // through to the folder under home.
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    // XDG folders given as relative paths are to be ignored.
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallback);
}

// Null when the var holds anything but an object. The pointer is borrowed: the var keeps the
// object alive.
juce::DynamicObject* object (const juce::var& v) { return v.getDynamicObject(); }

// The framework's JSON reader descends once for each bracket, on the stack: a file nested deeper
// than settings ever are is damaged, and is not handed to it. Brackets and quotes are single bytes
// in UTF-8, never part of another character.
bool nestsAtMost (const juce::MemoryBlock& bytes, int most)
{
    int depth = 0;
    // Brackets inside strings do not count, and a backslash shields just the next byte: in "a\"["
    // the escaped quote leaves the string open, so the bracket is text.
    bool inString = false, escaped = false;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        const auto c = bytes[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > most)
            return false;
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// Settings are a few kilobytes; a file far larger is no settings file of this program.
constexpr size_t maxSettingsBytes = 4 * 1024 * 1024;
// A session larger than the commands read is not played, so neither is its place remembered.
constexpr size_t maxFingerprintedBytes = juce::jmax ((size_t) session::maxSessionFileBytes, formats::maxSbgFileBytes);
} // namespace

juce::File configFolder() { return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("zelvorafree"); }
juce::File dataFolder() { return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("zelvorafree"); }

// A missing file is the normal first run and leaves trouble empty. One that exists but cannot be
// read stays where it is; one that is read but makes no sense is moved aside.
Memory::Memory (const juce::File& file) : where (file)
{
    const auto read = session::readWholeFile (file, maxSettingsBytes);
    if (! read.data.has_value() && ! read.missing)
        trouble = "The settings file " + file.getFullPathName() + " could not be read (it " + read.problem + "); the defaults are used.";
    else if (read.data.has_value())
    {
        juce::var parsed;
        // What the setters store nests three deep (the root, positions, one entry), so 32 leaves
        // ample room. The check has to come before the parse, whose recursion it bounds.
        const auto result = nestsAtMost (*read.data, 32) ? juce::JSON::parse (read.data->toString(), parsed)
                                                         : juce::Result::fail ("nested deeper than any settings");
        // Valid JSON that is not an object, such as a list, is set aside too; the parser has no
        // complaint then, so the message gives no reason.
        if (result.wasOk() && object (parsed) != nullptr)
            root = parsed;
        else
        {
            const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
            // An older damaged copy would be in the way of the move, so the latest one replaces
            // it.
            aside.deleteFile();
            const auto moved = file.moveFileTo (aside);
            trouble = "The settings file " + file.getFullPathName() + " could not be read"
                + (result.failed() ? " (" + result.getErrorMessage() + ")" : juce::String()) + "; "
                + (moved ? "it was set aside as " + aside.getFileName() + ", and the defaults are used."
                         : juce::String ("the defaults are used."));
        }
    }
    if (object (root) == nullptr)
        root = juce::var (new juce::DynamicObject());
}

juce::var& Memory::values() { return root; }

double Memory::volumeDb() const
{
    // The file can be edited by hand: text or a boolean counts as 0 dB, and numbers are held to
    // the range, so 6 reads as 0 and -75 as -60.
    const auto v = root.getProperty ("volumeDb", 0.0);
    const auto dB = v.isDouble() || v.isInt() || v.isInt64() ? (double) v : 0.0;
    return std::isfinite (dB) ? juce::jlimit (-60.0, 0.0, dB) : 0.0;
}

void Memory::setVolumeDb (double dB)
{
    // Compared with what the getter makes of the file, so setting the volume already in force
    // causes no write.
    if (! juce::approximatelyEqual (volumeDb(), dB))
    {
        object (root)->setProperty ("volumeDb", dB);
        changed = true;
    }
}

juce::String Memory::driver() const
{
    const auto d = root.getProperty ("driver", {}).toString();
    // An unknown name reads as empty, the same as no choice made.
    return d == "jack" || d == "alsa" ? d : juce::String();
}

juce::String Memory::device() const { return root.getProperty ("device", {}).toString(); }

void Memory::setDevice (const juce::String& driverName, const juce::String& deviceName)
{
    // The two are stored together, since a device name means something only under its own driver.
    if (driverName != driver() || deviceName != device())
    {
        object (root)->setProperty ("driver", driverName);
        object (root)->setProperty ("device", deviceName);
        changed = true;
    }
}

juce::File Memory::library() const
{
    const auto path = root.getProperty ("library", {}).toString();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void Memory::setLibrary (const juce::File& folder)
{
    if (folder != library())
    {
        object (root)->setProperty ("library", folder.getFullPathName());
        changed = true;
    }
}

// Gives an empty string when the file cannot be read or is over the limit. The cast to an unsigned
// byte matters: a plain char of 0x80 or more could be negative and would spread its sign through
// the upper bits of the hash.
juce::String Memory::fingerprint (const juce::File& session)
{
    // FNV-1a over the bytes: enough to tell an edited file from the one that was playing.
    const auto read = session::readWholeFile (session, maxFingerprintedBytes);
    if (! read.data.has_value())
        return {};
    const auto& bytes = *read.data;
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ (juce::uint8) bytes[i]) * 0x100000001b3ull;
    return juce::String::toHexString ((juce::int64) hash);
}

// Absent or misshapen levels give void values down the chain, which fail the number test. That
// test comes first, so a session with no entry costs no reading of its file.
std::optional<double> Memory::stoppedAt (const juce::File& session) const
{
    const auto entry = root.getProperty ("positions", {}).getProperty (session.getFullPathName(), {});
    const auto seconds = entry.getProperty ("seconds", {});
    if (! (seconds.isDouble() || seconds.isInt() || seconds.isInt64())
        || entry.getProperty ("contents", {}).toString() != fingerprint (session))
        return std::nullopt;
    const auto at = (double) seconds;
    // A place of 0 is the start, so there is nothing to go back to.
    return std::isfinite (at) && at > 0.0 ? std::optional<double> (at) : std::nullopt;
}

void Memory::setStoppedAt (const juce::File& session, std::optional<double> seconds)
{
    // The var shares the object by reference count, so changes made through this local copy show
    // up in root.
    auto positions = root.getProperty ("positions", {});
    if (object (positions) == nullptr)
    {
        positions = juce::var (new juce::DynamicObject());
        object (root)->setProperty ("positions", positions);
    }
    const juce::Identifier key (session.getFullPathName());
    if (seconds.has_value())
    {
        // Ownership passes to the var made from it below, which deletes the entry with its last
        // reference.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("seconds", *seconds);
        entry->setProperty ("contents", fingerprint (session));
        object (positions)->setProperty (key, juce::var (entry));
    }
    else
        object (positions)->removeProperty (key);
    changed = true;
}

bool Memory::save()
{
    // Nothing to write counts as success, and the disk is not touched.
    if (! changed)
        return true;
    if (! where.getParentDirectory().createDirectory())
    {
        trouble = "Cannot create the folder " + where.getParentDirectory().getFullPathName() + " for the settings.";
        return false;
    }
    // The text is turned into UTF-8 first, so that size() counts bytes and not characters.
    const auto text = (juce::JSON::toString (root) + "\n").toStdString();
    session::Replacement replacement (where);
    // The commit is tried only after a full write. On failure the flag stays raised, so a later
    // save() tries again.
    if (! replacement.write (text.data(), text.size()) || ! replacement.commit())
    {
        trouble = "Cannot write the settings file " + where.getFullPathName() + " (" + replacement.error() + ").";
        return false;
    }
    changed = false;
    return true;
}
} // namespace player
