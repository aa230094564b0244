/*
 * Tests the loop file format in both directions: loop audio and histories into XML text, and text
 * back into audio at the engine's rate. Small helpers put files together by hand, so a reading
 * test can state any attribute, right or wrong, without going through the document writer. History
 * entries mostly hold one constant value, which serves as a tag to show which entries survived and
 * in which order. Exact strings and the framework's own Base64 functions pin the text form, and
 * allocation probes check that claims in a file don't reserve memory.
 */
#include "engine/files/LoopFileFormat.h"
#include "fixtures/AllocationProbe.h"
#include "fixtures/AudioFileFixtures.h"

#include "fixtures/AudioBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    constexpr int channelsOfTheLoop = 2;

    // The default capacity of 1,048,576 frames is ample for tests that aren't about length. A fade
    // length of 0 still bends the last sample of all but the shortest loops, which is why some
    // comparisons stop one frame early.
    LoopTarget targetAt (double rate, int capacity = 1 << 20, int fadeLength = 0)
    {
        return { rate, capacity, fadeLength, channelsOfTheLoop };
    }

    std::optional<LoadedLoop> readText (const juce::String& text, const LoopTarget& target,
                                        juce::int64 cap = LooperLimits::historyByteCap)
    {
        // The block holds the text's UTF-8 bytes without a terminating zero, as bytes read from a
        // file would be, so the reader has to go by the size.
        return LoopFileFormat::read (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), target, cap);
    }

    /** `frames` frames of `channels` channels, sample value(channel, frame). */
    juce::AudioBuffer<float> audioOf (int channels, int frames, const std::function<float (int, int)>& value)
    {
        // The value functions here take the channel first and makeAudio passes the frame first;
        // the inner function swaps them.
        return makeAudio (channels, frames, [&value] (int frame, int channel) { return value (channel, frame); });
    }

    // Rises from -0.5 to 255/512 over 512 frames and starts over; the second channel is that times
    // -0.5. All values are exact as floats, so tests can compare them with ASSERT_EQ after
    // encoding and decoding.
    float ramp (int channel, int frame) { return (float) ((frame % 512) - 256) / 512.0f * (channel == 0 ? 1.0f : -0.5f); }

    juce::String block (int channels, int frames, const std::function<float (int, int)>& value = ramp)
    {
        return LoopFileFormat::encodeLoopAudio (audioOf (channels, frames, value), frames, channels);
    }

    /** A loop file's text written by hand: the root's attributes as given, then the children. */
    juce::String loopFile (const juce::String& rootAttributes, const juce::String& children = {}, const char* rootName = "WisetapeFile")
    {
        // Without children the root closes itself. With them the text ends in a closing tag and CR
        // LF, 17 characters for the default root name, which the "unclosed root" case cuts off.
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<") + rootName + " " + rootAttributes
             + (children.isEmpty() ? juce::String ("/>") : ">" + children + "</" + rootName + ">") + "\r\n";
    }

    juce::String attributes (int version, int loopLength, double rate, int channels, const juce::String& data)
    {
        // The rate is written with one decimal, so 44100 appears as "44100.0"; tests that need an
        // unusual rate replace exactly that text.
        return "version=\"" + juce::String (version) + "\" loopLength=\"" + juce::String (loopLength)
             + "\" sampleRate=\"" + juce::String (rate, 1) + "\" numChannels=\"" + juce::String (channels)
             + "\" audioData=\"" + data + "\"";
    }

    juce::String item (const char* name, int length, const juce::String& data)
    {
        // Every item states index 0. Reading tests with several items therefore also show that
        // order comes from the document and not from this attribute.
        return juce::String ("<") + name + " index=\"0\" length=\"" + juce::String (length) + "\" audioData=\"" + data + "\"/>";
    }

    juce::String constantBlock (float value, int frames)
    {
        return block (2, frames, [value] (int, int) { return value; });
    }

    /** The value that each entry of a history of constant entries holds (read in the middle: a
        converted entry fades in and its end is smoothed). */
    std::vector<float> tagsOf (const std::vector<HistorySnapshot>& history)
    {
        std::vector<float> tags;

        // Rounded to thousandths, so that the small error a rate conversion leaves doesn't keep a
        // tag from comparing equal.
        for (auto& entry : history)
            tags.push_back (std::round (entry.audio.getSample (0, entry.length / 2) * 1000.0f) / 1000.0f);

        return tags;
    }
}

