/*
 * Runs saving, loading and audio import against a real engine and real files in a temporary
 * folder. Two fixtures first give the engine a loop with undo and redo entries, so that a success
 * can be seen to replace them and a refusal to leave them alone. Refusals compare an observation
 * of the engine taken before the call with one taken after it; successes check the stopped state,
 * the position, the histories and a change count that rises by one. Allocation probes bound the
 * memory that misleading files can make the code claim, and a lowered file size limit stands in
 * for a full disk.
 */
#include "engine/files/LoopFileFormat.h"
#include "engine/files/LoopFiles.h"
#include "fixtures/AllocationProbe.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/EngineObservation.h"
#include "fixtures/HostileFiles.h"
#include "fixtures/LoopEngineFixture.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace
{
    // The flat level marks an entry, so a test can tell from one sample which entry it is looking
    // at.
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
        // Both settings belong to the whole process, so other writes made during the scope are
        // limited too. The signal is ignored before the limit drops, because its default action
        // ends the process.
        explicit FileSizeLimit (rlim_t bytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead of the process
            ::getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            // Lowering the soft limit alone keeps the hard limit as the ceiling up to which an
            // ordinary process may raise it again, which the destructor relies on.
            limited.rlim_cur = bytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            // The handler comes back after the limit, so no write meets the low limit with the
            // signal active again.
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    class SaveAndLoad : public ::testing::Test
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
            // The fixture keeps its own copy of the source audio, which the round trip test
            // compares with what another engine loads.
            loop = AudioFileFixtures::sine (2, length, 44100.0, 220.0);

            // Three different lengths make a swapped or lost entry visible. A loop of 20,000 gives
            // undo entries of 10,000 and 6,666 (the division drops the fraction) and a redo entry
            // of 5,000.
            std::vector<HistorySnapshot> undo, redo;
            undo.push_back (constantEntry (0.25f, length / 2));
            undo.push_back (constantEntry (0.5f, length / 3));
            redo.push_back (constantEntry (-0.25f, length / 4));
            engine.installLoop (loop, length, true, std::move (undo), std::move (redo));
        }

        void expectLoadRefused (const juce::File& file, const char* why)
        {
            // The probe starts after the first observation and is read before the second, so the
            // load alone is measured against the 8 MB.
            const auto before = EngineObservation::of (engine);
            AllocationProbe probe;
            EXPECT_FALSE (LoopFiles::loadLoopFile (engine, file)) << why;
            EXPECT_LT (probe.total(), AllocationProbe::megabytes (8)) << why;
            EXPECT_EQ (EngineObservation::of (engine), before) << why;
        }

        LoopEngine engine;
        FakeEngineClock time;
        juce::AudioBuffer<float> loop;
        TemporaryFolder folder;
    };

    // The end is exclusive and must lie above the start, since their difference is the divisor.
    double rms (const juce::AudioBuffer<float>& audio, int channel, int start, int end)
    {
        double sum = 0.0;

        for (int i = start; i < end; ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);

        return std::sqrt (sum / (end - start));
    }

    /** An engine at a given rate that already holds a loop and both histories, so that a refused
        import can be seen to leave all of it alone. */
    class Import : public ::testing::Test
    {
    protected:
        // Tests call this again to change the rate. Each call also puts back a loop and both
        // histories, so the import that follows has something to clear.
        void prepare (double rate)
        {
            time.attachTo (engine);
            engine.prepare (rate, 512);
            std::vector<HistorySnapshot> undo, redo;
            undo.push_back (constantEntry (0.1f, 3000));
            redo.push_back (constantEntry (0.2f, 4000));
            engine.installLoop (AudioFileFixtures::sine (2, 5000, rate), 5000, true, std::move (undo), std::move (redo));
        }

        void SetUp() override { prepare (44100.0); }

        juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
        {
            auto file = folder.getFile (name);
            // A failed write is recorded but the file is still returned, because ASSERT_TRUE can't
            // be used in a function that returns a value.
            EXPECT_TRUE (AudioFileFixtures::write (file, audio, rate, bits)) << name;
            return file;
        }

        /** Imports and checks the end state of a successful import. */
        void expectImported (const juce::File& file)
        {
            // An ASSERT that fails here ends this helper and not the calling test, which runs on
            // with the engine as the failed import left it.
            const auto changesBefore = engine.status().changeCount;
            ASSERT_TRUE (LoopFiles::importAudioFile (engine, file)) << file.getFileName();
            EXPECT_EQ (engine.status().state, LoopEngine::idle);
            EXPECT_EQ (engine.status().playPosition, 0);
            EXPECT_TRUE (engine.getUndoHistory().empty());
            EXPECT_TRUE (engine.getRedoHistory().empty());
            EXPECT_EQ (engine.status().changeCount, changesBefore + 1);
        }

        void expectRefused (const juce::File& file, const char* why)
        {
            const auto before = EngineObservation::of (engine);
            EXPECT_FALSE (LoopFiles::importAudioFile (engine, file)) << why;
            EXPECT_EQ (EngineObservation::of (engine), before) << why;
        }

        LoopEngine engine;
        FakeEngineClock time;
        TemporaryFolder folder;
    };
}

