/*
 * Runs loop file saving and loading through a real engine and real files in a temporary folder.
 * The fixture prepares the engine at 44.1 kHz, and holdLoop gives it a loop with undo and redo
 * entries of known values and lengths. Tests then save it, load the file into a second engine, or
 * offer files that must be refused. A refusal or failure has to leave no trace, so the engine's
 * observed state or the old file's contents are compared before and after.
 */
#include "engine/LoopEngine.h"
#include "engine/LoopFileFormat.h"
#include "fixtures/AllocationProbe.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/EngineObservation.h"
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Holds one value in every sample, so that a single sample read back later is enough to tell
    // which entry it came from.
    HistorySnapshot constantEntry (float value, int length)
    {
        HistorySnapshot entry;
        entry.audio.setSize (2, length);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (entry.audio.getWritePointer (c), value, length);

        entry.length = length;
        return entry;
    }

    /** Caps the size of any file this process writes, as a full disk would, for one scope. */
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead of the process
            ::getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            // Only the soft limit is lowered. The hard limit stays where it was, which is what
            // lets an unprivileged process raise the soft limit again in the destructor.
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        // Undoes the constructor in reverse: the limit is lifted while the signal is still
        // ignored, so no write can meet the low limit with the default, process-ending handler
        // back in place.
        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    class LoopFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            time.attachTo (engine);
            engine.prepare (44100.0, 512);
        }

        /** Puts a loop and histories into the engine the way a take and two overdubs would. */
        void holdLoop (int length)
        {
            loop = AudioFileFixtures::sine (2, length, 44100.0, 220.0);

            std::vector<HistorySnapshot> undo, redo;
            // Integer fractions of the loop, all different, so that a swapped or lost entry shows
            // in its length: a loop of 20,000 gives undo entries of 10,000 and 6,666 and a redo
            // entry of 5,000.
            undo.push_back (constantEntry (0.25f, length / 2));
            undo.push_back (constantEntry (0.5f, length / 3));
            redo.push_back (constantEntry (-0.25f, length / 4));
            engine.installLoop (loop, length, true, std::move (undo), std::move (redo));
        }

        void expectLoadRefused (const juce::File& file, const char* why)
        {
            // The observation is taken before the probe exists and the total is read before the
            // second one, so that the budget covers the load and not the test's own copies of
            // engine state.
            const auto before = EngineObservation::of (engine);
            AllocationProbe probe;
            EXPECT_FALSE (engine.loadLoopFile (file)) << why;
            EXPECT_LT (probe.total(), AllocationProbe::megabytes (8)) << why;
            EXPECT_EQ (EngineObservation::of (engine), before) << why;
        }

        LoopEngine engine;
        FakeEngineClock time;
        juce::AudioBuffer<float> loop;
        TemporaryFolder folder;
    };
}

TEST_F (LoopFiles, SavesUnderTheLoopFileExtensionCreatingMissingFolders)
{
    holdLoop (1000);
    struct Case { const char* chosen; const char* written; };

    // A foreign extension is replaced, the right one is kept in whatever case it was typed, a
    // missing one is added, and folders that don't exist yet are made.
    for (const auto& c : { Case { "take.wav", "take.wisetape" }, Case { "TAKE.WISETAPE", "TAKE.WISETAPE" },
                           Case { "no extension", "no extension.wisetape" }, Case { "new/folders/take", "new/folders/take.wisetape" } })
    {
        ASSERT_TRUE (engine.saveLoopFile (folder.getFile (c.chosen))) << c.chosen;
        const auto written = folder.getFile (c.written);
        ASSERT_TRUE (written.existsAsFile()) << c.written;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (LoopFileFormat::readFileBytes (written, bytes));
        // Reading the file back shows that it holds a usable loop, not merely that it exists. The
        // target is the rate, a capacity of 2,646,000 frames (60 seconds at 44.1 kHz), the fade
        // length and the channel count.
        EXPECT_TRUE (LoopFileFormat::read (bytes, { 44100.0, 2646000, 441, 2 }).has_value());
    }

    EXPECT_FALSE (folder.getFile ("take.wav").exists());
    // The search doesn't descend into folders, so the fourth file, under new/folders, isn't
    // counted. The three are take, TAKE and "no extension", the first two being different names on
    // a case-sensitive file system.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file is left";
}

TEST_F (LoopFiles, SavesNothingWithoutALoop)
{
    ASSERT_EQ (engine.status().loopLength, 0);
    EXPECT_FALSE (engine.saveLoopFile (folder.getFile ("empty.wisetape")));
    EXPECT_FALSE (folder.getFile ("empty.wisetape").exists());
}