//==============================================================================
TEST (LoopAudioText, IsTheFrameworksBase64FormOfLittleEndianFloats)
{
    // The number before the dot is the byte count. The four bytes of 1.0, 0x3f800000, are cut into
    // groups of six bits from the lowest up: 0, 0, 0, 32, 63, 0. With '.' for 0, 'f' for 32 and
    // '+' for 63 that is "...f+.".
    EXPECT_EQ (block (1, 1, [] (int, int) { return 1.0f; }), "4....f+.");
    // Samples are interleaved by frame: 1.0 and -1.0 for the first, 0.5 and 0.0 for the second.
    // Sixteen bytes are 128 bits and take 22 characters.
    EXPECT_EQ (block (2, 2, [] (int c, int i) { return i == 0 ? (c == 0 ? 1.0f : -1.0f) : (c == 0 ? 0.5f : 0.0f); }),
               "16....f+....9K...vO......");

    // Channels and frames the buffer lacks are silence, never memory beyond it.
    juce::AudioBuffer<float> oneSample (1, 1);
    oneSample.setSample (0, 0, 1.0f);
    EXPECT_EQ (LoopFileFormat::encodeLoopAudio (oneSample, 2, 2), juce::String ("16....f+................."));
}

TEST (LoopAudioText, ReadsAsTheFrameworksDecoderDoes)
{
    struct Case
    {
        const char* text;
        bool readable;
        float sample;
    };

    for (const auto& c : { Case { "4....f+.", true, 1.0f },
                           Case { "4.", true, 0.0f },            // missing characters read as 0
                           Case { " 4....f+.", true, 1.0f },     // the count as getIntValue reads it
                           Case { "4..  ..f+.!\n", true, 1.0f }, // characters outside '+'..'z' are skipped
                           Case { "4...:f+.", true, 1.0f },      // others in that range count as 0
                           Case { "8....f+.", true, 1.0f },      // more bytes than needed are ignored
                           Case { "4", false, 0.0f },            // no dot
                           Case { "3....f+.", false, 0.0f },     // fewer bytes than one sample
                           Case { "-4....f+.", false, 0.0f } })
    {
        // A single frame of one channel needs 4 bytes, so a count of 3 is refused and 8 is more
        // than enough. A loop of one frame is too short to be smoothed, so the decoded value
        // arrives unchanged.
        const auto loaded = readText (loopFile (attributes (1, 1, 44100.0, 1, c.text)), targetAt (44100.0));
        ASSERT_EQ (loaded.has_value(), c.readable) << c.text;

        if (! c.readable)
            continue;

        EXPECT_EQ (loaded->audio.getSample (0, 0), c.sample) << c.text;
        EXPECT_EQ (loaded->audio.getSample (1, 0), c.sample) << c.text;

        // The framework decodes the same text, so the table's expected values are themselves held
        // to its behaviour.
        juce::MemoryBlock framework;
        ASSERT_TRUE (framework.fromBase64Encoding (c.text));
        float expected = 0.0f;
        std::memcpy (&expected, framework.getData(), sizeof (expected));
        EXPECT_EQ (loaded->audio.getSample (0, 0), expected) << c.text;
    }
}

