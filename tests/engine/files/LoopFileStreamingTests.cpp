/*
 * Checks the loop file code that works on a stream against the code that builds a whole document,
 * which serves as the reference. Recordings of seeded noise are written both ways and must give
 * equal bytes; the written bytes are read both ways and must give equal loops and histories.
 * Edited texts show where the stream reader loads, refuses or hands over with otherForm, and a run
 * of caps shows which history entries survive. No expected bytes are stored, so the two paths have
 * to change together.
 */
#include "engine/files/LoopFileFormat.h"
#include "engine/files/LoopFileStreamReader.h"
#include "engine/files/LoopFileWriter.h"
#include "fixtures/AudioBuffers.h"
#include "fixtures/LoadedLoopComparison.h"

#include <gtest/gtest.h>

namespace
{
    juce::AudioBuffer<float> noise (int channels, int frames, int seed)
    {
        // One generator, captured by reference, runs on through the whole buffer, so a given seed
        // repeats the same audio from run to run.
        juce::Random random (seed);
        return makeAudio (channels, frames, [&random] (int, int) { return random.nextFloat() - 0.5f; });
    }

    // Braced lists fill this by position, so the order of the fields must stay as it is.
    struct Recording
    {
        juce::AudioBuffer<float> loop;
        int loopLength;
        double rate;
        std::vector<HistorySnapshot> undo, redo;
    };

    juce::MemoryBlock throughDocument (const Recording& r, juce::int64 limit = LoopFileFormat::maxFileBytes)
    {
        juce::MemoryOutputStream out;
        LoopFileFormat::createDocument (r.loop, r.loopLength, r.rate, r.undo, r.redo, limit)->writeTo (out, {});
        return out.getMemoryBlock();
    }

    juce::MemoryBlock streamed (const Recording& r, juce::int64 limit = LoopFileFormat::maxFileBytes)
    {
        juce::MemoryOutputStream out;
        LoopFileWriter (out).writeDocument (r.loop, r.loopLength, r.rate, r.undo, r.redo, limit);
        return out.getMemoryBlock();
    }

    /** Recordings that reach every branch of the writer: piece joins, the one and two bytes left
        over at a text's end, entries whose buffers lack frames or channels, wide and mono loops. */
    std::vector<Recording> recordings()
    {
        std::vector<Recording> all;
        all.push_back ({ noise (2, 1, 1), 1, 44100.0, {}, {} });
        all.push_back ({ noise (1, 5, 2), 5, 48000.0, { { noise (1, 4, 3), 4 } }, {} });
        // The second undo entry claims 80 frames while its buffer holds 50, in one channel where
        // the loop has two.
        all.push_back ({ noise (2, 3 * 8192 + 7, 4), 3 * 8192 + 7, 96000.0, { { noise (2, 100, 5), 100 }, { noise (1, 50, 6), 80 } }, { { noise (2, 2, 7), 2 } } });
        all.push_back ({ noise (8, 70000, 8), 70000, 22050.5, {}, { { noise (8, 3, 9), 3 }, { noise (8, 1, 10), 0 } } });
        return all;
    }

    // Room for 1,048,576 samples is ample: the longest recording, 70,000 frames at 22,050.5 Hz,
    // grows to about 140,000 at 44.1 kHz.
    LoopTarget targetAt (double rate, int channels = 2) { return { rate, 1 << 20, 64, channels }; }

    LoopFileStreamReader::Verdict streamVerdict (const juce::MemoryBlock& bytes, const LoopTarget& target, LoadedLoop& loaded)
    {
        // The stream reads the block in place without copying it, so the bytes must outlive the
        // reader.
        juce::MemoryInputStream in (bytes, false);
        return LoopFileStreamReader (in, (juce::int64) bytes.getSize(), target, LooperLimits::historyByteCap).read (loaded);
    }
}

TEST (LoopFileStreaming, WriterGivesTheDocumentsBytes)
{
    for (const auto& recording : recordings())
    {
        const auto expected = throughDocument (recording);
        EXPECT_TRUE (streamed (recording) == expected) << recording.loopLength;

        // A limit that leaves out history entries leaves out the same ones.
        const auto limit = (juce::int64) expected.getSize() - 10;
        // Ten bytes below the full size, the complete text no longer fits. The first recording has
        // no history to drop, so there the two writers must simply agree on a loop over the limit.
        EXPECT_TRUE (streamed (recording, limit) == throughDocument (recording, limit)) << recording.loopLength;
    }
}

TEST (LoopFileStreaming, ReadsWrittenFilesInOnePassAsTheDocumentReaderDoes)
{
    for (const auto& recording : recordings())
    {
        const auto bytes = streamed (recording);

        // The same rate, another rate, one channel: straight decoding and conversion alike.
        for (const auto& target : { targetAt (recording.rate), targetAt (44100.0), targetAt (recording.rate, 1) })
        {
            LoadedLoop loaded;
            ASSERT_EQ (streamVerdict (bytes, target, loaded), LoopFileStreamReader::Verdict::loaded) << recording.loopLength;
            EXPECT_TRUE (LoadedLoopComparison::same (loaded, LoopFileFormat::readThroughDocument (bytes, target)))
                << recording.loopLength << " at " << target.sampleRate;
        }
    }
}

