// The commands' options as users write them, read in-process: the command line and session files,
// each mistake with its exit code and a message that says why; and the exit codes as --help, the
// manual pages and the commands' manual give them.
#include "session/Layers.h"
#include "cli/Options.h"
#include "cli/Skeleton.h"
#include "core/BoundedRead.h"
#include "core/SafeReplace.h"

#include "../support/Outcome.h"
#include "../support/ScratchFolder.h"
#include "../support/TableRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>

using namespace session;
using namespace std::literals;

namespace
{
// The build passes the source folder in as a macro, so the tests that read the manual pages and
// docs/manual.md take them from the source tree and not from the folder they are run in.
const juce::File sourceDir (ZELVORA_SOURCE_DIR);

// Compares without a tolerance. That holds because the times in the rows are exact in binary:
// 0:02.5 is 2.5 and 1:00.5 is 60.5. A row with a time such as 0.1 would depend on how the parser
// rounds it.
bool is (double a, double b) { return juce::exactlyEqual (a, b); }

using Folder = ScratchFolder;

//==================================================================================================
// Command lines, as each command reads them.
struct CommandLine
{
    // States in a few words what the row is about, including what is wrong with a command line
    // that is refused.
    const char* name;
    // Decides which options are accepted: --loop is taken for play and refused for render, --bits
    // the other way round, and a file name is an output for render but a mistake for play.
    Command command;
    // The words as a shell would hand them over, without the program's name. Quotes written inside
    // a word are still there when the parser sees it, as in the row of the quoted value.
    std::vector<const char*> args;
    // Null marks a row that must be refused; the test looks at this member to choose which of its
    // two halves to run.
    std::function<bool (const Options&)> check; // for a command line that is taken
    // Read only when check is null. The text can be just a piece of the message, such as "not
    // exponential", so a row may quote only the words that matter to it.
    Mistake mistake; // for one that is not
};

// Holds no state: each row becomes a test of its own, so one that fails does not keep the others
// from running.
class CommandLines : public testing::TestWithParam<CommandLine>
{};

// The folder that relative paths on the command line are resolved against, so out.wav is expected
// as here.getChildFile ("out.wav"). At namespace scope the rows' lambdas can use it without
// capturing anything.
const juce::File here = juce::File::getCurrentWorkingDirectory();

// Parses one row and then goes one of two ways: a row without a check must give its mistake, a row
// with one must give options that the check accepts.
TEST_P (CommandLines, AreTakenOrRefusedWithTheirCodeAndWhy)
{
    // A reference is enough: GoogleTest keeps the parameter alive for as long as the test runs.
    const auto& row = GetParam();
    juce::StringArray args;
    for (const auto* arg : row.args)
        args.add (arg);
    // The outcome holds either the parsed options or the failure, so a refusal is a result to look
    // at here and does not end the test by itself.
    const auto outcome = outcomeOf ([&] { return parseArguments (args, here, row.command); });
    // Has to come before the value is used, since a refused command line has none to dereference.
    if (row.check == nullptr)
        return expectMistake (outcome, row.mistake);
    // An ASSERT and not an EXPECT, because the next line dereferences the value. The failure's
    // message is only evaluated when the assertion fails, which is when there is a failure to
    // read.
    ASSERT_TRUE (outcome.value) << outcome.failure->message;
    EXPECT_TRUE (row.check (*outcome.value));
}

// Short names for the two commands, which keep the tables below readable.
constexpr auto render = Command::render;
constexpr auto play = Command::play;
// Fills the last member of the rows that are taken. Those rows have a check, so it is not compared
// with anything.
const Mistake none { ok, "" };

// The code depends on what is wrong. An unknown option or a bad --bits is a usageError; a time,
// rate, block or buffer out of its range is badTiming. So --bits 20 and --block 0 differ, and so
// do a point after the end (usageError) and fades longer than the render (badTiming). GoogleTest
// needs the names that rowName makes to be unique within the suite.
INSTANTIATE_TEST_SUITE_P (
    Options, CommandLines,
    testing::Values (
        CommandLine { "defaults",
                      render,
                      { "out.wav" },
                      [] (const Options& o) {
                          // Zero bits and quality -1 stand for "not given". chooseFormat relies on
                          // that: it turns -1 into quality 6 for .ogg, .opus and .mp3, and refuses
                          // a sample size other than 0 for .mp3 and .opus. An empty juce::File
                          // likewise means that no plug-in was named.
                          return is (o.seconds, 30.0) && o.rate == 48000 && o.block == 512 && o.bits == 0 && o.quality == -1
                              && o.output == here.getChildFile ("out.wav") && ! o.toStandardOutput && o.driver == "alsa"
                              && is (o.stopFade, 1.0) && o.plugin == juce::File();
                      },
                      none },
        CommandLine { "standard output",
                      render,
                      { "--type", "raw", "-" },
                      [] (const Options& o) { return o.toStandardOutput && o.type == "raw"; },
                      none },
        CommandLine { "values that start with a dash",
                      render,
                      { "--set", "levelDb=-18", "--at", "1:00", "levelDb=-6", "--seconds", "2:00", "x.wav" },
                      [] (const Options& o) {
                          // The time 1:00 is 60 seconds. The row has to give --seconds 2:00,
                          // because the point would lie after the end of the default 30 seconds
                          // and be refused. As --at makes a step, the point's glide flag stays
                          // false.
                          return o.settings.size() == 1 && o.settings[0].id == "levelDb" && o.settings[0].value == "-18"
                              && o.points.size() == 1 && is (o.points[0].seconds, 60.0) && o.points[0].value == "-6" && ! o.points[0].glide;
                      },
                      none },
        CommandLine { "a quoted value",
                      render,
                      { "--set", "preset=\"Focus (Beta 20 Hz)\"", "x.wav" },
                      [] (const Options& o) { return o.settings[0].value == "Focus (Beta 20 Hz)"; },
                      none },
        CommandLine { "the last of a repeated option",
                      render,
                      { "--seconds", "1", "--seconds", "2", "x.wav" },
                      [] (const Options& o) { return is (o.seconds, 2.0); },
                      none },
        CommandLine { "only saving",
                      render,
                      { "--save-preset", "mine.vstpreset" },
                      [] (const Options& o) { return o.savePreset == here.getChildFile ("mine.vstpreset") && o.output == juce::File(); },
                      none },
        CommandLine {
            "only drawing", render, { "--plot", "plan.svg" }, [] (const Options& o) { return o.plot.hasFileExtension ("svg"); }, none },
        CommandLine { "help beside a mistake", render, { "--seconds", "never", "-h" }, [] (const Options& o) { return o.help; }, none },
        CommandLine { "the player's own",
                      play,
                      { "--driver", "jack", "--device", "system", "--buffer", "256", "--loop", "--stop-fade", "0:02.5", "--quiet" },
                      [] (const Options& o) {
                          // The stop fade 0:02.5 is 0 minutes and 2.5 seconds. No file name is
                          // given, which the render would refuse but the player requires.
                          return o.driver == "jack" && o.device == "system" && o.buffer == 256 && o.loop && is (o.stopFade, 2.5) && o.quiet;
                      },
                      none },
        CommandLine { "layers",
                      render,
                      { "--voice", "pad", "--voice", "Low_2", "--noise", "pink", "--seed", "18446744073709551615", "--set",
                        "pad.levelDb=-30", "--glide", "1", "noise.levelDb=-40", "x.wav" },
                      [] (const Options& o) {
                          // All 64 bits set is 18446744073709551615, the largest seed; a row below
                          // gives a seed one higher and is refused. The IDs keep their layer's
                          // name in front, so pad.levelDb is stored whole, and the names of voices
                          // keep their capitals.
                          return o.voices == juce::StringArray { "pad", "Low_2" } && o.noise == NoiseColour::pink
                              && o.seed == ~(std::uint64_t) 0 && o.settings[0].id == "pad.levelDb" && o.points[0].id == "noise.levelDb";
                      },
                      none },
        CommandLine {
            "no layers", render, { "x.wav" }, [] (const Options& o) { return o.voices.isEmpty() && ! o.noise.has_value(); }, none },
        CommandLine { "a voice's name with a dot",
                      render,
                      { "--voice", "pad.2", "x.wav" },
                      nullptr,
                      { usageError, "--voice: a voice's name takes letters, digits, - and _ only, not pad.2" } },
        CommandLine {
            "a voice without a name", render, { "--voice", "", "x.wav" }, nullptr, { usageError, "--voice: a voice needs a name" } },
        CommandLine {
            "a voice named as a layer", play, { "--voice", "Noise" }, nullptr, { usageError, "--voice: Noise names a layer of its own" } },
        CommandLine { "a voice named twice",
                      render,
                      { "--voice", "pad", "--voice", "PAD", "x.wav" },
                      nullptr,
                      { usageError, "--voice: there is a voice pad already" } },
        CommandLine { "a glide on a voice's preset",
                      render,
                      { "--voice", "pad", "--glide", "5", "pad.preset=2", "x.wav" },
                      nullptr,
                      { usageError, "pad.preset cannot glide" } },
        CommandLine { "an unknown noise",
                      render,
                      { "--noise", "grey", "x.wav" },
                      nullptr,
                      { usageError, "--noise must be white, pink or brown, not grey" } },
        CommandLine { "a seed beyond 64 bits",
                      render,
                      { "--seed", "18446744073709551616", "x.wav" },
                      nullptr,
                      { usageError, "--seed must be a whole number from 0 to 18446744073709551615, not 18446744073709551616" } },
        CommandLine { "a negative seed", play, { "--seed", "-1" }, nullptr, { usageError, "--seed must be a whole number" } },
        CommandLine {
            "an unknown option", render, { "--colour", "red", "x.wav" }, nullptr, { usageError, "unknown option --colour (see --help)" } },
        CommandLine { "a short option", render, { "-x", "x.wav" }, nullptr, { usageError, "unknown option -x (see --help)" } },
        CommandLine { "a bare double dash", render, { "--", "x.wav" }, nullptr, { usageError, "unknown option -- (see --help)" } },
        CommandLine { "a missing value", render, { "x.wav", "--seconds" }, nullptr, { usageError, "--seconds needs a value" } },
        CommandLine {
            "a point without its setting", render, { "x.wav", "--at", "5" }, nullptr, { usageError, "--at needs a time and ID=VALUE" } },
        CommandLine { "a point without ID=VALUE",
                      render,
                      { "--seconds", "9", "--at", "5", "levelDb", "x.wav" },
                      nullptr,
                      { usageError, "--at needs ID=VALUE, not levelDb" } },
        // A time that is no time is the same mistake wherever it stands, with one code.
        CommandLine {
            "a point at no time", render, { "--at", "soon", "levelDb=-6", "x.wav" }, nullptr, { badTiming, "--at is not a number: soon" } },
        CommandLine {
            "a point at nan", render, { "--at", "nan", "levelDb=-6", "x.wav" }, nullptr, { badTiming, "--at is not a number: nan" } },
        CommandLine {
            "a glide to nan", play, { "--glide", "exp@nan", "binauralFreq=4" }, nullptr, { badTiming, "--glide is not a number: nan" } },
        CommandLine {
            "a length of nan", render, { "--seconds", "nan", "x.wav" }, nullptr, { badTiming, "--seconds is not a number: nan" } },
        CommandLine {
            "a setting without an ID", render, { "--set", "=3", "x.wav" }, nullptr, { usageError, "--set needs ID=VALUE, not =3" } },
        CommandLine { "two outputs", render, { "-", "x.wav" }, nullptr, { usageError, "more than one output file given: - and x.wav" } },
        CommandLine { "no output", render, { "--seconds", "1" }, nullptr, { usageError, "no output file given (see --help)" } },
        CommandLine { "an output for the player",
                      play,
                      { "out.wav" },
                      nullptr,
                      { usageError, "zelvora-play plays to the audio device and takes no output file: out.wav" } },
        CommandLine { "an option of the player",
                      render,
                      { "--loop", "x.wav" },
                      nullptr,
                      { usageError, "--loop is an option of zelvora-play, not of zelvora-render (see --help)" } },
        CommandLine { "an option of the render",
                      play,
                      { "--bits", "16" },
                      nullptr,
                      { usageError, "--bits is an option of zelvora-render, not of zelvora-play (see --help)" } },
        CommandLine { "a stream type for a file",
                      render,
                      { "--type", "flac", "x.wav" },
                      nullptr,
                      { usageError, "--type applies to standard output" } },
        CommandLine { "an unknown stream type",
                      render,
                      { "--type", "ogg", "-" },
                      nullptr,
                      { usageError, "--type must be wav, flac or raw, not ogg" } },
        CommandLine {
            "an unknown driver", play, { "--driver", "pulse" }, nullptr, { usageError, "--driver must be alsa or jack, not pulse" } },
        CommandLine {
            "a sample size", render, { "--bits", "20", "x.wav" }, nullptr, { usageError, "--bits must be 16, 24 or 32, not 20" } },
        CommandLine { "a quality above 10",
                      render,
                      { "--quality", "11", "x.ogg" },
                      nullptr,
                      { usageError, "--quality must be a whole number from 0 to 10, not 11" } },
        CommandLine { "a fractional rate",
                      render,
                      { "--rate", "44100.5", "x.wav" },
                      nullptr,
                      { badTiming, "--rate must be a whole number from 8000 to 384000 Hz, not 44100.5" } },
        CommandLine { "a zero block", render, { "--block", "0", "x.wav" }, nullptr, { badTiming, "from 1 to 65536 samples, not 0" } },
        CommandLine { "a tiny period",
                      play,
                      { "--buffer", "8" },
                      nullptr,
                      { badTiming, "--buffer must be a whole number from 16 to 16384 frames, not 8" } },
        CommandLine { "no length",
                      render,
                      { "--seconds", "0", "x.wav" },
                      nullptr,
                      { badTiming, "--seconds must be more than 0 and at most 24 hours, not 0" } },
        CommandLine {
            "more than a day", render, { "--seconds", "24:00:01", "x.wav" }, nullptr, { badTiming, "at most 24 hours, not 24:00:01" } },
        CommandLine { "a negative length",
                      render,
                      { "--seconds", "-5", "x.wav" },
                      nullptr,
                      { badTiming, "--seconds: use seconds or H:MM:SS, not -5" } },
        CommandLine {
            "a fade that is no time", render, { "--fade-in", "slow", "x.wav" }, nullptr, { badTiming, "--fade-in is not a number: slow" } },
        CommandLine { "no stop fade",
                      play,
                      { "--stop-fade", "0" },
                      nullptr,
                      { badTiming, "--stop-fade must be more than 0 and at most 60 seconds, not 0" } },
        CommandLine { "a long stop fade", play, { "--stop-fade", "1:01" }, nullptr, { badTiming, "at most 60 seconds, not 1:01" } },
        CommandLine { "a picture of another kind",
                      play,
                      { "--plot", "plan.jpg" },
                      nullptr,
                      { usageError, "--plot draws a .png or an .svg file, not plan.jpg" } },
        CommandLine { "a point after the end",
                      render,
                      { "--seconds", "2", "--at", "3", "levelDb=-6", "x.wav" },
                      nullptr,
                      { usageError, "a point at 0:03 lies after the end of the render (0:02)" } },
        CommandLine { "a point after the end of a session",
                      play,
                      { "--seconds", "2", "--at", "3", "levelDb=-6" },
                      nullptr,
                      { usageError, "lies after the end of the session (0:02)" } },
        CommandLine { "points out of order",
                      render,
                      { "--seconds", "9", "--glide", "5", "binauralFreq=6", "--at", "4.5", "binauralFreq=8", "x.wav" },
                      nullptr,
                      { usageError, "points of binauralFreq must come in order of time: 0:04.5 follows 0:05" } },
        CommandLine {
            "a glide on the preset", render, { "--glide", "5", "preset=2", "x.wav" }, nullptr, { usageError, "preset cannot glide" } },
        CommandLine {
            "each shape of glide, joined to its time",
            render,
            { "--seconds", "2:00", "--glide", "2", "baseFreq=300", "--glide", "exp@1:00.5", "binauralFreq=10", "--glide", "s-curve@6",
              "levelDb=-6", "--glide", "straight@8", "baseFreq=200", "x.wav" },
            [] (const Options& o) {
                // The expected shapes, in step with the array of times below. The first glide
                // gives a bare time and the last says straight@8: both must come out straight.
                const GlideShape shapes[] { GlideShape::straight, GlideShape::exponential, GlideShape::sCurve, GlideShape::straight };
                // The points keep the order in which they were given and are not sorted by time,
                // so 60.5 stands before 6. That order is allowed because times must only rise
                // within one parameter: baseFreq goes from 2 to 8, and the other two have one
                // point each.
                const double seconds[] { 2.0, 60.5, 6.0, 8.0 };
                // Checks the shape and the time together, because both come out of the same word:
                // exp@1:00.5 has to be split at the @ into an exponential shape and 60.5 seconds.
                for (size_t i = 0; i < 4; ++i)
                    if (! o.points[i].glide || o.points[i].shape != shapes[i] || ! is (o.points[i].seconds, seconds[i]))
                        return false;
                // The shape belongs to the time alone: the ID=VALUE word after it must be read as
                // it is for a glide without a shape.
                return o.points[1].id == "binauralFreq" && o.points[1].value == "10";
            },
            none },
        CommandLine { "an unknown shape of glide",
                      render,
                      { "--glide", "expo@5", "binauralFreq=6", "x.wav" },
                      nullptr,
                      { usageError, "--glide shape must be straight, exp or s-curve, not expo (in expo@5)" } },
        CommandLine { "a shape with its word written out",
                      render,
                      { "--glide", "exponential@5", "binauralFreq=6", "x.wav" },
                      nullptr,
                      { usageError, "not exponential" } },
        CommandLine { "a shape without its time",
                      render,
                      { "--glide", "exp@", "binauralFreq=6", "x.wav" },
                      nullptr,
                      { usageError, "--glide needs a time after exp@" } },
        CommandLine { "a time without its shape",
                      render,
                      { "--glide", "@5", "binauralFreq=6", "x.wav" },
                      nullptr,
                      { usageError, "--glide shape must be straight, exp or s-curve, not nothing (in @5)" } },
        CommandLine { "a shape on a step",
                      render,
                      { "--at", "exp@5", "binauralFreq=6", "x.wav" },
                      nullptr,
                      { usageError, "--at steps and has no shape" } },
        CommandLine { "each speakers mode",
                      play,
                      { "--speakers", "monaural", "--speakers", "isochronic" },
                      [] (const Options& o) { return o.speakers == Speakers::isochronic; },
                      none },
        CommandLine { "headphones unless asked", play, {}, [] (const Options& o) { return o.speakers == Speakers::headphones; }, none },
        CommandLine { "an unknown speakers mode",
                      render,
                      { "--speakers", "mono", "x.wav" },
                      nullptr,
                      { usageError, "--speakers must be headphones, monaural or isochronic, not mono" } },
        CommandLine { "fades longer than the render",
                      render,
                      { "--seconds", "2", "--fade-in", "1.5", "--fade-out", "1", "x.wav" },
                      nullptr,
                      { badTiming, "--fade-in and --fade-out together (0:02.5) are longer than the render (0:02)" } }),
    rowName<CommandLine>);

// Sixteen voices beside the first are taken; a seventeenth is not.
TEST (Voices, AreTakenUpToTheirBound)
{
    // The output comes first so that the line is complete without the voices. Options may follow
    // it, and the loop below appends them to the same array.
    juce::StringArray args { "x.wav" };
    // Makes v1 to v16. The names have to differ, since a repeated voice is refused as a mistake of
    // its own and the bound would not be reached.
    for (int i = 1; i <= maxVoices; ++i)
        args.addArray ({ "--voice", "v" + juce::String (i) });
    // Called without a command, parseArguments reads the line as the render's; the player would
    // refuse x.wav.
    EXPECT_EQ (parseArguments (args, here).voices.size(), maxVoices);

    // Goes on top of the sixteen already in args, and its name is a valid one, so that the count
    // is all there is to complain about.
    args.addArray ({ "--voice", "one-too-many" });
    const auto outcome = outcomeOf ([&] { return parseArguments (args, here); });
    // The 16 is written out here, while the loop above follows maxVoices, so this line pins the
    // number that a user reads.
    expectMistake (outcome, { usageError, "--voice: at most 16 voices beside the first" });
}

//==================================================================================================
// Session files: the options without their dashes, one a line, read before the command line's.
struct SessionRow
{
    // Describes the row only. The file on disk is called s.session in each case, whatever stands
    // here.
    const char* name;
    // The same text can be read for either command: everyForm appears once for the render and once
    // for the player.
    Command command;
    // A row whose text contains a NUL needs the sv suffix, which keeps the literal's full length.
    // Converted from a plain literal, the view would end at the NUL, and the file would hold just
    // the two valid lines before it.
    std::string_view text; // bytes: a NUL may stand in it
    // Appended after --session FILE. The render's rows name x.wav here, since a render without an
    // output is refused for that reason; the player's rows leave it empty, since the player takes
    // no output file.
    std::vector<const char*> args; // around the file, given as --session FILE
    // Also gets the folder that holds the session file, because relative paths in a session are
    // resolved against that folder and not against the working directory.
    std::function<bool (const Options&, const juce::File& folder)> check;
    // The text starts with the file's name and line, as in "s.session:2: ", and names the option
    // without its dashes, as the file does.
    Mistake mistake;
};

// Without state, like the fixture for command lines; the scratch folder is made inside the test.
class SessionFiles : public testing::TestWithParam<SessionRow>
{};

// Writes the row's text to a real file, has parseArguments read it through --session, and then
// splits as the command line test does: a null check means the mistake is expected, otherwise the
// check decides.
TEST_P (SessionFiles, AreReadLikeTheCommandLineWithTheirLineInEachMistake)
{
    // Each row is read from the table once and written to disk afresh, so no row depends on what
    // another one left behind.
    const auto& row = GetParam();
    const Folder folder;
    // The rows count on this name: the mistakes begin with it, and a session without a comment to
    // take a title from is titled s.session.
    const auto file = folder.file.getChildFile ("s.session");
    // Writes the bytes by their count. Going through a juce::String would not do, as it ends at
    // the first NUL and is meant to hold valid text, while two rows test a NUL and a byte that is
    // not UTF-8.
    ASSERT_TRUE (file.replaceWithData (row.text.data(), row.text.size()));

    // The session option goes first and the row's own arguments after it.
    juce::StringArray args { "--session", file.getFullPathName() };
    for (const auto* arg : row.args)
        args.add (arg);
    const auto outcome = outcomeOf ([&] { return parseArguments (args, here, row.command); });
    // A refused file leaves no options to look at, so the test has to return before the value is
    // used.
    if (row.check == nullptr)
        return expectMistake (outcome, row.mistake);
    ASSERT_TRUE (outcome.value) << outcome.failure->message;
    // Hands the scratch folder on, so that the checks can build the full paths they expect for mix
    // and load-state.
    EXPECT_TRUE (row.check (*outcome.value, folder.file));
}

// Every form a line takes, as both commands read it: each passes over the other's options.
constexpr const char* everyForm = R"session(# Four seconds that glide
seconds 0:04          # a comment after a value
--rate 44100
preset "Focus (Beta 20 Hz)"