TEST_F (SaveAndLoad, SavesUnderTheLoopFileExtensionCreatingMissingFolders)
{
    holdLoop (1000);
    struct Case
    {
        const char* chosen;
        const char* written;
    };

    // A foreign extension is replaced, the right one is kept in whatever case it was typed, and a
    // missing one is added. The third and fourth names hold a space and folders that don't exist
    // yet.
    for (const auto& c : { Case { "take.wav", "take.wisetape" }, Case { "TAKE.WISETAPE", "TAKE.WISETAPE" },
                           Case { "no extension", "no extension.wisetape" }, Case { "new/folders/take", "new/folders/take.wisetape" } })
    {
        ASSERT_TRUE (LoopFiles::saveLoopFile (engine, folder.getFile (c.chosen))) << c.chosen;
        const auto written = folder.getFile (c.written);
        ASSERT_TRUE (written.existsAsFile()) << c.written;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (LoopFileFormat::readFileBytes (written, bytes));
        // The target matches the engine at 44.1 kHz: room for 2,646,000 samples, which is 60
        // seconds, and a fade of 441.
        EXPECT_TRUE (LoopFileFormat::read (bytes, { 44100.0, 2646000, 441, 2 }).has_value());
    }

    EXPECT_FALSE (folder.getFile ("take.wav").exists());
    // The count stays in the top folder, so the fourth file, in new/folders, is left out. The
    // other three remain apart where the file system distinguishes case, as take.wisetape and
    // TAKE.WISETAPE differ in nothing else.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file is left";
}

TEST_F (SaveAndLoad, SavesNothingWithoutALoop)
{
    ASSERT_EQ (engine.status().loopLength, 0);
    EXPECT_FALSE (LoopFiles::saveLoopFile (engine, folder.getFile ("empty.wisetape")));
    EXPECT_FALSE (folder.getFile ("empty.wisetape").exists());
}

TEST_F (SaveAndLoad, AFailedSaveReportsFailureAndLeavesTheOldFileAsItWas)
{
    const auto target = folder.getFile ("keep.wisetape");
    ASSERT_TRUE (target.replaceWithText ("the loop saved yesterday"));
    holdLoop (44100); // about half a megabyte of text

    {
        // The loop's samples alone are 44,100 x 2 x 4 = 352,800 bytes, over five times this limit,
        // so the save must break off partway. The old file was written before the limit applied,
        // and the closing brace lifts it for the saves further down.
        FileSizeLimit diskFull (64 * 1024);
        EXPECT_FALSE (LoopFiles::saveLoopFile (engine, target));
    }

    EXPECT_EQ (target.loadFileAsString(), "the loop saved yesterday");
    // The first count skips hidden files and the second includes them, so a leftover shows up
    // under either kind of name.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "the temporary file is removed";

    // A folder that can't exist: its parent is a file.
    EXPECT_FALSE (LoopFiles::saveLoopFile (engine, target.getChildFile ("inside.wisetape")));
    EXPECT_EQ (target.loadFileAsString(), "the loop saved yesterday");

    // With room on the disk the same save replaces the file.
    EXPECT_TRUE (LoopFiles::saveLoopFile (engine, target));
    EXPECT_NE (target.loadFileAsString(), "the loop saved yesterday");
}