TEST (LoopFileStreaming, HandsOtherFormsToTheDocumentReaderAndAgreesOnRefusals)
{
    // Both audio texts begin with "2400.", their byte count: 300 frames of two channels at four
    // bytes a sample. The edits below search for that number and for the writer's exact spelling,
    // and a replace that finds nothing leaves the text as written.
    const auto written = streamed ({ noise (2, 300, 11), 300, 48000.0, { { noise (2, 300, 12), 300 } }, {} }).toString();
    const auto target = targetAt (48000.0);

    struct Case
    {
        const char* why;
        juce::String text;
        LoopFileStreamReader::Verdict verdict;
    };

    // The last case asks for 301 frames, or 2408 bytes, from an entry that holds 2400. That does
    // not refuse the file: the verdict stays loaded, and the comparison below settles what becomes
    // of the entry.
    const Case cases[] = {
        { "white space of every kind between tokens",
          written.replace ("\r\n  <UndoHistory", " \t\n<UndoHistory").replace ("\"/>", "\" \r\n />"), LoopFileStreamReader::Verdict::loaded },
        { "a comment", written.replace ("<UndoHistory", "<!-- x --><UndoHistory"), LoopFileStreamReader::Verdict::otherForm },
        { "a reference in the audio text", written.replaceFirstOccurrenceOf ("audioData=\"2400.", "audioData=\"2400.&#65;"),
          LoopFileStreamReader::Verdict::otherForm },
        { "a name in other case", written.replace ("UndoItem", "undoitem"), LoopFileStreamReader::Verdict::otherForm },
        { "an older version", written.replace ("version=\"2\"", "version=\"1\""), LoopFileStreamReader::Verdict::otherForm },
        { "text after the root", written + "x", LoopFileStreamReader::Verdict::otherForm },
        { "a cut-off file", written.substring (0, written.length() / 2), LoopFileStreamReader::Verdict::otherForm },
        { "a count the text cannot carry", written.replaceFirstOccurrenceOf ("2400.", "2400000000."),
          LoopFileStreamReader::Verdict::refused },
        { "a rate no file has", written.replace ("48000.0", "7.0"), LoopFileStreamReader::Verdict::refused },
        { "a history item too short for its length",
          written.replaceFirstOccurrenceOf ("length=\"300\" audioData=\"2400.", "length=\"301\" audioData=\"2400."),
          LoopFileStreamReader::Verdict::loaded },
    };

    for (const auto& c : cases)
    {
        const juce::MemoryBlock bytes (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        LoadedLoop loaded;
        const auto verdict = streamVerdict (bytes, target, loaded);
        EXPECT_EQ (verdict, c.verdict) << c.why;

        const auto general = LoopFileFormat::readThroughDocument (bytes, target);

        if (verdict != LoopFileStreamReader::Verdict::otherForm)
        {
            // A refusal has to match the document reader's empty result. After otherForm there is
            // nothing to compare, since that verdict leaves the decision to the other reader.
            const auto streamed = verdict == LoopFileStreamReader::Verdict::loaded ? std::optional<LoadedLoop> (std::move (loaded)) : std::nullopt;
            EXPECT_TRUE (LoadedLoopComparison::same (streamed, general)) << c.why;
        }

        // Whichever reader ends up doing the work, the public read must give the document reader's
        // answer.
        EXPECT_TRUE (LoadedLoopComparison::same (LoopFileFormat::read (bytes, target), general)) << c.why;
    }
}

TEST (LoopFileStreaming, HoldsTheHistoryToTheCapAsTheDocumentReaderDoes)
{
    // Entries of different sizes, so that every cap between nothing and all of them leaves out
    // its own set: oldest undo entries first, then the redo entries furthest from the loop, the
    // newest undo entry last.
    Recording recording { noise (2, 64, 20), 64, 48000.0, {}, {} };

    for (int i = 0; i < 4; ++i)
        recording.undo.push_back ({ noise (2, 10 + 7 * i, 21 + i), 10 + 7 * i });

    for (int i = 0; i < 3; ++i)
        recording.redo.push_back ({ noise (2, 30 - 9 * i, 31 + i), 30 - 9 * i });

    const auto bytes = streamed (recording);
    const auto target = targetAt (48000.0);

    // At eight bytes a stereo frame the undo entries take 82 frames and the redo entries 63,
    // together 1160 bytes, so the caps run from no room to room for everything. A step of 8 is one
    // frame, fine enough to meet the exact size at which an entry starts to fit. Even a cap of 0
    // must load the loop.
    for (juce::int64 cap = 0; cap <= 1200; cap += 8)
    {
        juce::MemoryInputStream in (bytes, false);
        LoadedLoop loaded;
        ASSERT_EQ (LoopFileStreamReader (in, (juce::int64) bytes.getSize(), target, cap).read (loaded), LoopFileStreamReader::Verdict::loaded);
        EXPECT_TRUE (LoadedLoopComparison::same (loaded, LoopFileFormat::readThroughDocument (bytes, target, cap))) << cap;
    }
}