	set levelDb=-24
glide 3	binauralFreq='8'
set name=a#b
load-state states/first.state
)session";

INSTANTIATE_TEST_SUITE_P (
    Options, SessionFiles,
    testing::Values (
        SessionRow { "layers",
                     play,
                     "voice pad\nvoice low\nnoise brown\nseed 42\nset low.binauralFreq=4\nmix songs/rain.flac\n",
                     {},
                     [] (const Options& o, const juce::File& folder) {
                         // The voices keep the order of their lines. The mix is found beside the
                         // session file: songs/rain.flac becomes a path inside the scratch folder.
                         return o.voices == juce::StringArray { "pad", "low" } && o.noise == NoiseColour::brown && o.seed == 42
                             && o.settings[0].id == "low.binauralFreq" && o.mix == folder.getChildFile ("songs/rain.flac");
                     },
                     none },
        SessionRow { "a voice named twice",
                     render,
                     "voice pad\nvoice pad\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:2: voice: there is a voice pad already" } },
        SessionRow { "every form for the render",
                     render,
                     everyForm,
                     { "x.wav" },
                     [] (const Options& o, const juce::File& folder) {
                         return o.title == "Four seconds that glide" && is (o.seconds, 4.0) && o.rate == 44100
                             && o.preset == "Focus (Beta 20 Hz)" && o.settings.size() == 2 && o.settings[0].value == "-24"
                             && o.settings[0].origin.endsWith ("s.session:6: ") && o.settings[1].value == "a#b" && o.points.size() == 1
                             && o.points[0].glide && is (o.points[0].seconds, 3.0) && o.points[0].value == "8"
                             && o.loadState == folder.getChildFile ("states/first.state");
                     },
                     none },
        SessionRow { "every form for the player",
                     play,
                     everyForm,
                     {},
                     [] (const Options& o, const juce::File&) { return is (o.seconds, 4.0) && o.points.size() == 1 && o.rate == 44100; },
                     none },
        SessionRow { "the command line after it",
                     render,
                     "seconds 4\nset levelDb=-30\n",
                     { "--set", "levelDb=-20", "--seconds", "5", "x.wav" },
                     [] (const Options& o, const juce::File&) {
                         // A single value such as seconds is overwritten by the later one, but
                         // settings add up: the file's -30 is settings[0] and the command line's
                         // -20 is settings[1]. The empty origin tells the second from one that
                         // came out of a file.
                         return is (o.seconds, 5.0) && o.settings.size() == 2 && o.settings[1].value == "-20"
                             && o.settings[1].origin.isEmpty();
                     },
                     none },
        SessionRow { "a glide's shape and the speakers",
                     play,
                     "seconds 4\nglide s-curve@3 binauralFreq=8\nspeakers monaural\n",
                     {},
                     [] (const Options& o, const juce::File&) {
                         // A glide's shape is joined to its time with an @ in a file too, so
                         // s-curve@3 gives the shape and 3 seconds.
                         return o.points.size() == 1 && o.points[0].shape == GlideShape::sCurve && is (o.points[0].seconds, 3.0)
                             && o.speakers == Speakers::monaural;
                     },
                     none },
        SessionRow { "an unknown shape in a file",
                     render,
                     "seconds 4\nglide log@3 binauralFreq=8\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:2: glide shape must be straight, exp or s-curve, not log" } },
        SessionRow { "its name as the title",
                     render,
                     "seconds 4\n",
                     { "x.wav" },
                     [] (const Options& o, const juce::File&) { return o.title == "s.session"; },
                     none },
        SessionRow { "an unknown option",
                     render,
                     "seconds 4\ncolour red\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:2: unknown option colour (see --help)" } },
        SessionRow { "a session in a session",
                     render,
                     "session other.session\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:1: session cannot be used in a session file" } },
        SessionRow { "help", render, "help\n", { "x.wav" }, nullptr, { usageError, "s.session:1: help cannot be used in a session file" } },
        SessionRow { "listing devices",
                     play,
                     "list-devices\n",
                     {},
                     nullptr,
                     { usageError, "s.session:1: list-devices cannot be used in a session file" } },
        SessionRow { "a NUL byte",
                     render,
                     "seconds 1\nset levelDb=-30\0\nset levelDb=0\n"sv,
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:2: a NUL byte" } },
        SessionRow {
            "bytes that are no UTF-8", play, "seconds 1\n\n# caf\xe9\n", {}, nullptr, { usageError, "s.session:3: not UTF-8 text" } },
        SessionRow { "no value", render, "seconds\n", { "x.wav" }, nullptr, { usageError, "s.session:1: seconds needs a value" } },
        SessionRow { "a point without its setting",
                     render,
                     "at 5\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:1: at needs a time and ID=VALUE" } },
        SessionRow { "a setting without ID=VALUE",
                     render,
                     "seconds 10\n# the third line names a parameter wrongly\nset levelDb -18\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:3: set needs ID=VALUE, not levelDb -18" } },
        SessionRow { "a rate that is no number",
                     render,
                     "rate fast\n",
                     { "x.wav" },
                     nullptr,
                     { badTiming, "s.session:1: rate must be a whole number from 8000 to 384000 Hz, not fast" } },
        SessionRow { "a point after the end",
                     render,
                     "seconds 2\nat 3 levelDb=-6\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:2: a point at 0:03 lies after the end of the render (0:02)" } },
        // A file from a stranger names what is heard: never the code to load, a file to write, or how
        // this one run goes.
        SessionRow {
            "a plug-in", play, "seconds 2\nplugin ./x/Evil.vst3\n", {}, nullptr, { usageError, "s.session:2: plugin cannot be used" } },
        SessionRow { "a saved state",
                     render,
                     "save-state ../victim.txt\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:1: save-state cannot be used" } },
        SessionRow {
            "a saved state for the player", play, "save-state\n", {}, nullptr, { usageError, "s.session:1: save-state cannot be used" } },
        SessionRow { "a saved preset",
                     render,
                     "save-preset p.vstpreset\n",
                     { "x.wav" },
                     nullptr,
                     { usageError, "s.session:1: save-preset cannot be used" } },
        SessionRow { "a picture", play, "plot ../victim.png\n", {}, nullptr, { usageError, "s.session:1: plot cannot be used" } },
        SessionRow { "force", render, "force\n", { "x.wav" }, nullptr, { usageError, "s.session:1: force cannot be used" } },
        SessionRow {
            "a value for a switch", render, "force yes\n", { "x.wav" }, nullptr, { usageError, "s.session:1: force cannot be used" } },
        SessionRow { "the format", render, "bits 24\n", { "x.wav" }, nullptr, { usageError, "s.session:1: bits cannot be used" } },
        SessionRow { "the other command's format", play, "bits 20\n", {}, nullptr, { usageError, "s.session:1: bits cannot be used" } },
        SessionRow { "a resume", render, "from 1\n", { "x.wav" }, nullptr, { usageError, "s.session:1: from cannot be used" } },
        SessionRow { "a loop", play, "loop\n", {}, nullptr, { usageError, "s.session:1: loop cannot be used" } },
        SessionRow { "a stop fade", play, "stop-fade 5\n", {}, nullptr, { usageError, "s.session:1: stop-fade cannot be used" } },
        SessionRow { "the device", play, "device hw:0\n", {}, nullptr, { usageError, "s.session:1: device cannot be used" } }),
    rowName<SessionRow>);

