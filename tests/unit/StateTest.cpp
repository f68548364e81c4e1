/*
 * Checks the plug-in's saved state from both sides: what a save writes, byte for byte, and what a
 * restore does with full, partial, odd and broken documents. Most tests set known values, run them
 * through a save or a restore, then compare both the parameter values and the bytes or text of the
 * next save. Both are needed, because a restore can leave the right values and still spoil what is
 * saved afterwards. The two table tests split the input: one holds data that is accepted at least
 * in part, the other data that must leave no trace at all.
 */
#include "Fixtures.h"
#include "StateBytes.h"

TEST (State, ANewInstanceSavesTheExact215ByteContainer)
{
    ZelvoraAudioProcessor p;
    const auto bytes = save (p);
    // Fatal on a wrong size, since the next check takes the first 8 bytes and must not run past
    // the end of a shorter save.
    ASSERT_EQ (bytes.size(), 215u);
    // The first four bytes are the magic, the next four the length of the text, low byte first.
    // 0xce is 206, and 8 + 206 + 1 closing zero byte makes the 215.
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 8), (Bytes { 0x56, 0x43, 0x32, 0x21, 0xce, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (bytes, container (newInstanceDocument));
}

TEST (State, ValuesAreWrittenAsTheFrameworkWritesDoubles)
{
    ZelvoraAudioProcessor p;
    // The list runs preset, tone, beat, level, while the saved elements are sorted by ID. 7.3 has
    // no exact float, so widening it to double shows the digits 7.300000190734863; the other three
    // are exact and stay short.
    setAll (p, { 2.0f, 500.0f, 7.3f, -0.5f });
    EXPECT_EQ (savedText (p),
               document (R"(<PARAM id="baseFreq" value="500.0"/><PARAM id="binauralFreq" value="7.300000190734863"/>)"
                         R"(<PARAM id="levelDb" value="-0.5"/><PARAM id="preset" value="2.0"/>)"));
    // 10.5 is exact in binary, so this beat is written without a tail of digits.
    setValue (p, "binauralFreq", 10.5f);
    EXPECT_NE (savedText (p).find (R"(<PARAM id="binauralFreq" value="10.5"/>)"), std::string::npos);
}

TEST (State, SaveChangeEverythingRestoreBringsEveryParameterBack)
{
    ZelvoraAudioProcessor p;
    setAll (p, { 1.0f, 321.0f, 13.7f, -42.5f });
    const auto saved = save (p);

    // Each of the four values differs from the saved one, so a parameter that the restore skipped
    // would show.
    setAll (p, { 2.0f, 100.0f, 0.5f, 0.0f });
    restore (p, saved);
    expectValues (p, { 1.0f, 321.0f, 13.7f, -42.5f });
    EXPECT_EQ (save (p), saved);

    // A second instance has never held these values, so they can only come from the saved bytes.
    ZelvoraAudioProcessor other;
    restore (other, saved);
    expectValues (other, { 1.0f, 321.0f, 13.7f, -42.5f });
    EXPECT_EQ (save (other), saved);
}

TEST (State, RestoringDocumentsOfEveryShape)
{
    struct Case
    {
        const char* what;
        Bytes data;
        Values expected;
        // Left empty, the text of the next save is not compared.
        std::string resaved; // what the next save writes, where it matters
    };
    // None of these is what the cases ask for by accident: a beat of 30 means the old value was
    // kept, while the 20 expected for an element without a value attribute is the default.
    const Values before { 2.0f, 300.0f, 30.0f, -10.0f };
    // Each argument is the whole attribute text after the ID, not just a number, so a case can
    // leave the value out or add attributes. The preset comes first here but last in the document.
    const auto full = [] (const char* preset, const char* base, const char* beat, const char* level) {
        return document (std::string (R"(<PARAM id="baseFreq" )") + base + R"(/><PARAM id="binauralFreq" )" + beat
                         + R"(/><PARAM id="levelDb" )" + level + R"(/><PARAM id="preset" )" + preset + "/>");
    };
    // The expected values show the rules: a level of 5 is held to the upper limit 0, a beat of
    // 7.34 lands on 7.3, " 12.5x" reads as 12.5, and 2.5e+0002 as 250. Where a document lacks
    // parameters, the next save keeps its elements and their order, and adds the missing ones
    // behind them.
    const Case cases[] = {
        { "the root name in other letter case",
          container (document (R"(<PARAM id="levelDb" value="-3.0"/>)", "parameters")),
          { 2.0f, 300.0f, 30.0f, -3.0f },
          document (R"(<PARAM id="levelDb" value="-3.0"/><PARAM id="baseFreq" value="300.0"/>)"
                    R"(<PARAM id="binauralFreq" value="30.0"/><PARAM id="preset" value="2.0"/>)",
                    "parameters") },
        { "a level above the range",
          container (full (R"(value="1.0")", R"(value="200.0")", R"(value="20.0")", R"(value="5")")),
          { 1.0f, 200.0f, 20.0f, 0.0f },
          {} },
        // Text with no number changes nothing: read as 0 it would give the loudest level.
        { "values that are no number",
          container (full (R"(value="0.0")", R"(value="abc")", R"(value="")", R"(value="loud")")),
          { 0.0f, 300.0f, 30.0f, -10.0f },
          {} },
        { "a number followed by text",
          container (full (R"(value="1")", R"(value="250 Hz")", R"(value=" 12.5x")", R"(value="-6dB")")),
          { 1.0f, 250.0f, 12.5f, -6.0f },
          {} },
        { "a value with an exponent",
          container (full (R"(value="2e0")", R"(value="2.5e+0002")", R"(value="20.0")", R"(value="-24.0")")),
          { 2.0f, 250.0f, 20.0f, -24.0f },
          {} },
        { "a beat between grid points",
          container (full (R"(value="0.0")", R"(value="200.0")", R"(value="7.34")", R"(value="-24.0")")),
          { 0.0f, 200.0f, 7.3f, -24.0f },
          {} },
        { "an element without a value",
          container (full (R"(value="1.0")", R"(value="250.0")", "", R"(value="-20.0")")),
          { 1.0f, 250.0f, 20.0f, -20.0f },
          {} },
        { "the later of two duplicates decides",
          container (document (R"(<PARAM id="binauralFreq" value="10.0"/><PARAM id="binauralFreq" value="12.0"/>)")),
          { 2.0f, 300.0f, 12.0f, -10.0f },
          {} },
        { "complete references are read",
          container (full (R"(value="&#49;")", R"(value="&#x34;00.0" note="a &amp; b &lt;&gt;")", R"(value="20.0")", R"(value="-24.0")")),
          { 1.0f, 400.0f, 20.0f, -24.0f },
          {} },
        { "unknown elements and attributes are kept",
          container (
              document (R"(<PARAM id="future" value="1.0"/><PARAM id="baseFreq" value="400.0" unit="Hz"><NOTE/></PARAM>)"
                        R"(<PARAM id="binauralFreq" value="30.0"/><PARAM id="levelDb" value="-10.0"/><PARAM id="preset" value="2.0"/>)")),
          { 2.0f, 400.0f, 30.0f, -10.0f },
          document (R"(<PARAM id="future" value="1.0"/><PARAM id="baseFreq" value="400.0" unit="Hz"><NOTE/></PARAM>)"
                    R"(<PARAM id="binauralFreq" value="30.0"/><PARAM id="levelDb" value="-10.0"/><PARAM id="preset" value="2.0"/>)") },
        { "a length field larger than the data",
          container (full (R"(value="1.0")", R"(value="150.0")", R"(value="5.0")", R"(value="-30.0")"), 100000u),
          { 1.0f, 150.0f, 5.0f, -30.0f },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new instance for each case, so that nothing an earlier document left in the tree
        // reaches the next one.
        ZelvoraAudioProcessor p;
        setAll (p, before);
        restore (p, c.data);
        expectValues (p, c.expected);
        if (! c.resaved.empty())
        {
            EXPECT_EQ (savedText (p), c.resaved);
            // The first save may have had to add missing elements; a second one must not add them
            // again.
            EXPECT_EQ (savedText (p), c.resaved) << "and again with every later save";
        }
    }
}

TEST (State, UnacceptableDataChangesNothing)
{
    struct Case
    {
        const char* what;
        Bytes data;
    };
    // Valid on its own, and 444 is not the tone set before the restore, so accepting any variant
    // of it would show.
    const auto validText = document (R"(<PARAM id="baseFreq" value="444.0"/>)");
    auto topBit = container (validText);
    // Byte 7 is the highest byte of the length field; with its top bit set the length is negative
    // when read as a signed 32-bit number.
    topBit[7] = 0x80;
    const Case cases[] = {
        { "empty", {} },
        { "8 bytes", { 'V', 'C', '2', '!', 0x10, 0, 0, 0 } },
        { "plain XML without the container", Bytes (validText.begin(), validText.end()) },
        { "another magic",
          [&] {
              auto b = container (validText);
              b[3] = '?';
              return b;
          }() },
        { "a length field of 0", container (validText, 0u) },
        { "a length field with the top bit set", topBit },
        { "text that is no XML", container ("this is not a plug-in state") },
        { "a length field that cuts the document short", container (validText, 60u) },
        { "another root", container (document (R"(<PARAM id="baseFreq" value="444.0"/>)", "STATE")) },
        { "text that is not UTF-8", container (declaration + "<PARAMETERS><PARAM id=\"baseFreq\" value=\"444.0\"/>\xff</PARAMETERS>") },
        // Found by fuzzing: a document type with a stray UTF-8 continuation byte made the framework's
        // parser copy a negative number of bytes.
        { "a malformed document type",
          [] {
              const unsigned char bytes[] = {
                  0x56, 0x43, 0x32, 0x21, 0xbd, 0x00, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d,
                  0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x3c, 0x21, 0x44, 0x4f, 0x43, 0x54, 0x59,
                  0x50, 0x45, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0xa9, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d, 0x0d,
                  0x0d, 0x0d, 0x0d, 0x0d, 0x3e, 0x00, 0x00, 0x3c, 0x3f, 0x78, 0x6d, 0x56, 0x43,
              };
              // Copied by the array's bounds, because the data contains zero bytes at which a C
              // string would end.
              return Bytes (std::begin (bytes), std::end (bytes));
          }() },
        // Also found by fuzzing: a character reference left incomplete made the parser read past
        // the end of its text.
        { "an incomplete hex reference at the end", container (declaration + "<PARAMETERS><PARAM id=\"baseFreq\" value=\"444.0\"/>&#x") },
        { "an incomplete hex reference", container (document (R"(<PARAM id="baseFreq" value="444.0"/>.&#X/>)")) },
        { "an incomplete decimal reference", container (document (R"(<PARAM id="baseFreq" value="4&#52"/>)")) },
        // And a value whose exponent overflowed the framework's number reading.
        { "a value with an endless exponent", container (document (R"(<PARAM id="baseFreq" value="3e2111111111111111111111"/>)")) },
        { "an unterminated named reference", container (document (R"(<PARAM id="baseFreq" value="444.0" note="a &am b"/>)")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelvoraAudioProcessor p;
        setAll (p, { 1.0f, 123.0f, 4.5f, -33.0f });
        const auto saved = save (p);
        // The tree is compared as well as the values: a refused document could leave foreign
        // elements in it while all four parameters still read correctly.
        const auto tree = p.parameters.state.toXmlString();

        restore (p, c.data);
        expectValues (p, { 1.0f, 123.0f, 4.5f, -33.0f });
        EXPECT_EQ (p.parameters.state.toXmlString(), tree);
        EXPECT_EQ (save (p), saved);
    }

    ZelvoraAudioProcessor p;
    // A null pointer with size 0 must be taken as no data, and the instance must go on saving its
    // defaults.
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (save (p), container (newInstanceDocument));
}

// A document without some parameter leaves it as it was; the next save must still carry its value,
// or reloading that save would silently reset it to its default.
TEST (State, ASaveAfterAPartialRestoreKeepsEveryValue)
{
    ZelvoraAudioProcessor p;
    setAll (p, { 2.0f, 300.0f, 30.0f, -10.0f });
    restore (p, container (document (R"(<PARAM id="baseFreq" value="250.0"/><PARAM id="levelDb" value="-12.0"/>)")));
    expectValues (p, { 2.0f, 250.0f, 30.0f, -12.0f });

    // The two restored elements keep their places; the beat and the preset, which the document
    // lacked, follow with the values they had before the restore.
    EXPECT_EQ (savedText (p),
               document (R"(<PARAM id="baseFreq" value="250.0"/><PARAM id="levelDb" value="-12.0"/>)"
                         R"(<PARAM id="binauralFreq" value="30.0"/><PARAM id="preset" value="2.0"/>)"));

    // A new instance starts with a beat of 20, so the 30 expected below proves that the save
    // carried it.
    ZelvoraAudioProcessor reloaded;
    restore (reloaded, save (p));
    expectValues (reloaded, { 2.0f, 250.0f, 30.0f, -12.0f });
}