TEST_F (LoopFiles, AFailedSaveReportsFailureAndLeavesTheOldFileAsItWas)
{
    const auto target = folder.getFile ("keep.wisetape");
    ASSERT_TRUE (target.replaceWithText ("the loop saved yesterday"));
    holdLoop (44100); // about half a megabyte of text

    {
        // The loop's 352,800 bytes alone become 470,400 characters, far beyond 65,536, so the
        // write breaks off part way. The scope ends before the checks below, which run with the
        // limit lifted.
        FileSizeLimit diskFull (64 * 1024);
        EXPECT_FALSE (engine.saveLoopFile (target));
    }

    EXPECT_EQ (target.loadFileAsString(), "the loop saved yesterday");
    // Counted first without hidden files and then with them, since a leftover temporary file could
    // be a hidden one.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "the temporary file is removed";

    // A folder that can't exist: its parent is a file.
    EXPECT_FALSE (engine.saveLoopFile (target.getChildFile ("inside.wisetape")));
    EXPECT_EQ (target.loadFileAsString(), "the loop saved yesterday");

    // With room on the disk the same save replaces the file.
    EXPECT_TRUE (engine.saveLoopFile (target));
    EXPECT_NE (target.loadFileAsString(), "the loop saved yesterday");
}

TEST_F (LoopFiles, LoadsASavedLoopWithItsHistoriesAsAStoppedLoop)
{
    holdLoop (20000);
    const auto file = folder.getFile ("round trip.wisetape");
    ASSERT_TRUE (engine.saveLoopFile (file));

    // A second engine receives the file, so nothing still held by the saving engine can make the
    // comparisons pass.
    EngineRig receiver (44100.0, 512);
    auto& other = receiver.engine;
    const auto changesBefore = other.status().changeCount;
    ASSERT_TRUE (other.loadLoopFile (file));

    EXPECT_EQ (other.status().state, LoopEngine::idle);
    EXPECT_EQ (other.status().playPosition, 0);
    EXPECT_TRUE (receiver.probe.isStartBlended());
    EXPECT_EQ (other.status().changeCount, changesBefore + 1);
    ASSERT_EQ (other.status().loopLength, 20000);

    // At equal rates samples come back bit for bit, except in the last fadeLength frames, which
    // loading bends toward the loop's start; the comparison stops before them.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000 - other.status().fadeLength; i += 7)
            ASSERT_EQ (other.getLoopBuffer().getSample (c, i), loop.getSample (c, i));

    ASSERT_EQ (other.getUndoHistory().size(), 2u);
    ASSERT_EQ (other.getRedoHistory().size(), 1u);
    EXPECT_EQ (other.getUndoHistory()[0].length, 10000);
    EXPECT_EQ (other.getUndoHistory()[1].length, 6666);
    EXPECT_EQ (other.getRedoHistory()[0].length, 5000);
    EXPECT_EQ (other.getUndoHistory()[1].audio.getSample (1, 100), 0.5f);

    // Saved again at 48 kHz and loaded at 44.1 kHz, every length follows the rate.
    engine.prepare (48000.0, 512);
    holdLoop (20000);
    ASSERT_TRUE (engine.saveLoopFile (file));
    ASSERT_TRUE (other.loadLoopFile (file));
    // 20,000 frames become 18,375, and the 10,000-frame entry becomes 9,187.5, rounded to 9,188.
    EXPECT_EQ (other.status().loopLength, juce::roundToInt (20000 * 44100.0 / 48000.0));
    EXPECT_EQ (other.getUndoHistory()[0].length, juce::roundToInt (10000 * 44100.0 / 48000.0));
}

TEST_F (LoopFiles, AFailedLoadLeavesLoopHistoriesStateAndChangeCountAsTheyWere)
{
    holdLoop (5000);
    engine.installLoop (loop, 5000, true, {}, {});

    const auto empty = folder.getFile ("empty.wisetape");
    ASSERT_TRUE (empty.create());
    const auto garbage = folder.getFile ("garbage.wisetape");
    ASSERT_TRUE (garbage.replaceWithText ("<WisetapeFile version=\"3\"/>"));
    const auto tooLong = folder.getFile ("too long.wisetape");
    // One frame beyond the capacity of 2,646,000, in a file that is otherwise well formed.
    ASSERT_TRUE (LoopFileFormat::writeDocument (*LoopFileFormat::createDocument (juce::AudioBuffer<float> (2, 2646001), 2646001, 44100.0, {}, {}), tooLong));
    // A FIFO and, through a symbolic link, a device that yields zeros without end. A load that
    // simply opened them and read to the end would hang, so finishing at all is part of the check.
    const auto fifo = folder.getFile ("fifo.wisetape");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder.getFile ("zero.wisetape");
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);

    // Larger than any file this system writes: refused before a byte is read (the file is sparse).
    const auto huge = folder.getFile ("huge.wisetape");
    ASSERT_TRUE (huge.create());
    // The cast comes before the addition so that the sum is made as an off_t; the limit itself is
    // the largest int.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) LoopFileFormat::maxFileBytes + 1), 0);

    expectLoadRefused ({}, "empty path");
    expectLoadRefused (folder.getFile ("missing.wisetape"), "missing");
    expectLoadRefused (folder.getFolder(), "folder");
    expectLoadRefused (empty, "empty");
    expectLoadRefused (garbage, "version 3");
    expectLoadRefused (fifo, "FIFO");
    expectLoadRefused (device, "device");
    expectLoadRefused (huge, "too large");

    // Checked apart from the helper: this file carries over 28 million characters of audio text,
    // more than the helper's 8 MB budget, and its length is known only once its contents have been
    // looked at.
    const auto before = EngineObservation::of (engine);
    EXPECT_FALSE (engine.loadLoopFile (tooLong));
    EXPECT_EQ (EngineObservation::of (engine), before) << "a loop beyond capacity";
}