// Each of these files must be refused with a message that names the reason. Apart from the missing
// one, they differ in what would go wrong if they were read without a check: too much data, too
// many points, or an open or read that does not end.
TEST (SessionFileBounds, MissingLargeCrowdedAndOtherKindsAreRefusedAtOnce)
{
    const Folder folder;
    const auto fifo = folder.file.getChildFile ("fifo.session");
    // mkfifo returns 0 when it has made the pipe. The assertion matters because without a pipe the
    // case further down would only test a missing file.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto subfolder = folder.file.getChildFile ("folder.session");
    ASSERT_TRUE (subfolder.createDirectory());
    const auto large = folder.file.getChildFile ("large.session");
    // A comment of one line, 3 bytes longer than the bound: "# ", then as many x as the bound
    // allows, then the line end. As a comment it is valid, so only its size can be refused.
    ASSERT_TRUE (large.replaceWithText ("# " + juce::String::repeatedString ("x", (int) maxSessionFileBytes) + "\n"));
    const auto crowded = folder.file.getChildFile ("crowded.session");
    // Three hours are 10800 seconds, enough for the last point at 10000 seconds. With a shorter
    // length the points would be refused for lying after the end.
    juce::String points = "seconds 3:00:00\n";
    // Runs up to and including maxPoints, which makes 10001 points, one too many. Their times rise
    // by a second each, so their order is valid, and at no more than 21 bytes a line the file
    // stays near 210 kB, well below the bound on its size.
    for (size_t i = 0; i <= maxPoints; ++i)
        points << "at " << (int) i << " levelDb=-" << (int) (10 + i % 20) << "\n";
    ASSERT_TRUE (crowded.replaceWithText (points));

    // Pairs each file with the mistake it must give. The texts begin at the file's own name where
    // it lies in the scratch folder, whose path is not known beforehand.
    const std::pair<juce::File, Mistake> cases[] {
        { folder.file.getChildFile ("none.session"), { usageError, "no session file " } },
        { large, { usageError, "large.session is no session file: it is larger than 1048576 bytes" } },
        { crowded, { usageError, "more than 10000 points (--at and --glide) in the render" } },
        // a device that never ends, read to the bound and no further; a FIFO with no writer, which
        // would block in open; a folder
        { juce::File ("/dev/zero"), { usageError, "/dev/zero is no session file: it is a device, not a file" } },
        { fifo, { usageError, "fifo.session is no session file: it is a FIFO (a named pipe), not a file" } },
        { subfolder, { usageError, "folder.session is no session file: it is a folder" } },
    };
    for (const auto& [file, mistake] : cases)
    {
        // Names the file in the report of a failure, since all the cases run inside one test.
        SCOPED_TRACE (file.getFileName());
        // The output x.wav is given so that a missing output cannot be the mistake that is
        // reported.
        expectMistake (outcomeOf ([&] { return parseArguments ({ "--session", file.getFullPathName(), "x.wav" }, here); }), mistake);
    }
}