//==============================================================================
TEST (LoopFileWriting, WritesTheFrameworksTextFormByteForByte)
{
    // Other installations read these files: attribute order, CR LF, the wrap after 60 columns.
    juce::AudioBuffer<float> loop (2, 8);
    // The buffer is longer than the loop. Only the 2 frames of the stated loop length belong in
    // the text, 16 bytes, and not the buffer's 8 frames.
    loop.clear();
    loop.setSample (0, 0, 1.0f);
    loop.setSample (1, 0, -1.0f);
    loop.setSample (0, 1, 0.5f);

    std::vector<HistorySnapshot> undo (1), redo (1);
    undo[0] = { audioOf (2, 1, [] (int c, int) { return c == 0 ? 0.25f : -0.25f; }), 1 };
    // 0.0 and 2.0 together have a single bit set, bit 62 of 64, so the expected text is ten dots
    // and a D, which stands for 4.
    redo[0] = { audioOf (2, 1, [] (int c, int) { return c == 0 ? 0.0f : 2.0f; }), 1 };

    TemporaryFolder folder;
    const auto file = folder.getFile ("small.wisetape");
    // Goes through a file rather than toString, since the bytes on disk are what must match, line
    // ends included.
    ASSERT_TRUE (LoopFileFormat::createDocument (loop, 2, 44100.0, undo, redo)->writeTo (file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "\r\n"
                     "<WisetapeFile version=\"2\" loopLength=\"2\" sampleRate=\"44100.0\" numChannels=\"2\"\r\n"
                     "              audioData=\"16....f+....9K...vO......\">\r\n"
                     "  <UndoHistory count=\"1\">\r\n"
                     "    <UndoItem index=\"0\" length=\"1\" audioData=\"8....f9....5K\"/>\r\n"
                     "  </UndoHistory>\r\n"
                     "  <RedoHistory count=\"1\">\r\n"
                     "    <RedoItem index=\"0\" length=\"1\" audioData=\"8...........D\"/>\r\n"
                     "  </RedoHistory>\r\n"
                     "</WisetapeFile>\r\n");
}

TEST (LoopFileWriting, LeavesOutTheOldestUndoEntriesThenTheFurthestRedoEntriesToStayReadable)
{
    const auto loop = audioOf (2, 1000, ramp);
    std::vector<HistorySnapshot> undo, redo;

    // Undo entries are tagged 1 to 4 from the oldest to the newest, and redo entries -1 to -3 with
    // the one nearest the loop last. In both lists, what is left out first stands at the front.
    for (int i = 0; i < 4; ++i)
        undo.push_back ({ audioOf (2, 1000, [i] (int, int) { return (float) (i + 1); }), 1000 });

    for (int i = 0; i < 3; ++i)
        redo.push_back ({ audioOf (2, 1000, [i] (int, int) { return (float) (-i - 1); }), 1000 });

    const auto full = LoopFileFormat::createDocument (loop, 1000, 48000.0, undo, redo)->toString();
    EXPECT_EQ (tagsOf (readText (full, targetAt (48000.0))->undo).size(), 4u);

    // The entries kept are always the newest undo entries and the redo entries nearest the loop.
    const auto tail = [] (std::vector<float> all, size_t n) { return std::vector<float> (all.end() - (std::ptrdiff_t) n, all.end()); };
    // Four undo and three redo entries; the number kept may only fall as the limit does.
    size_t keptBefore = 7;

    // Starts above the full length, so the first round keeps everything. An entry of 1,000 frames
    // takes 10,667 characters of audio text, more than ten steps of 997, so each entry is seen to
    // go on its own.
    for (auto limit = (juce::int64) full.length() + 2000; limit > 0; limit -= 997)
    {
        const auto text = LoopFileFormat::createDocument (loop, 1000, 48000.0, undo, redo, limit)->toString();
        const auto loaded = readText (text, targetAt (48000.0));
        ASSERT_TRUE (loaded.has_value()) << limit;

        const auto undoTags = tagsOf (loaded->undo), redoTags = tagsOf (loaded->redo);
        const auto kept = undoTags.size() + redoTags.size();

        EXPECT_TRUE (text.length() <= limit || kept == 0) << limit << ": only the loop itself may pass the limit";
        EXPECT_EQ (undoTags, tail ({ 1, 2, 3, 4 }, undoTags.size())) << limit;
        EXPECT_EQ (redoTags, tail ({ -1, -2, -3 }, redoTags.size())) << limit;
        // The converse holds for undo: while any undo entry is left, all three redo entries must
        // still be there.
        EXPECT_TRUE (redoTags.size() == 3 || undoTags.empty()) << limit << ": redo entries go only after every undo entry";
        EXPECT_LE (kept, keptBefore);
        EXPECT_TRUE (text.contains ("<UndoHistory count=\"" + juce::String ((int) undoTags.size()) + "\""));
        // Numbering starts again at 0 for the entries that remain, so a shortened history doesn't
        // show gaps in its indexes.
        EXPECT_EQ (text.contains ("<UndoItem index=\"0\""), ! undoTags.empty()) << "indexes start at 0";
        keptBefore = kept;
    }

    // The limits ran low enough to drop every entry, so each stage of the shortening was passed
    // through.
    EXPECT_EQ (keptBefore, 0u);
    EXPECT_EQ (LoopFileFormat::maxFileBytes, std::numeric_limits<int>::max());
}

//==============================================================================
TEST (LoopFileReading, ConvertsAFileToTheEnginesRate)
{
    // 96,000 frames at 48 kHz are 88,200 at 44.1 kHz; at 48,000.4 Hz they are taken as they are.
    const auto data = block (2, 96000);
    const auto text = loopFile (attributes (2, 96000, 48000.0, 2, data));

    // 96,000 * 44,100 / 48,000 = 88,200. The buffer is exactly as long as the loop, without room
    // left over from the conversion.
    const auto converted = readText (text, targetAt (44100.0, 2646000));
    ASSERT_TRUE (converted.has_value());
    EXPECT_EQ (converted->length, 88200);
    EXPECT_EQ (converted->audio.getNumSamples(), 88200);
    EXPECT_EQ (converted->audio.getNumChannels(), 2);

    const auto same = readText (text, targetAt (48000.4, 2880024, 480));
    ASSERT_TRUE (same.has_value());
    EXPECT_EQ (same->length, 96000);

    // The last 480 frames are the fade and are left out. A step of 37 shares no factor with the
    // ramp's period of 512, so the samples checked fall on all of its phases.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 96000 - 480; i += 37)
            ASSERT_EQ (same->audio.getSample (c, i), ramp (c, i));

    // The ramp ends on 255/512 and would go on to 0.5, while the loop starts at -0.5. The bend at
    // the last sample is therefore a full -1.0 and can't be lost in rounding.
    EXPECT_NE (same->audio.getSample (0, 95999), ramp (0, 95999)) << "the end is smoothed toward the start";

    // An engine with no rate keeps the file's.
    EXPECT_EQ (readText (text, targetAt (0.0))->length, 96000);
}

TEST (LoopFileReading, ReadsHistoriesInDocumentOrderFromVersionTwoOnly)
{
    // The stated count of 99 has no effect; items are taken as they are found. Each unusable item
    // is dropped by itself, and the ones after it are still read.
    juce::String children = "<UndoHistory count=\"99\">"
                          + item ("UndoItem", 4800, constantBlock (1.0f, 4800))
                          + item ("undoitem", 4800, constantBlock (2.0f, 4800)) // names match in any case
                          + item ("UndoItem", 4800, constantBlock (3.0f, 4799)) // data too short: left out
                          + item ("UndoItem", 0, constantBlock (4.0f, 4800))    // no length: left out
                          + item ("OtherItem", 4800, constantBlock (5.0f, 4800))
                          + item ("UndoItem", 2400, constantBlock (6.0f, 2400))
                          + "</UndoHistory><RedoHistory>"
                          + item ("RedoItem", 4800, constantBlock (-1.0f, 4800))
                          + item ("RedoItem", 4800, "4800") // no dot: left out
                          + item ("RedoItem", 4800, constantBlock (-2.0f, 4800))
                          + "</RedoHistory><UndoHistory>" + item ("UndoItem", 4800, constantBlock (9.0f, 4800)) + "</UndoHistory>";

    const auto v2 = readText (loopFile (attributes (2, 9600, 48000.0, 2, block (2, 9600)), children), targetAt (44100.0));
    ASSERT_TRUE (v2.has_value());
    // The entry tagged 9 is missing because only the first UndoHistory element is read, and 5
    // because its element has another name.
    EXPECT_EQ (tagsOf (v2->undo), (std::vector<float> { 1, 2, 6 }));
    EXPECT_EQ (tagsOf (v2->redo), (std::vector<float> { -1, -2 }));
    // Entries are converted with the loop: 4,800 frames at 48 kHz become 4,410, and 2,400 become
    // 2,205.
    EXPECT_EQ (v2->undo[0].length, 4410);
    EXPECT_EQ (v2->undo[2].length, 2205);
    EXPECT_EQ (v2->undo[0].audio.getNumSamples(), 4410);
    EXPECT_EQ (v2->undo[0].audio.getNumChannels(), 2);

    // The same text marked as version 1 still gives its loop, 9,600 frames becoming 8,820, but its
    // history elements are passed over.
    const auto v1 = readText (loopFile (attributes (1, 9600, 48000.0, 2, block (2, 9600)), children), targetAt (44100.0));
    ASSERT_TRUE (v1.has_value());
    EXPECT_EQ (v1->length, 8820);
    EXPECT_TRUE (v1->undo.empty());
    EXPECT_TRUE (v1->redo.empty());
}

TEST (LoopFileReading, AOneChannelFileFillsBothChannelsAndOnlyTwoChannelsAreDecoded)
{
    const auto mono = readText (loopFile (attributes (2, 1000, 44100.0, 1, block (1, 1000))), targetAt (44100.0));
    ASSERT_TRUE (mono.has_value());

    for (int i = 0; i < 999; ++i) // the last sample is bent toward the first
    {
        ASSERT_EQ (mono->audio.getSample (0, i), ramp (0, i));
        ASSERT_EQ (mono->audio.getSample (1, i), ramp (0, i));
    }

    // The whole part of each sample is its channel number and the fraction its frame, so a frame
    // width other than eight channels would bring up samples of the wrong channel or frame.
    const auto eight = readText (loopFile (attributes (2, 1000, 44100.0, 8, block (8, 1000, [] (int c, int i) { return (float) c + (float) i / 1024.0f; }))),
                                 targetAt (44100.0));
    ASSERT_TRUE (eight.has_value());
    EXPECT_EQ (eight->audio.getNumChannels(), 2);
    EXPECT_EQ (eight->audio.getSample (0, 500), 500.0f / 1024.0f);
    EXPECT_EQ (eight->audio.getSample (1, 500), 1.0f + 500.0f / 1024.0f);
}

TEST (LoopFileReading, RefusesEveryFileTheFormatDoesNotAllow)
{
    const auto data = block (2, 100);
    // A tenth of a second at 44.1 kHz, small enough that the cases just beyond it need little
    // text.
    const auto capacity = 4410;
    struct Case
    {
        const char* why;
        juce::String text;
    };

    // Most cases change one thing in a file that would otherwise load. "4294967297" is 2^32 + 1,
    // which a 32-bit parse would take for 1. At 999 Hz, 100 frames convert to about 4,414, and
    // 4,401 frames at 44,000 Hz to 4,411, both just over the capacity of 4,410.
    const Case cases[] = {
        { "empty", "" },
        { "a byte-order mark alone", juce::String::fromUTF8 ("\xef\xbb\xbf") },
        { "not XML", "loop, please" },
        { "other root", loopFile (attributes (2, 100, 44100.0, 2, data), {}, "LoopFile") },
        { "version 3", loopFile (attributes (3, 100, 44100.0, 2, data)) },
        { "version 0", loopFile (attributes (0, 100, 44100.0, 2, data)) },
        { "no version", loopFile ("loopLength=\"100\" sampleRate=\"44100.0\" numChannels=\"2\" audioData=\"" + data + "\"") },
        { "no length", loopFile ("version=\"2\" sampleRate=\"44100.0\" numChannels=\"2\" audioData=\"" + data + "\"") },
        { "capital L", loopFile ("version=\"2\" LoopLength=\"100\" sampleRate=\"44100.0\" numChannels=\"2\" audioData=\"" + data + "\"") },
        { "length 0", loopFile (attributes (2, 0, 44100.0, 2, data)) },
        { "negative length", loopFile (attributes (2, -100, 44100.0, 2, data)) },
        { "length wrapping to 1", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("\"100\"", "\"4294967297\"")) },
        { "no rate", loopFile ("version=\"2\" loopLength=\"100\" numChannels=\"2\" audioData=\"" + data + "\"") },
        { "rate 0", loopFile (attributes (2, 100, 0.0, 2, data)) },
        { "negative rate", loopFile (attributes (2, 100, -44100.0, 2, data)) },
        { "rate too low to convert", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "1e-300")) },
        { "longer once converted from a low rate", loopFile (attributes (2, 100, 999.0, 2, data)) },
        { "rate 768,001", loopFile (attributes (2, 100, 768001.0, 2, data)) },
        { "rate 1e400", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "1e400")) },
        { "rate nan", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "nan")) },
        { "rate inf", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "inf")) },
        { "rate with a vast exponent", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "4.41e744444444")) },
        { "rate not a number", loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", "fast")) },
        { "0 channels", loopFile (attributes (2, 100, 44100.0, 0, data)) },
        { "9 channels", loopFile (attributes (2, 100, 44100.0, 9, block (9, 100))) },
        { "longer than capacity", loopFile (attributes (2, capacity + 1, 44100.0, 2, block (2, capacity + 1))) },
        { "longer once converted", loopFile (attributes (2, 4401, 44000.0, 2, block (2, 4401))) },
        { "no audio", loopFile ("version=\"2\" loopLength=\"100\" sampleRate=\"44100.0\" numChannels=\"2\"") },
        { "audio without dot", loopFile (attributes (2, 100, 44100.0, 2, "800")) },
        { "audio too short", loopFile (attributes (2, 100, 44100.0, 2, block (2, 99))) },
        { "unclosed root", loopFile (attributes (2, 100, 44100.0, 2, data), "<UndoHistory>").dropLastCharacters (17) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (readText (c.text, targetAt (44100.0, capacity)).has_value()) << c.why;

    // The limits themselves pass.
    EXPECT_TRUE (readText (loopFile (attributes (2, capacity, 44100.0, 2, block (2, capacity))), targetAt (44100.0, capacity)).has_value());
    // A target rate of 0 means no conversion, so the lowest rate, 1 Hz, can be tried without the
    // loop growing past the capacity; the same goes for the highest, 768,000, below.
    EXPECT_TRUE (readText (loopFile (attributes (2, 100, 1.0, 2, data)), targetAt (0.0, capacity)).has_value());

    // A low rate is taken when its audio fits once converted: 100 frames at 1 kHz are 4,410.
    const auto lowRate = readText (loopFile (attributes (2, 100, 1000.0, 2, data)), targetAt (44100.0, capacity));
    ASSERT_TRUE (lowRate.has_value());
    EXPECT_EQ (lowRate->length, capacity);
    EXPECT_TRUE (readText (loopFile (attributes (2, 100, 768000.0, 2, data)), targetAt (0.0, capacity)).has_value());
    // The root's name matches in any case, unlike attribute names, where "LoopLength" was refused
    // above.
    EXPECT_TRUE (readText (loopFile (attributes (2, 100, 44100.0, 2, data), {}, "wisetapefile"), targetAt (44100.0, capacity)).has_value());

    // The rate is read as a leading number: a space or plus sign before it, an exponent and text
    // after it are all accepted.
    for (const char* rate : { " 44100", "+44100.0", "4.41e4", "44100.0 Hz" })
        EXPECT_TRUE (readText (loopFile (attributes (2, 100, 44100.0, 2, data).replace ("44100.0", rate)), targetAt (44100.0, capacity)).has_value()) << rate;
    EXPECT_TRUE (readText (loopFile ("version=\"2\" loopLength=\"100\" sampleRate=\"44100.0\" audioData=\"" + data + "\""),
                           targetAt (44100.0, capacity))
                     .has_value())
        << "two channels when none are named";
}

TEST (LoopFileReading, CountsThatTheTextCannotCarryAllocateNothing)
{
    struct Case
    {
        const char* why;
        juce::String text;
    };
    // Four characters carry three bytes, whatever the count before the dot says. In the last case
    // 44,000,000 frames would convert to about 2,526,563, within the capacity, and 352,000,000 is
    // the right byte count for them, so only the missing characters can give it away.
    const Case cases[] = {
        { "a count of 2^31 before four characters", loopFile (attributes (2, 100, 44100.0, 2, "2147483647.ABCD")) },
        { "a count beyond 32 bits", loopFile (attributes (2, 100, 44100.0, 2, "99999999999999999999999.ABCD")) },
        { "a length of 2^31 - 1", loopFile (attributes (2, std::numeric_limits<int>::max(), 44100.0, 2, "4....f+.")) },
        { "a long loop from a tiny text at a high rate", loopFile (attributes (2, 44000000, 768000.0, 2, "352000000.ABCD")) },
    };

    for (const auto& c : cases)
    {
        // Begins after the texts have been built, so the budget covers the reading alone.
        AllocationProbe probe;
        EXPECT_FALSE (readText (c.text, targetAt (44100.0, 2646000)).has_value()) << c.why;
        EXPECT_LT (probe.total(), AllocationProbe::megabytes (1)) << c.why;
    }
}

TEST (LoopFileReading, HoldsHistoryEntriesToTheByteCapWhileReading)
{
    // Entries of 100 frames take 800 bytes at the target.
    juce::String undo = "<UndoHistory>", redo = "<RedoHistory>";

    for (int i = 1; i <= 5; ++i)
        undo += item ("UndoItem", 100, constantBlock ((float) i, 100));

    for (int i = 1; i <= 2; ++i)
        redo += item ("RedoItem", 100, constantBlock ((float) -i, 100));

    const auto text = loopFile (attributes (2, 100, 44100.0, 2, block (2, 100)), undo + "</UndoHistory>" + redo + "</RedoHistory>");
    struct Case
    {
        juce::int64 cap;
        std::vector<float> undoTags, redoTags;
    };

    // 5,600 bytes hold all seven entries. At 4,000 the two oldest undo entries go, and at 2,400
    // only the newest is left beside both redo entries. At 1,600 it stays and the further redo
    // entry goes instead. One byte short of a single entry keeps none.
    for (const auto& c : { Case { 5600, { 1, 2, 3, 4, 5 }, { -1, -2 } },
                           Case { 4000, { 3, 4, 5 }, { -1, -2 } },
                           Case { 2400, { 5 }, { -1, -2 } },
                           Case { 1600, { 5 }, { -2 } },
                           Case { 799, {}, {} } })
    {
        const auto loaded = readText (text, targetAt (44100.0), c.cap);
        ASSERT_TRUE (loaded.has_value());
        EXPECT_EQ (tagsOf (loaded->undo), c.undoTags) << c.cap;
        EXPECT_EQ (tagsOf (loaded->redo), c.redoTags) << c.cap;
    }

    // A thousand one-frame entries that each grow to the capacity when converted: only what the
    // cap allows is ever decoded.
    juce::String many = "<UndoHistory>";

    // One frame at 1 kHz becomes 48 at 48 kHz, so each entry grows from 8 bytes to 384. The cap
    // has to be counted at the converted size: it is 3,840 bytes, which admits ten of the
    // thousand.
    for (int i = 0; i < 1000; ++i)
        many += item ("UndoItem", 1, constantBlock (0.5f, 1));

    const auto grown = loopFile (attributes (2, 1, 1000.0, 2, constantBlock (0.5f, 1)), many + "</UndoHistory>");
    AllocationProbe probe;
    const auto loaded = readText (grown, targetAt (48000.0, 48), 48 * 8 * 10);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->undo.size(), 10u);
    EXPECT_LT (probe.total(), AllocationProbe::megabytes (2));
}