TEST_F (SaveAndLoad, LoadsASavedLoopWithItsHistoriesAsAStoppedLoop)
{
    holdLoop (20000);
    const auto file = folder.getFile ("round trip.wisetape");
    ASSERT_TRUE (LoopFiles::saveLoopFile (engine, file));

    // A second engine receives the file, so nothing found in it can be left from the one that
    // saved.
    EngineRig receiver (44100.0, 512);
    auto& other = receiver.engine;
    const auto changesBefore = other.status().changeCount;
    ASSERT_TRUE (LoopFiles::loadLoopFile (other, file));

    EXPECT_EQ (other.status().state, LoopEngine::idle);
    EXPECT_EQ (other.status().playPosition, 0);
    EXPECT_TRUE (receiver.probe.isStartBlended());
    EXPECT_EQ (other.status().changeCount, changesBefore + 1);
    ASSERT_EQ (other.status().loopLength, 20000);

    // The comparison stops one fade length before the end, because installing a loop reshapes its
    // last samples to lead into the start.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000 - other.status().fadeLength; i += 7)
            ASSERT_EQ (other.getLoopBuffer().getSample (c, i), loop.getSample (c, i));

    ASSERT_EQ (other.getUndoHistory().size(), 2u);
    ASSERT_EQ (other.getRedoHistory().size(), 1u);
    EXPECT_EQ (other.getUndoHistory()[0].length, 10000);
    EXPECT_EQ (other.getUndoHistory()[1].length, 6666);
    EXPECT_EQ (other.getRedoHistory()[0].length, 5000);
    // A level of 0.5 marks the entry added second, so the order of the undo history survived the
    // file.
    EXPECT_EQ (other.getUndoHistory()[1].audio.getSample (1, 100), 0.5f);

    // Saved again at 48 kHz and loaded at 44.1 kHz, every length follows the rate.
    engine.prepare (48000.0, 512);
    holdLoop (20000);
    ASSERT_TRUE (LoopFiles::saveLoopFile (engine, file));
    ASSERT_TRUE (LoopFiles::loadLoopFile (other, file));
    // 20,000 samples become 18,375, and the 10,000 of the first undo entry become 9,187.5, rounded
    // to 9,188. The engine was prepared at 48 kHz before the loop went in, so that is the rate the
    // file carries.
    EXPECT_EQ (other.status().loopLength, juce::roundToInt (20000 * 44100.0 / 48000.0));
    EXPECT_EQ (other.getUndoHistory()[0].length, juce::roundToInt (10000 * 44100.0 / 48000.0));
}

TEST_F (SaveAndLoad, AFailedLoadLeavesLoopHistoriesStateAndChangeCountAsTheyWere)
{
    holdLoop (5000);
    engine.installLoop (loop, 5000, true, {}, {});

    const auto tooLong = folder.getFile ("too long.wisetape");
    ASSERT_TRUE (LoopFileFormat::createDocument (juce::AudioBuffer<float> (2, 2646001), 2646001, 44100.0, {}, {})->writeTo (tooLong));

    for (const auto& hostile : HostileFiles::loopFiles (folder))
        expectLoadRefused (hostile.file, hostile.why);

    // This file is well formed and one sample too long. It is checked for an unchanged engine but
    // not against the 8 MB bound, as its samples alone come to about 21 MB.
    const auto before = EngineObservation::of (engine);
    EXPECT_FALSE (LoopFiles::loadLoopFile (engine, tooLong));
    EXPECT_EQ (EngineObservation::of (engine), before) << "a loop beyond capacity";
}

//==============================================================================
TEST_F (Import, ReadsEveryFormatTheSystemNames)
{
    struct Case
    {
        const char* name;
        int bits;
        bool lossless;
    };
    const int frames = 44100;
    const auto audio = AudioFileFixtures::sine (2, frames, 44100.0);

    for (const auto& c : { Case { "a.wav", 16, true }, Case { "b.wav", 24, true }, Case { "c.wav", 32, true },
                           Case { "d.aif", 16, true }, Case { "e.aiff", 24, true }, Case { "f.flac", 16, true },
                           Case { "g.flac", 24, true }, Case { "h.ogg", 16, false }, Case { "i.mp3", 16, false } })
    {
        if (juce::String (c.name).endsWith (".mp3") && ! AudioFileFixtures::canWriteMp3())
        {
            // A missing encoder fails the test, yet the loop goes on so that the remaining formats
            // are still checked.
            ADD_FAILURE() << "lame is missing: tools/install-deps.sh installs it";
            continue;
        }

        SCOPED_TRACE (c.name);
        expectImported (write (c.name, audio, 44100.0, c.bits));
        const int length = engine.status().loopLength;
        // Samples from here on are bent toward the loop's start and no longer equal the source.
        const int unsmoothed = frames - engine.status().fadeLength;

        if (c.lossless)
        {
            ASSERT_EQ (length, frames);

            // The tolerance of 1/16384 is two steps of 16-bit audio, which leaves room for
            // rounding in the coarsest lossless case.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < unsmoothed; i += 97)
                    ASSERT_NEAR (engine.getLoopBuffer().getSample (ch, i), audio.getSample (ch, i), 1.0f / 16384.0f) << ch << " " << i;
        }
        else
        {
            // Lossy coders may pad the end (mp3 adds its encoder delay); the level survives.
            ASSERT_GE (length, frames);
            ASSERT_LE (length, frames + 4096);

            // Lossy coders shift and alter single samples, so the level is compared instead,
            // leaving out the first 4096 samples, where a coder's delay may still be silence.
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (rms (engine.getLoopBuffer(), ch, 4096, unsmoothed), rms (audio, ch, 4096, unsmoothed), 0.05);
        }
    }
}

