/*
 * Follows a pad's file from the load request through a pool job, which decodes and then commits,
 * to the pad's info and published sample. The fixture's load comes back with the outcome ready to
 * read, while loadPad only starts the job. A watch can hold a job at a chosen stage or make it
 * fail there, which turns races between a load and a newer request, a clear or the bank's
 * destruction into a fixed order. The tests without a prepared bank cover naming, gain limits,
 * rate changes and shutdown.
 */
#include "fixtures/PadBankFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace
{
    /** The 44-byte file of a mono 16-bit WAV with nothing but its header. */
    juce::MemoryBlock headerOnlyWav (juce::uint32 sampleRate, juce::uint32 claimedDataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // The RIFF size: the file's 44 bytes less the 8 of this id and size. It stays 36 whatever
        // data size the header claims further down.
        out.writeInt (36);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (1); // PCM
        out.writeShort (1); // mono
        out.writeInt ((int) sampleRate);
        // Bytes per second. Multiplied unsigned, since 2000000000 * 2 = 4000000000 fits 32 bits
        // only without a sign; writeInt then gets the same bits.
        out.writeInt ((int) (juce::uint32) (sampleRate * 2u));
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) claimedDataBytes);
        return out.getMemoryBlock();
    }

    bool holdsSoundEverywhere (const PadSample& sample, float value, float tolerance)
    {
        // A tolerance of 0 demands equality, as a difference of 0 is not above it. A sample of
        // length 0 would pass with nothing compared.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < sample.length; ++k)
                if (std::abs (sample.audio.getSample (c, k) - value) > tolerance)
                    return false;

        return true;
    }

    // For tests that hold one job and wait for another: with a single pool thread the second could
    // not run until the first was released.
    bool hasTwoCpus() { return juce::SystemStats::getNumCpus() >= 2; }
}

class PadBankLoading : public testing::Test, protected PadBankFixture
{
protected:
    // A load publishes a sample only once an engine rate is known, so the bank is prepared before
    // the first one.
    void SetUp() override { bank.prepare (48000.0, 64); }
};