TEST (LoopFileReading, RoundTripsWhatWasWritten)
{
    const auto loop = audioOf (2, 3000, ramp);
    std::vector<HistorySnapshot> undo, redo;
    undo.push_back ({ audioOf (2, 2000, [] (int, int) { return 0.25f; }), 2000 });
    undo.push_back ({ audioOf (2, 2500, [] (int, int) { return 0.5f; }), 2500 });
    redo.push_back ({ audioOf (2, 1500, [] (int, int) { return -0.25f; }), 1500 });

    const auto text = LoopFileFormat::createDocument (loop, 3000, 44100.0, undo, redo)->toString();
    // Written and read at the same rate, so nothing is converted. The fade of 441 frames alters
    // the end, and the exact comparison covers the first 2,559 frames.
    const auto loaded = readText (text, targetAt (44100.0, 2646000, 441));
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->length, 3000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000 - 441; ++i)
            ASSERT_EQ (loaded->audio.getSample (c, i), loop.getSample (c, i));

    EXPECT_EQ (tagsOf (loaded->undo), (std::vector<float> { 0.25f, 0.5f }));
    EXPECT_EQ (tagsOf (loaded->redo), (std::vector<float> { -0.25f }));
    EXPECT_EQ (loaded->undo[1].length, 2500);
    EXPECT_EQ (loaded->redo[0].length, 1500);
}