//==================================================================================================
// The two units every file from outside goes through.
TEST (FilesFromOutside, AreReadToTheirBoundAndNoFurther)
{
    const Folder folder;
    // One file of exactly the bound, one a single byte longer and one with nothing in it: the
    // places where a comparison that is off by one would show.
    const auto exact = folder.file.getChildFile ("exact"), over = folder.file.getChildFile ("over"),
               empty = folder.file.getChildFile ("empty");
    ASSERT_TRUE (exact.replaceWithText (juce::String::repeatedString ("x", 1000)));
    ASSERT_TRUE (over.replaceWithText (juce::String::repeatedString ("x", 1001)));
    // create makes a file of no bytes, which has to exist, or it would be taken for a missing one.
    ASSERT_TRUE (empty.create());

    // The bound is inclusive: 1000 bytes are read in full when 1000 are allowed.
    EXPECT_EQ (readWholeFile (exact, 1000).data->getSize(), 1000u);
    // An empty file is a result of 0 bytes and not a problem; it is for the caller to say whether
    // empty content will do.
    EXPECT_EQ (readWholeFile (empty, 1000).data->getSize(), 0u);
    const auto refused = readWholeFile (over, 1000);
    // A file beyond the bound yields no data at all, not its first 1000 bytes, so a caller cannot
    // mistake a part for the whole.
    EXPECT_FALSE (refused.data.has_value());
    // The problem is worded without a subject, so that a caller can put its own in front, as the
    // session reader does with "is no session file: it is larger than".
    EXPECT_EQ (refused.problem, "is larger than 1000 bytes");
    // A missing file has a flag of its own, apart from the problem text, which lets a caller word
    // that case differently: the session reader says "no session file".
    EXPECT_TRUE (readWholeFile (folder.file.getChildFile ("none"), 1000).missing);
    // The device is recognised by its kind and not by its size, so the message differs from that
    // of a file that is too large.
    EXPECT_EQ (readWholeFile (juce::File ("/dev/zero"), 1000).problem, "is a device, not a file");
}