TEST_F (PadBankLoading, EveryOutcomeOfALoadEndsInItsStatusWord)
{
    const auto stereo = constantAudio (2, 24000, 0.25f);
    const auto good = writeWav ("Good Kick.wav", stereo);
    // At 1000 Hz a full minute takes just 60000 frames on disk; at the engine's 48000 Hz it
    // becomes 2880000.
    const auto sixty = writeWav ("sixty.wav", constantAudio (1, 60000, 0.5f), 1000.0);
    const auto sixtyOne = writeWav ("long.wav", constantAudio (1, 61000, 0.5f), 1000.0);

    const auto noise = folder.getFile ("noise.wav");
    noise.replaceWithText ("this is no sound file, whatever its name says");

    // Opening a FIFO for reading blocks until something opens it for writing, so a load that
    // opened this path would hang its job.
    const auto fifo = folder.getFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A header that claims 2 GHz and 2 GB of data in 44 bytes must be refused before it sizes
    // anything.
    const auto gigahertz = folder.getFile ("gigahertz.wav");
    const auto hostileHeader = headerOnlyWav (2000000000u, 0x7ffffff0u);
    ASSERT_EQ (hostileHeader.getSize(), 44u);
    gigahertz.replaceWithData (hostileHeader.getData(), hostileHeader.getSize());

    const auto empty = folder.getFile ("empty.wav");
    const auto emptyHeader = headerOnlyWav (44100u, 0u);
    empty.replaceWithData (emptyHeader.getData(), emptyHeader.getSize());

    const struct
    {
        const char* label;
        juce::String path;
        juce::String status;
        bool hasSample;
        double lengthSeconds;
        int playableLength;
    } cases[] = {
        { "empty path", {}, "missing", false, 0.0, 0 },
        { "no such file", folder.getFile ("nothing.wav").getFullPathName(), "missing", false, 0.0, 0 },
        { "a folder", folder.getFolder().getFullPathName(), "missing", false, 0.0, 0 },
        { "a FIFO, never opened", fifo.getFullPathName(), "missing", false, 0.0, 0 },
        { "not audio", noise.getFullPathName(), "can't read", false, 0.0, 0 },
        { "44-byte header claiming 2 GHz", gigahertz.getFullPathName(), "can't read", false, 0.0, 0 },
        { "header without samples", empty.getFullPathName(), "can't read", false, 0.0, 0 },
        { "half a second", good.getFullPathName(), "", true, 0.5, 24000 },
        { "exactly 60 s", sixty.getFullPathName(), "", true, 60.0, 60 * 48000 },
        { "61 s", sixtyOne.getFullPathName(), "cut to 60s", true, 60.0, 60 * 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // True for failed loads too: it says that the load came to an end, and the pad's info
        // holds the outcome. All cases use pad 3 in turn, so the last one leaves the name checked
        // after the loop.
        ASSERT_TRUE (load (3, c.path));

        const auto info = bank.getPadInfo (3);
        EXPECT_EQ (info.status, c.status);
        EXPECT_EQ (info.hasSample, c.hasSample);
        EXPECT_FALSE (info.loading);
        EXPECT_NEAR (info.lengthSeconds, c.lengthSeconds, 1.0e-9);
        EXPECT_EQ (info.path, c.path);

        const auto* sample = bank.getPublishedSample (3);
        EXPECT_EQ (sample != nullptr, c.hasSample);

        if (sample != nullptr)
        {
            EXPECT_EQ (sample->length, c.playableLength);
        }
    }

    EXPECT_EQ (bank.getPadInfo (3).name, "long");
}

TEST_F (PadBankLoading, AHeaderClaimingMoreThanTheFileHoldsLoadsOnlyWhatIsThere)
{
    const auto file = writeWav ("short.wav", constantAudio (2, 1000, 0.5f));
    ASSERT_TRUE (WavFixtures::patchChunkField (file, "data", -4, 0x7ffffff0u));

    ASSERT_TRUE (load (0, file));

    const auto info = bank.getPadInfo (0);
    EXPECT_TRUE (info.hasSample);
    EXPECT_TRUE (info.status.isEmpty());

    // Never more frames than the file's bytes can hold (8 bytes a stereo float frame).
    const auto framesInFile = (double) (file.getSize() / 8);
    // 1000 stereo float frames are 8000 bytes. The whole file is divided by 8, header included, so
    // the upper limit lies slightly above 1000 frames.
    EXPECT_GE (info.lengthSeconds, 1000.0 / 48000.0);
    EXPECT_LE (info.lengthSeconds, framesInFile / 48000.0);
}

TEST_F (PadBankLoading, ARelativePathIsMissingEvenWhenTheWorkingFolderHoldsSuchAFile)
{
    // A path saved on another system ("C:\...") or a bare name would otherwise be looked up in
    // whatever folder the host happens to run in.
    struct WorkingFolder
    {
        // The member previous is initialised before this body runs, so it holds the old folder.
        // The destructor restores it even when an ASSERT leaves the test early; the working folder
        // belongs to the whole process, other tests included.
        explicit WorkingFolder (const juce::File& f) { f.setAsCurrentWorkingDirectory(); }
        ~WorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
        juce::File previous = juce::File::getCurrentWorkingDirectory();
    };

    writeWav ("Kick.wav", constantAudio (2, 100, 0.5f));
    const WorkingFolder inFolder (folder.getFolder());

    for (const juce::String path : { "Kick.wav", "C:\\Samples\\Kick.wav" })
    {
        ASSERT_TRUE (load (0, path));
        EXPECT_EQ (bank.getPadInfo (0).status, "missing") << path;
        // The name is still taken from the refused path, and a backslash counts as a separator in
        // it.
        EXPECT_EQ (bank.getPadInfo (0).name, "Kick") << path;
    }
}

TEST_F (PadBankLoading, RunningOutOfMemoryWhileReadingOrCommittingEndsTheLoad)
{
    for (const auto stage : { PadLoadStage::decoding, PadLoadStage::committing })
    {
        // Filled anew on each pass, so the checks at the end also show that a failed load takes
        // the old sample away.
        ASSERT_TRUE (give (0, constantAudio (2, 480, 0.5f)));
        ASSERT_NE (bank.getPublishedSample (0), nullptr);

        const auto file = writeWav ("big" + juce::String ((int) stage) + ".wav", constantAudio (2, 4800, 0.5f));
        watch.failAt (stage, file.getFullPathName());
        ASSERT_TRUE (load (0, file));

        const auto info = bank.getPadInfo (0);
        EXPECT_EQ (info.status, "out of memory");
        EXPECT_FALSE (info.loading);
        EXPECT_FALSE (info.hasSample);
        EXPECT_EQ (info.lengthSeconds, 0.0);
        EXPECT_EQ (bank.getPublishedSample (0), nullptr);
    }
}

TEST_F (PadBankLoading, AFailedLoadEmptiesAndSilencesAPadThatHeldASound)
{
    ASSERT_TRUE (give (2, constantAudio (2, 4800, 0.5f)));
    bank.queueHit (2, 0);
    juce::AudioBuffer<float> out (2, 64);
    bank.render (out, 64);
    ASSERT_TRUE (bank.padSounding[2].load());

    ASSERT_TRUE (load (2, folder.getFile ("gone.wav")));
    EXPECT_EQ (bank.getPadInfo (2).status, "missing");
    EXPECT_EQ (bank.getPadInfo (2).lengthSeconds, 0.0);
    EXPECT_EQ (bank.getPublishedSample (2), nullptr);

    bank.render (out, 64); // the voice fades out within this block
    // The 64-sample fade fills the block before, so this one must be silent. The buffer is not
    // cleared in between: render has to replace the fade still in it.
    bank.render (out, 64);
    EXPECT_FALSE (bank.padSounding[2].load());
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST_F (PadBankLoading, TheNewestRequestWinsOverASlowerEarlierLoad)
{
    if (! hasTwoCpus())
        GTEST_SKIP() << "needs a second pool thread while the first is held";

    const auto slow = writeWav ("slow.wav", constantAudio (2, 480, 0.25f));
    const auto fast = writeWav ("fast.wav", constantAudio (2, 480, 0.75f));

    watch.holdAt (PadLoadStage::decoding, slow.getFullPathName());
    // Not the fixture's load, which comes back only with the load finished and so could not while
    // the watch holds this job.
    bank.loadPad (0, slow.getFullPathName());
    ASSERT_TRUE (watch.waitUntilHeld());

    ASSERT_TRUE (load (0, fast));
    EXPECT_EQ (bank.getPadInfo (0).name, "fast");
    EXPECT_FALSE (bank.getPadInfo (0).loading);

    watch.release();
    // Counts both jobs. The superseded one must have run to its end before a commit count of 0
    // proves anything.
    ASSERT_TRUE (watch.waitForFinishedJobs (2));

    EXPECT_EQ (watch.count (PadLoadStage::committing, slow.getFullPathName()), 0);
    EXPECT_EQ (bank.getPadInfo (0).name, "fast");
    ASSERT_NE (bank.getPublishedSample (0), nullptr);
    EXPECT_TRUE (holdsSoundEverywhere (*bank.getPublishedSample (0), 0.75f, 0.0f));
}

TEST_F (PadBankLoading, AJobSupersededBeforeItStartsSkipsItsDecoding)
{
    if (! hasTwoCpus())
        GTEST_SKIP() << "needs a second pool thread while the first is held";

    const auto first = writeWav ("first.wav", constantAudio (2, 480, 0.25f));
    const auto second = writeWav ("second.wav", constantAudio (2, 480, 0.75f));

    // Held at its start, the first job meets the newer request before it has read anything, so
    // even the decoding is saved. A job held at decoding, as in the test above, can only drop its
    // commit.
    watch.holdAt (PadLoadStage::started, first.getFullPathName());
    bank.loadPad (5, first.getFullPathName());
    ASSERT_TRUE (watch.waitUntilHeld());
    ASSERT_TRUE (load (5, second));

    watch.release();
    ASSERT_TRUE (watch.waitForFinishedJobs (2));

    EXPECT_EQ (watch.count (PadLoadStage::decoding, first.getFullPathName()), 0);
    EXPECT_EQ (watch.count (PadLoadStage::decoding, second.getFullPathName()), 1);
    EXPECT_EQ (bank.getPadInfo (5).name, "second");
}

TEST_F (PadBankLoading, ClearingAPadDuringItsLoadThrowsTheResultAway)
{
    ASSERT_TRUE (give (1, constantAudio (2, 480, 0.5f)));
    const auto file = writeWav ("Snare.wav", constantAudio (2, 480, 0.25f));

    watch.holdAt (PadLoadStage::decoding, file.getFullPathName());
    bank.loadPad (1, file.getFullPathName());
    ASSERT_TRUE (watch.waitUntilHeld());

    // Halfway through a reload the info mixes both sounds: name and loading belong to the new
    // request, hasSample and the published sample to the old one.
    const auto reloading = bank.getPadInfo (1);
    EXPECT_TRUE (reloading.loading);
    EXPECT_TRUE (reloading.hasSample); // the old sound plays on meanwhile
    EXPECT_EQ (reloading.name, "Snare");
    EXPECT_NE (bank.getPublishedSample (1), nullptr);

    bank.clearPad (1);
    watch.release();
    // Two, because the audio handed over by give at the top went through a job as well.
    ASSERT_TRUE (watch.waitForFinishedJobs (2));

    const auto info = bank.getPadInfo (1);
    EXPECT_TRUE (info.name.isEmpty());
    EXPECT_TRUE (info.path.isEmpty());
    EXPECT_FALSE (info.loading);
    EXPECT_FALSE (info.hasSample);
    EXPECT_EQ (bank.getPublishedSample (1), nullptr);
    EXPECT_EQ (watch.count (PadLoadStage::committing, file.getFullPathName()), 0);
}

TEST_F (PadBankLoading, MarkingAPadMissingKeepsItsPathAndCancelsItsLoad)
{
    ASSERT_TRUE (give (4, constantAudio (2, 480, 0.5f)));
    bank.markUnplayable (4, "/gone/Clap 2.wav", PadStatus::missing);

    const auto info = bank.getPadInfo (4);
    EXPECT_EQ (info.status, "missing");
    EXPECT_EQ (info.path, "/gone/Clap 2.wav");
    EXPECT_EQ (info.name, "Clap 2");
    EXPECT_FALSE (info.hasSample);
    EXPECT_EQ (bank.getPublishedSample (4), nullptr);
}

TEST (PadBank, NamesAPadAfterItsFileWithoutTheExtension)
{
    // Only the last extension goes (Tom.01); a dot in a folder name does not start one (Kick), nor
    // does a leading dot (.hidden).
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        { "/home/a/Kick 01.wav", "Kick 01" },
        { "C:\\Samples\\Snare.WAV", "Snare" },
        { "/home/a/Tom.01.aif", "Tom.01" },
        { "/home/a.b/Kick", "Kick" },
        { "/home/a/.hidden", ".hidden" },
        { "Loop.flac", "Loop" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PadBank::displayNameFromPath (c.path), c.name) << c.path;

    PadBank bank;
    // Name and path come from the request itself, so they can be read at once, whether or not the
    // job has run or the file exists.
    bank.loadPad (6, "/home/a/Kick 01.wav");
    EXPECT_EQ (bank.getPadInfo (6).name, "Kick 01");
    EXPECT_EQ (bank.getPadInfo (6).path, "/home/a/Kick 01.wav");
}

TEST (PadBank, ClampsGainsAndIgnoresPadsOutsideTheBank)
{
    PadBank bank;
    bank.setPadGain (0, 5.0f);
    bank.setPadGain (1, -1.0f);
    bank.setPadGain (2, 0.5f);
    // Pads run from 0 to 7 and gains from 0 to 2. A gain set on pad 8 goes nowhere, and asking for
    // a pad outside the bank gives the default 1.
    bank.setPadGain (8, 0.0f);

    EXPECT_EQ (bank.getPadGain (0), 2.0f);
    EXPECT_EQ (bank.getPadGain (1), 0.0f);
    EXPECT_EQ (bank.getPadGain (2), 0.5f);
    EXPECT_EQ (bank.getPadGain (3), 1.0f);
    EXPECT_EQ (bank.getPadGain (9), 1.0f);

    bank.loadPad (8, "/x.wav");
    bank.loadPad (-1, "/x.wav");
    const auto outside = bank.getPadInfo (-1);
    EXPECT_TRUE (outside.path.isEmpty());
    EXPECT_FALSE (outside.loading);
    EXPECT_EQ (bank.getPublishedSample (8), nullptr);
}

TEST (PadBank, LoadsBeforeTheFirstPrepareAndRebuildsOnlyWhenTheRateMoves)
{
    PadBankFixture fixture;
    auto& bank = fixture.bank;
    const auto mono = makeAudio (1, 4410, [] (int k, int) { return (float) (k % 100) / 128.0f; });
    ASSERT_TRUE (fixture.give (0, mono, 44100.0));
    ASSERT_TRUE (fixture.give (1, constantAudio (1, 4410, 0.5f), 44100.0));

    EXPECT_TRUE (bank.getPadInfo (0).hasSample);
    EXPECT_NEAR (bank.getPadInfo (0).lengthSeconds, 0.1, 1.0e-12);
    EXPECT_EQ (bank.getPublishedSample (0), nullptr); // no engine rate to build for yet

    // The first prepare builds the samples from the kept sources before it returns. With equal
    // rates that is a plain copy, so length and values match the source exactly.
    bank.prepare (44100.0, 64);
    const auto* atFirstRate = bank.getPublishedSample (0);
    ASSERT_NE (atFirstRate, nullptr);
    ASSERT_EQ (atFirstRate->length, 4410);

    for (int k = 0; k < 4410; ++k)
    {
        ASSERT_EQ (atFirstRate->audio.getSample (0, k), mono.getSample (0, k));
        ASSERT_EQ (atFirstRate->audio.getSample (1, k), mono.getSample (0, k)); // mono plays on both sides
    }

    // A shift of 0.4 Hz counts as the same rate: the very same object must stay published, not an
    // equal copy.
    bank.prepare (44100.4, 64);
    EXPECT_EQ (bank.getPublishedSample (0), atFirstRate);

    // Now the sources are resampled: 4410 * 48000 / 44100 = 4800 frames, still 0.1 s.
    bank.prepare (48000.0, 64);
    const auto* rebuilt = bank.getPublishedSample (1);
    ASSERT_NE (bank.getPublishedSample (0), atFirstRate);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->length, 4800);
    EXPECT_EQ (bank.getPublishedSample (0)->length, 4800);

    // The ends are left out, as the resampler's filter reaches past the audio there and does not
    // keep the constant.
    for (int k = 8; k < 4790; ++k)
        ASSERT_NEAR (rebuilt->audio.getSample (1, k), 0.5f, 1.0e-4f) << k;
}

TEST (PadBank, PrepareSilencesEveryVoice)
{
    PadBankFixture fixture;
    auto& bank = fixture.bank;
    bank.prepare (48000.0, 64);
    ASSERT_TRUE (fixture.give (0, constantAudio (2, 4800, 0.5f)));

    bank.queueHit (0, 0);
    juce::AudioBuffer<float> out (2, 64);
    bank.render (out, 64);
    ASSERT_TRUE (bank.getVoice (0).active);

    bank.queueHit (0, 0); // queued before the prepare: dropped by it
    bank.prepare (48000.0, 64);
    EXPECT_FALSE (bank.getVoice (0).active);
    EXPECT_FALSE (bank.padSounding[0].load());

    bank.render (out, 64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

// Once the bank's destructor runs, no job may touch its members again: it waits for a running
// job however long that takes, instead of giving up after a time-out.
TEST (PadBank, DestructionWaitsForARunningLoad)
{
    // Locals are destroyed in reverse order, so on an early exit the bank goes before the watch
    // and the folder that its job uses.
    TemporaryFolder folder;
    PadLoadWatch watch;
    auto bank = std::make_unique<PadBank>();
    watch.attach (*bank);
    bank->prepare (48000.0, 64);

    const auto file = folder.getFile ("slow.wav");
    ASSERT_TRUE (WavFixtures::write (file, constantAudio (2, 48000, 0.5f), 48000.0));
    watch.holdAt (PadLoadStage::decoding, file.getFullPathName());
    bank->loadPad (0, file.getFullPathName());
    ASSERT_TRUE (watch.waitUntilHeld());

    int finishedWhenDestroyed = -1;
    // The reset blocks until the job ends, and this thread has to release that job, so destruction
    // needs a thread of its own. The count it stores is read only after the join.
    std::thread destroyer ([&] { bank.reset(); finishedWhenDestroyed = watch.getFinishedJobs(); });

    // Released only once the destructor is known to be waiting on the load, so that a destructor
    // that did not wait could not pass by the load finishing first.
    const bool destructorWaiting = watch.waitUntilHeldJobIsAskedToStop();
    const int finishedBeforeRelease = watch.getFinishedJobs();
    watch.release();
    destroyer.join();

    // Checked after the join, since leaving the test with a joinable std::thread would end the
    // process through std::terminate.
    EXPECT_TRUE (destructorWaiting) << "the destructor never asked the running load to stop";
    EXPECT_EQ (finishedBeforeRelease, 0);
    EXPECT_EQ (finishedWhenDestroyed, 1);
}