TEST_F (Import, ThirtySecondsAtTheEngineRateAreCopiedAndTheirEndIsBentTowardTheStart)
{
    // Thirty seconds at 100.37 Hz are 3011.1 cycles, so the tone stops partway through a cycle and
    // leaves a gap at the seam for the fade to close.
    const int frames = 1323000;
    const auto audio = AudioFileFixtures::sine (2, frames, 44100.0, 100.37);
    expectImported (write ("thirty.wav", audio, 44100.0, 32));
    ASSERT_EQ (engine.status().loopLength, frames);
    ASSERT_EQ (engine.status().fadeLength, 441);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The straight line through the last two samples predicts the next one, and d is how far
        // the loop's first sample lies from it. With 0.28 and 0.30 at the end the prediction is
        // 0.32, so a start of 0 gives d = -0.32.
        const float d = audio.getSample (ch, 0) - (2.0f * audio.getSample (ch, frames - 1) - audio.getSample (ch, frames - 2));
        // With d near zero the checks below would pass even if the end were never bent.
        ASSERT_GT (std::abs (d), 1e-3f);
        // This is the last sample before the fade and must be untouched.
        EXPECT_EQ (engine.getLoopBuffer().getSample (ch, frames - 442), audio.getSample (ch, frames - 442));
        // The share of d that is added follows half a cosine over 441 steps, counted from the
        // untouched sample. Step 221 falls on frames - 221 with a share of about 0.502, and step
        // 441 falls on the last sample with the whole of d.
        const float halfWay = 0.5f - 0.5f * std::cos (221.0f * 3.1415927f / 441.0f); // just past a half
        EXPECT_NEAR (engine.getLoopBuffer().getSample (ch, frames - 221), audio.getSample (ch, frames - 221) + halfWay * d, 1e-6f);
        EXPECT_FLOAT_EQ (engine.getLoopBuffer().getSample (ch, frames - 1), audio.getSample (ch, frames - 1) + d);
    }
}

TEST_F (Import, AMonoFileFillsBothChannelsAndAFourChannelFileGivesItsFirstTwo)
{
    const auto mono = AudioFileFixtures::sine (1, 10000, 44100.0);
    expectImported (write ("mono.wav", mono, 44100.0, 32));

    // Stopping at 9000 keeps clear of the fade, which begins at 10,000 - 441 = 9559.
    for (int i = 0; i < 9000; i += 101)
    {
        EXPECT_EQ (engine.getLoopBuffer().getSample (0, i), mono.getSample (0, i));
        EXPECT_EQ (engine.getLoopBuffer().getSample (1, i), mono.getSample (0, i));
    }

    const auto four = AudioFileFixtures::sine (4, 10000, 44100.0);
    expectImported (write ("four.wav", four, 44100.0, 32));

    for (int i = 0; i < 9000; i += 101)
    {
        EXPECT_EQ (engine.getLoopBuffer().getSample (0, i), four.getSample (0, i));
        EXPECT_EQ (engine.getLoopBuffer().getSample (1, i), four.getSample (1, i));
    }
}