// Follows a Replacement through its three ends: a commit that fails, an object dropped without a
// commit, and a write that succeeds. The folder's entries are counted after each, so a temporary
// left behind would show.
TEST (FilesFromOutside, AReplacementThatFailsLeavesNothingAndNeverReplacesAFifo)
{
    const Folder folder;
    const auto target = folder.file.getChildFile ("out.state");
    {
        // The inner block ends the object's life before the folder is counted, because its
        // temporary may exist until then.
        Replacement replacement (target);
        ASSERT_TRUE (replacement.openedOk());
        // These bytes must not reach the target yet. The mkfifo below confirms it: it fails on a
        // path that already exists.
        ASSERT_TRUE (replacement.write ("state", 5));
        // Between the check and the rename, the target became a FIFO.
        ASSERT_EQ (mkfifo (target.getFullPathName().toRawUTF8(), 0600), 0);
        // The commit has to look at the target again at this point, as it was absent when the
        // object was made. A plain rename would succeed and put a regular file where the pipe is.
        EXPECT_FALSE (replacement.commit());
        EXPECT_TRUE (replacement.error().isNotEmpty());
    }
    // The word struct is needed here, because a function named stat hides the type of the same
    // name.
    struct stat info
    {};
    // stat asks for the file's kind without opening it, so it does not wait for a writer at the
    // other end of the pipe.
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    // The one entry is the pipe itself. The search does not skip hidden files, so a temporary
    // whose name starts with a dot would be counted as well.
    EXPECT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "the temporary was left";

    // A replacement never committed leaves nothing either; one committed is the whole file.
    const auto other = folder.file.getChildFile ("other.state");
    {
        // Written to but not committed, then destroyed at the end of the block, as happens when a
        // caller gives up halfway.
        Replacement abandoned (other);
        ASSERT_TRUE (abandoned.write ("x", 1));
    }
    // Still only the pipe: neither other.state nor a temporary for it may have appeared.
    EXPECT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    replaceWithBytes (other, "whole", 5, "state file");
    EXPECT_EQ (other.loadFileAsString(), "whole");
    // The pipe and other.state, with no temporary beside them after a successful replacement
    // either.
    EXPECT_EQ (folder.file.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

//==================================================================================================
// The exit codes: one table, which --help shows and the manual pages and the commands' manual give.
const std::pair<Command, const char*> manualPages[] { { render, "tools/render/zelvora-render.1" }, { play, "tools/play/zelvora-play.1" } };

// Picks the rows of the one table that apply to a command and keeps their order, so that the tests
// below compare help and manual pages with the same list. The pointers lead into exitCodes itself
// and stay valid as long as that table does.
std::vector<const ExitCode*> codesOf (Command command)
{
    std::vector<const ExitCode*> rows;
    // The reference matters: with a copy in the loop, the addresses pushed below would be those of
    // a variable that is gone after each turn.
    for (const auto& row : exitCodes)
        if (among (row.commands, command))
            rows.push_back (&row);
    return rows;
}

// A strict "less than" between neighbours covers both claims of the name: a code given twice to
// one command fails just as a code out of order does.
TEST (ExitCodes, EachCommandGivesEachCodeOnceInOrder)
{
    for (const auto command : { render, play })
    {
        const auto rows = codesOf (command);
        // Starts at 1 because each row is compared with the one before it.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LT (rows[i - 1]->code, rows[i]->code) << commandName (command);
    }
}

// Takes the exit code section out of --help, checks how its lines are broken, then undoes the
// breaks and compares the whole text with one built from the table.
TEST (ExitCodes, HelpGivesEachCodeWithItsMeaningWithinItsLines)
{
    for (const auto command : { render, play })
    {
        SCOPED_TRACE (commandName (command));
        // The usage line and the notes are placeholders: only the section of the exit codes is
        // looked at.
        const auto help = helpText (command, { "usage: ...", "notes" });
        // The line break in front makes sure that the heading starts a line. The section runs from
        // there to the end of the help, so anything printed after the exit codes would make the
        // comparison below fail.
        const auto section = help.fromFirstOccurrenceOf ("\nexit codes: ", true, false).trim();
        juce::StringArray lines;
        lines.addLines (section);
        juce::String joined;
        for (const auto& line : lines)
        {
            // No line may be wider than 100 characters, its indentation included.
            EXPECT_LE (line.length(), 100) << line;
            // Looks at the last word of the line. If it consists of digits only, the code stands
            // at the end of one line and its meaning at the start of the next. A line that ends in
            // ", 4" fails; one that ends in "4," does not.
            EXPECT_FALSE (line.trim().fromLastOccurrenceOf (" ", false, false).containsOnly ("0123456789"))
                << "a code apart from its meaning: " << line;
            // Undoes the wrapping: the indentation goes, and one space takes the place of each
            // line break.
            joined << (joined.isEmpty() ? "" : " ") << line.trim();
        }
        juce::StringArray given;
        // Builds what the help should say from the table: each code, a space and its meaning, then
        // commas between them and a full stop at the end.
        for (const auto* row : codesOf (command))
            given.add (juce::String ((int) row->code) + " " + row->meaning);
        EXPECT_EQ (joined, "exit codes: " + given.joinIntoString (", ") + ".");
    }
}

// Troff's markup as the manual pages use it, taken away.
juce::String plainText (const juce::String& troff)
{
    // The replacement of \e comes last because it produces a backslash. Done earlier, the text
    // \efB would first become \fB and then be removed as a change of font, though the page means
    // it to be read.
    return troff.replace ("\\fB", "").replace ("\\fR", "").replace ("\\fI", "").replace ("\\-", "-").replace ("\\e", "\\").trim();
}

// Reads each page's EXIT STATUS section into pairs of code and meaning and compares them one by
// one with the table's rows for that command, so a missing, extra or reordered entry fails.
TEST (ExitCodes, ManualPagesGiveTheTable)
{
    for (const auto& [command, path] : manualPages)
    {
        SCOPED_TRACE (path);
        juce::StringArray lines;
        lines.addLines (sourceDir.getChildFile (path).loadFileAsString());
        // Looks for a line that is exactly this heading. The result is -1 if there is none, which
        // the next line catches before the search starts from it.
        const auto start = lines.indexOf (".SH EXIT STATUS");
        ASSERT_GE (start, 0);

        // .TP, .B CODE, then the meaning, until the next section.
        std::vector<std::pair<int, juce::String>> listed;
        // Collects the entries up to the next section's heading. After ".B " comes the code, and
        // the line below it is taken as the meaning, so a meaning in the page has to stay on one
        // line.
        for (int i = start + 1; i < lines.size() && ! lines[i].startsWith (".SH"); ++i)
            if (lines[i].startsWith (".B "))
                listed.emplace_back (lines[i].substring (3).getIntValue(), plainText (lines[i + 1]));

        const auto rows = codesOf (command);
        // Must stop the test if the counts differ, because the loop below uses one index for both
        // lists.
        ASSERT_EQ (listed.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (listed[i].first, (int) rows[i]->code);
            EXPECT_EQ (listed[i].second, juce::String (rows[i]->meaning));
        }
    }
}

// The bounds a user may meet, stated in --help and in the manual pages from the constants that
// hold them.
TEST (Limits, HelpAndManualPagesStateThemFromTheirOnePlace)
{
    // Each number is looked for together with a word beside it, as in "10000 points" or "up to
    // 16", so that the same digits elsewhere in the text do not count.
    const auto points = juce::String (maxPoints) + " points", bytes = juce::String (maxSessionFileBytes) + " bytes",
               voices = "up to " + juce::String (maxVoices), stopFade = "at most " + juce::String (maxStopFadeSeconds);
    // Turns line breaks into spaces, so that a phrase is found even where the text wraps in the
    // middle of it. The empty last argument switches off the handling of quotes, which would
    // otherwise keep quoted stretches together.
    const auto words = [] (const juce::String& text) { return juce::StringArray::fromTokens (text, " \n", "").joinIntoString (" "); };
    for (const auto& [command, path] : manualPages)
    {
        SCOPED_TRACE (path);
        // The markup goes first, since a change of font between a number and its word would keep
        // the phrase from matching.
        const auto page = words (plainText (sourceDir.getChildFile (path).loadFileAsString()));
        const auto help = words (optionsHelp (command));
        juce::StringArray limits { bytes, voices };
        // The bound on points is looked for in both of the render's texts. For the player it is
        // only looked for in the help, after the loop.
        if (command == render)
            limits.add (points);
        for (const auto& limit : limits)
        {
            EXPECT_TRUE (page.contains (limit)) << "the manual page does not say " << limit;
            EXPECT_TRUE (help.contains (limit)) << "--help does not say " << limit;
        }
        // The longest stop fade is looked for in the player's texts only, with its unit added to
        // the number.
        if (command == play)
        {
            EXPECT_TRUE (page.contains (stopFade + " seconds")) << page;
            EXPECT_TRUE (help.contains (stopFade + " seconds")) << help;
        }
    }
    EXPECT_TRUE (words (optionsHelp (play)).contains (points));
}

// The commands' manual's table: a row per code and command, whose meaning may go on after a colon.
TEST (ExitCodes, ManualGivesTheTable)
{
    juce::StringArray lines;
    lines.addLines (sourceDir.getChildFile ("docs/manual.md").loadFileAsString());
    // Finds the table by its exact heading line, so a change to the columns' titles in the manual
    // needs a change here. The index is not const, as it then walks down the table.
    auto i = lines.indexOf ("| Code | Command | Meaning |");
    ASSERT_GE (i, 0);
    // Steps over the heading and the line of dashes below it, to the first row with a code.
    i += 2;

    // Walks the table in the code and the one in the manual side by side, so the manual has to
    // list its rows in the order of exitCodes.
    for (const auto& row : exitCodes)
    {
        // Stops when the manual runs out of lines before the table in the code does.
        ASSERT_LT (i, lines.size());
        // Splitting "| 0 | both | text |" at the bars gives five cells, the first and last of them
        // empty, so the columns are cells 1 to 3. The backticks go first, as the table in the code
        // has none. The index moves on here, which is why the message below uses i - 1.
        const auto cells = juce::StringArray::fromTokens (lines[i++].removeCharacters ("`"), "|", "");
        // Guards the use of cells 1 to 3. A meaning with a bar in it would give a sixth cell and
        // fail here too.
        ASSERT_EQ (cells.size(), 5) << lines[i - 1];
        // The manual says "both" where a row holds for the two commands and gives the command's
        // own name otherwise.
        const juce::String commands = row.commands == forBoth ? "both" : commandName (row.commands == forRender ? render : play);
        const auto meaning = cells[3].trim();
        EXPECT_EQ (cells[1].trim(), juce::String ((int) row.code));
        EXPECT_EQ (cells[2].trim(), commands) << row.meaning;
        // The manual may say more than the table, but only after the table's own words and a
        // colon: "text: more" passes for "text", while "text and more" does not.
        EXPECT_TRUE (meaning == row.meaning || meaning.startsWith (juce::String (row.meaning) + ": "))
            << meaning << "\ndoes not give: " << row.meaning;
    }
    // The index now stands just past the last expected row. If the table ends the document,
    // lines[i] is an empty string, as a juce::StringArray returns one for an index beyond its end.
    EXPECT_FALSE (lines[i].startsWith ("|")) << "a row the table does not have: " << lines[i];
}
} // namespace