TEST (LoopFileReading, RefusesDeclarationsAndNestingBeforeTheParserSeesThem)
{
    const auto data = block (2, 100);
    // Each entity repeats the one before it ten times: a is 1,000 characters, b 10,000, c 100,000
    // and d 1,000,000. The note attribute would expand to 4,000,000 characters from a text of a
    // few kilobytes.
    const auto laughs = juce::String ("<?xml version=\"1.0\"?>\n<!DOCTYPE WisetapeFile [\n<!ENTITY a \"")
                      + juce::String::repeatedString ("x", 1000) + "\">\n"
                      + "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                      + "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n"
                      + "<WisetapeFile " + attributes (2, 100, 44100.0, 2, data) + " note=\"&d;&d;&d;&d;\"/>";
    // Names a file outside the document in its declaration. The loop's own attributes are
    // acceptable here and in the other two texts, so the refusal can't come from them.
    const auto external = juce::String ("<!DOCTYPE WisetapeFile SYSTEM \"/etc/passwd\"><WisetapeFile ")
                        + attributes (2, 100, 44100.0, 2, data) + " note=\"&x;\"/>";
    // Well formed, but 100,000 elements deep; a parser that calls itself for each level would need
    // as many stack frames.
    const auto deep = loopFile (attributes (2, 100, 44100.0, 2, data),
                                juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));

    for (const auto* text : { &laughs, &external, &deep })
    {
        AllocationProbe probe;
        EXPECT_FALSE (readText (*text, targetAt (44100.0)).has_value());
        EXPECT_LT (probe.largest(), AllocationProbe::megabytes (4));
    }
}

