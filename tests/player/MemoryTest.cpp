// What the window remembers: written whole, read back, a session's place forgotten once its file
// changes, and a damaged file set aside rather than trusted or lost.
#include "player/Memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
// The tests point a player::Memory at a file in a scratch directory and check what its
// construction made of that file. Trouble shows in problem() rather than as an exception, and the
// values start from their defaults. Where writing matters, a test then calls save() and opens
// another Memory on the same path, which can know only what reached the disk. A Folder deletes its
// directory at the end of its scope, so every loop pass starts from an empty one.
struct Folder
{
    // Declared before dir, which takes its unique path from it. Nothing is written at that path:
    // the constructor makes a directory there.
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
};

TEST (Memory, ReadsBackWhatItWroteAndLeavesNoTemporaryFile)
{
    Folder f;
    // The subfolder does not exist yet, so save() has to create it.
    const auto file = f.dir.getChildFile ("zelvorafree/player.json");
    const auto session = f.dir.getChildFile ("a.session");
    ASSERT_TRUE (session.replaceWithText ("seconds 60\n"));
    {
        player::Memory m (file);
        // A missing file is an ordinary first start, unlike the empty one below, which counts as
        // damaged.
        EXPECT_TRUE (m.problem().isEmpty());
        EXPECT_EQ (m.volumeDb(), 0.0);
        EXPECT_FALSE (m.stoppedAt (session).has_value());
        m.setVolumeDb (-12.5);
        m.setDevice ("jack", "jack_capture");
        m.setLibrary (f.dir);
        m.setStoppedAt (session, 12.345678901);
        ASSERT_TRUE (m.save()) << m.problem();
    }
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "only the settings file";
    player::Memory again (file);
    EXPECT_TRUE (again.problem().isEmpty());
    EXPECT_EQ (again.volumeDb(), -12.5);
    EXPECT_EQ (again.driver(), "jack");
    EXPECT_EQ (again.device(), "jack_capture");
    EXPECT_EQ (again.library(), f.dir);
    ASSERT_TRUE (again.stoppedAt (session).has_value());
    // Compared exactly, so the number must be written with enough digits to give back the same
    // double.
    EXPECT_EQ (*again.stoppedAt (session), 12.345678901);

    // An edited session starts over; one played to its end is forgotten.
    ASSERT_TRUE (session.replaceWithText ("seconds 90\n"));
    // Both texts have the same length, so comparing file sizes would miss this edit.
    EXPECT_FALSE (again.stoppedAt (session).has_value());
    ASSERT_TRUE (session.replaceWithText ("seconds 60\n"));
    // With the old text back the place is found again: the match depends on contents, not on the
    // time of writing, and the failed lookup erased nothing.
    EXPECT_TRUE (again.stoppedAt (session).has_value());
    again.setStoppedAt (session, std::nullopt);
    EXPECT_FALSE (again.stoppedAt (session).has_value());

    // Brackets and quotes inside a value are no nesting.
    const juce::String bracketed = "out [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[ \"{{{{\" \\";
    // The quotes and the final backslash must be escaped on saving, or the string would not end
    // where it should.
    again.setDevice ("jack", bracketed);
    ASSERT_TRUE (again.save()) << again.problem();
    EXPECT_EQ (player::Memory (file).device(), bracketed);
}

TEST (Memory, SetsADamagedFileAsideAndStartsFromTheDefaults)
{
    // The brackets would take the reader as deep as the stack allows.
    for (const auto& text : { std::string ("{ \"volumeDb\": -6, damaged"), std::string ("[1, 2]"), std::string ("\x01\x02\x03"),
                              std::string(), "{ \"a\": " + std::string (200000, '[') })
    {
        // Cut to 40 characters because the last case is over 200000 long.
        SCOPED_TRACE (text.substr (0, 40));
        Folder f;
        const auto file = f.dir.getChildFile ("player.json");
        ASSERT_TRUE (file.replaceWithText (text.c_str()));
        player::Memory m (file);
        EXPECT_TRUE (m.problem().contains ("could not be read")) << m.problem();
        EXPECT_TRUE (m.problem().contains ("player.json.damaged")) << m.problem();
        EXPECT_EQ (f.dir.getChildFile ("player.json.damaged").loadFileAsString(), juce::String (text.c_str()));
        EXPECT_FALSE (file.exists());
        // Nothing is salvaged from a damaged file: the first case names -6, yet the volume is 0.
        EXPECT_EQ (m.volumeDb(), 0.0);
        m.setVolumeDb (-3.0);
        EXPECT_TRUE (m.save());
        EXPECT_EQ (player::Memory (file).volumeDb(), -3.0);
    }
}

// A FIFO with no writer would hold an ordinary read up for ever, and the window with it.
TEST (Memory, LeavesASettingsNameThatIsNoFileAloneAndSaysSo)
{
    for (const auto* kind : { "fifo", "folder" })
    {
        SCOPED_TRACE (kind);
        Folder f;
        const auto file = f.dir.getChildFile ("player.json");
        // mkfifo returns 0 on success.
        ASSERT_TRUE (juce::String (kind) == "fifo" ? ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0
                                                   : file.createDirectory().wasOk());
        player::Memory m (file);
        EXPECT_TRUE (m.problem().contains ("could not be read")) << m.problem();
        EXPECT_EQ (m.volumeDb(), 0.0);
        EXPECT_TRUE (file.exists()) << "not set aside: it holds no settings";
        m.setVolumeDb (-3.0);
        EXPECT_FALSE (m.save()) << "never written over";
        EXPECT_TRUE (m.problem().contains ("Cannot write")) << m.problem();
    }
}

TEST (Memory, TakesOnlyValuesItCanUse)
{
    Folder f;
    const auto file = f.dir.getChildFile ("player.json");
    ASSERT_TRUE (file.replaceWithText (R"({ "volumeDb": 12, "driver": "pulse", "library": "relative/dir",
        "positions": { "/nowhere.session": { "seconds": "late", "contents": 3 } } })"));
    player::Memory m (file);
    // The file parses, so unusable values are no problem to report; each falls back on its own.
    EXPECT_TRUE (m.problem().isEmpty());
    EXPECT_EQ (m.volumeDb(), 0.0) << "never above full scale";
    EXPECT_EQ (m.driver(), "");
    EXPECT_EQ (m.library(), juce::File());
    EXPECT_FALSE (m.stoppedAt (juce::File ("/nowhere.session")).has_value());
}
} // namespace