TEST_F (Import, ConvertsTheRateUnlessTheRatesAreWithinHalfAHertz)
{
    // Ten seconds at 48 kHz become 441,000 samples at 44.1 kHz and still hold the same tone.
    const auto tone = AudioFileFixtures::sine (1, 480000, 48000.0, 441.0);
    expectImported (write ("48k.wav", tone, 48000.0, 32));
    ASSERT_EQ (engine.status().loopLength, 441000);

    // The range leaves out the interpolator's first samples and ends before the fade, which begins
    // at 441,000 - 441 = 440,559.
    for (int i = 100; i < 440000; i += 1009)
    {
        // The framework's Lagrange interpolator runs two source samples late.
        const double sourcePosition = i * 48000.0 / 44100.0 - 2.0;
        const auto expected = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 441.0 * sourcePosition / 48000.0);
        ASSERT_NEAR (engine.getLoopBuffer().getSample (0, i), expected, 2e-3) << i;
    }

    // An engine at 44,100.4 Hz takes a 44.1 kHz file as it is; at 44,100.6 Hz it converts.
    const auto file = write ("44k.wav", AudioFileFixtures::sine (2, 100000, 44100.0), 44100.0, 32);

    prepare (44100.4);
    expectImported (file);
    EXPECT_EQ (engine.status().loopLength, 100000);
    // Exact equality shows the samples were copied, as interpolation would have changed them.
    EXPECT_EQ (engine.getLoopBuffer().getSample (1, 5000), AudioFileFixtures::sine (2, 5001, 44100.0).getSample (1, 5000));

    prepare (44100.6);
    expectImported (file);
    // The converted length is 100,001.36, rounded to 100,001, so a single extra sample tells
    // conversion from copying.
    EXPECT_EQ (engine.status().loopLength, juce::roundToInt (44100.6 / 44100.0 * 100000));
}

TEST_F (Import, TakesSixtySecondsAndNotOneSampleMore)
{
    // Capacity at 44.1 kHz is 2,646,000 samples. 2,646,022 samples last 60.0005 s: they pass the
    // duration test but not the capacity.
    struct Case
    {
        int frames;
        bool imported;
    };

    // The last case lasts 61 seconds and so is over the duration as well as the capacity.
    for (const auto& c : { Case { 2646000, true }, Case { 2646001, false }, Case { 2646022, false }, Case { 2690100, false } })
    {
        const auto file = write ("limit.wav", AudioFileFixtures::sine (1, c.frames, 44100.0), 44100.0, 8);

        if (c.imported)
        {
            expectImported (file);
            EXPECT_EQ (engine.status().loopLength, c.frames);
        }
        else
        {
            expectRefused (file, "too long");
        }
    }
}

TEST_F (Import, TakesALowRateWheneverItsAudioFitsOnceConverted)
{
    // 60 s at 800 Hz are 48,000 frames and convert to exactly the 2,646,000 samples of capacity.
    struct Case
    {
        int frames;
        bool imported;
    };

    // One frame more than 48,000 would convert to about 2,646,055 samples, past the capacity.
    for (const auto& c : { Case { 800, true }, Case { 48000, true }, Case { 48001, false } })
    {
        const auto file = write ("800 Hz.wav", AudioFileFixtures::sine (1, c.frames, 800.0, 50.0), 800.0, 16);

        if (c.imported)
        {
            expectImported (file);
            // Multiplying first keeps the fraction that 44100 / 800 would lose. The product for
            // 48,000 frames is 2,116,800,000, close to the top of an int, so an imported case
            // above 48,695 frames needs a wider type.
            EXPECT_EQ (engine.status().loopLength, c.frames * 44100 / 800) << c.frames;
        }
        else
        {
            expectRefused (file, "too long once converted");
        }
    }
}

TEST_F (Import, RefusesWhatIsNoAudioFileAndLeavesTheEngineAlone)
{
    for (const auto& hostile : HostileFiles::audioFiles (folder))
        expectRefused (hostile.file, hostile.why);
}

TEST_F (Import, AHeaderClaimingBillionsOfFramesAllocatesNothingForThem)
{
    const auto fast = HostileFiles::writeBillionsOfFramesAtTwoGigahertz (folder.getFile ("2 GHz.wav"));

    {
        // The probe starts once the file is written, but both engine observations inside
        // expectRefused count toward its total.
        AllocationProbe probe;
        expectRefused (fast, "2 GHz");
        EXPECT_LT (probe.total(), AllocationProbe::megabytes (8));
    }

    // At a plausible rate the claim is cut to the thousand frames the file holds.
    const auto liar = write ("liar.wav", AudioFileFixtures::sine (1, 1000, 44100.0), 44100.0, 8);
    // With one channel at 8 bits a frame is one byte, so the patched size claims 2,147,483,648
    // frames.
    ASSERT_TRUE (WavFixtures::patchChunkField (liar, "data", -4, 0x80000000u));

    AllocationProbe probe;
    expectImported (liar);
    EXPECT_GE (engine.status().loopLength, 1000);
    // At one byte a frame, the file can't yield more frames than it has bytes.
    EXPECT_LE (engine.status().loopLength, liar.getSize());
    // A successful import may allocate for its real audio, so here the largest single block is
    // bounded instead of the total; a buffer sized from the claim would far exceed it.
    EXPECT_LT (probe.largest(), AllocationProbe::megabytes (8));
}