TEST (LoopFileWriting, AudioTextIsTheFrameworksBase64ForEveryTailLength)
{
    // Frames of one, two and three channels give byte counts of every remainder modulo 3.
    for (int channels = 1; channels <= 3; ++channels)
    {
        // Zero frames are included: the text is then the count 0 and the dot with nothing after
        // it. One channel already gives byte counts of 0, 4 and 8, which leave 0, 1 and 2 over
        // when divided by three.
        for (int frames = 0; frames <= 7; ++frames)
        {
            // Gives a different value to nearly every sample, negative and positive, so that a
            // channel or frame out of place changes the text.
            const auto audio = audioOf (channels, frames, [] (int c, int k) { return (float) (k * 7 + c) * 0.37f - 1.1f; });
            juce::MemoryBlock bytes ((size_t) (channels * frames) * sizeof (float));
            auto* out = static_cast<float*> (bytes.getData());

            // Lays the samples out frame by frame with the channels side by side, apart from the
            // code being tested. The framework's encoder then supplies the expected text from
            // those bytes.
            for (int k = 0; k < frames; ++k)
                for (int c = 0; c < channels; ++c)
                    out[k * channels + c] = audio.getSample (c, k);

            EXPECT_EQ (LoopFileFormat::encodeLoopAudio (audio, frames, channels), bytes.toBase64Encoding())
                << channels << " channels, " << frames << " frames";
        }
    }
}
