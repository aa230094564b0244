/*
 * Checks the audio a slice is cut from: how it is read by index, copied from the current loop or
 * loaded from a file, searched for zero crossings and rendered as a faded slice or a seamless
 * loop. Small hand-made sources, mostly ramps whose values give away their index, let the expected
 * output be worked out sample by sample. The file tests write WAV files into a temporary folder,
 * damage some headers on purpose, and check the returned source together with the message. The
 * last test covers the choice between the three seams that the renderLoop tests examine one by
 * one.
 */
#include "engine/slicer/SliceSource.h"
#include "fixtures/AudioBuffers.h"
#include "fixtures/SlicerFixture.h"
#include "fixtures/TemporaryFolder.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace
{
    // Kept in float because the seam tests compare exactly: angles worked out in double could
    // round to different samples.
    constexpr float pi = 3.1415927f;
    constexpr double sourceRate = 48000.0; // any: what these tests call never reads it

    /** A stereo buffer whose left channel counts 1, 2, 3 ... and whose right channel is its
        negative times ten, so that every index and channel reads a different value. */
    juce::AudioBuffer<float> ramp (int length)
    {
        // Counting starts at 1, so a real sample is never 0 and can't be mistaken for the silence
        // past a file's end.
        return makeAudio (2, length, [] (int k, int c) { return (c == 0 ? 1.0f : -10.0f) * (float) (k + 1); });
    }

    /** A source of these left and right samples. */
    std::shared_ptr<SliceSource> sourceOf (const std::vector<float>& left, const std::vector<float>& right, bool wraps)
    {
        // The length comes from `left`, so `right` needs at least as many values.
        const auto audio = makeAudio (2, (int) left.size(), [&] (int k, int c) { return (c == 0 ? left : right)[(size_t) k]; });
        return sliceSourceOf (audio, sourceRate, wraps);
    }

    std::shared_ptr<SliceSource> rampSource (int length, bool wraps) { return sliceSourceOf (ramp (length), sourceRate, wraps); }

    std::shared_ptr<SliceSource> constantSource (int length, float value)
    {
        return sliceSourceOf (constantAudio (2, length, value), sourceRate);
    }

    // Gives each test its own folder for the files it writes and loads. The ramps go far beyond
    // 1.0, so the 32-bit default of wav has to bring such values back unclipped.
    class SliceSourceFiles : public ::testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running, so no test writes into a folder
        // that is missing.
        void SetUp() override { ASSERT_TRUE (folder.isDirectory()); }

        juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
        {
            auto file = folder.getChildFile (name);
            // EXPECT and not ASSERT, as GoogleTest's ASSERT macros return without a value and so
            // can't be used in a function that returns one.
            EXPECT_TRUE (WavFixtures::write (file, audio, rate, bits));
            return file;
        }

        // Must stay above `folder`: members are initialised in the order of their declaration, and
        // the reference is taken from this object.
        TemporaryFolder temporary;
        const juce::File& folder = temporary.getFolder();
    };
}

//==============================================================================
TEST (SliceSource, GetSampleWrapsOnTheCurrentLoopAndIsSilentPastAFilesEnds)
{
    const auto loop = rampSource (5, true);
    const auto file = rampSource (5, false);

    struct Case
    {
        int index;
        float loopLeft;
        float fileLeft;
    };
    // On the loop an index is taken modulo 5 and brought back above zero: -6 gives 4 and reads 5,
    // and 12 gives 2 and reads 3. For the smallest int the remainder is -3, so index 2 reads 3;
    // that row also catches code that negates the index, which would overflow.
    const Case cases[] = {
        { 0, 1.0f, 1.0f },
        { 4, 5.0f, 5.0f },
        { -1, 5.0f, 0.0f },
        { 5, 1.0f, 0.0f },
        { -6, 5.0f, 0.0f },
        { 12, 3.0f, 0.0f },
        { std::numeric_limits<int>::min(), (float) (5 + std::numeric_limits<int>::min() % 5 + 1), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (loop->getSample (0, c.index), c.loopLeft);
        EXPECT_EQ (loop->getSample (1, c.index), -10.0f * c.loopLeft);
        EXPECT_EQ (file->getSample (0, c.index), c.fileLeft);
        // The right channel is -10 times the left, so the sum of both is -9 times the left.
        EXPECT_EQ (file->sumAt (c.index), -9.0f * c.fileLeft);
    }

    // A wrapping source without samples has to answer before it takes a remainder, since dividing
    // by a length of 0 is undefined.
    SliceSource empty;
    empty.wraps = true;
    EXPECT_EQ (empty.getSample (0, 0), 0.0f);
    EXPECT_EQ (empty.getSample (1, -1), 0.0f);
}

TEST (SliceSource, CurrentLoopSourceCopiesTheLoopAndNoMoreThanItsBufferHolds)
{
    auto loop = ramp (8);
    const auto source = makeCurrentLoopSource (loop, 6, 44100.0);

    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->numSamples, 6);
    EXPECT_EQ (source->audio.getNumChannels(), 2);
    EXPECT_EQ (source->audio.getNumSamples(), 6);
    EXPECT_EQ (source->sampleRate, 44100.0);
    EXPECT_EQ (source->name, "Current loop");
    EXPECT_TRUE (source->path.isEmpty());
    EXPECT_TRUE (source->wraps);
    EXPECT_EQ (source->getSample (0, 5), 6.0f);
    EXPECT_EQ (source->getSample (1, 5), -60.0f);
    // Index 6 wraps to the first sample of the copy. The buffer's seventh sample, 7, lies beyond
    // the loop's length and must not show up.
    EXPECT_EQ (source->getSample (0, 6), 1.0f);

    // A length that ran ahead of the buffer is cut to the buffer.
    const auto tooLong = makeCurrentLoopSource (loop, 100, 44100.0);
    ASSERT_NE (tooLong, nullptr);
    EXPECT_EQ (tooLong->numSamples, 8);
    EXPECT_EQ (tooLong->getSample (0, 7), 8.0f);

    // No usable length or no audio yields no source at all rather than an empty one, so callers
    // have to check for null.
    EXPECT_EQ (makeCurrentLoopSource (loop, 0, 44100.0), nullptr);
    EXPECT_EQ (makeCurrentLoopSource (loop, -3, 44100.0), nullptr);
    EXPECT_EQ (makeCurrentLoopSource (juce::AudioBuffer<float>(), 10, 44100.0), nullptr);

    juce::AudioBuffer<float> mono (1, 3);
    mono.setSample (0, 2, 0.5f);
    // The single channel is copied to both sides, so code that reads channel 1 needs no special
    // case for mono.
    const auto fromMono = makeCurrentLoopSource (mono, 3, 48000.0);
    EXPECT_EQ (fromMono->getSample (1, 2), 0.5f);

    // A JUCE buffer remembers that it was cleared, and copying from it may take a shortcut. The
    // new source must hold real zeros all the same.
    loop.clear();
    const auto fromClear = makeCurrentLoopSource (loop, 8, 48000.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (fromClear->sumAt (i), 0.0f);
}

//==============================================================================
TEST_F (SliceSourceFiles, ReadsAFileAtItsOwnRateUnchangedAndLeavesTheMessageAlone)
{
    const auto file = wav ("Drums 1.wav", ramp (1000), 44100.0);
    // A full success writes nothing to the message, so a caller that reuses the string has to
    // clear it first.
    juce::String message ("untouched");

    const auto source = loadSliceSourceFromFile (file, 44100.0, message);

    ASSERT_NE (source, nullptr);
    EXPECT_EQ (message, "untouched");
    EXPECT_EQ (source->numSamples, 1000);
    EXPECT_EQ (source->sampleRate, 44100.0);
    EXPECT_EQ (source->name, "Drums 1.wav");
    EXPECT_EQ (source->path, file.getFullPathName());
    EXPECT_FALSE (source->wraps);
    EXPECT_EQ (source->getSample (0, 999), 1000.0f);
    EXPECT_EQ (source->getSample (1, 0), -10.0f);
    // A file does not wrap: the index after its last sample reads silence, not the first sample.
    EXPECT_EQ (source->getSample (0, 1000), 0.0f);

    // No target rate: the file keeps its own; a mono file fills both channels.
    juce::AudioBuffer<float> mono (1, 10);
    mono.setSample (0, 3, 0.25f);
    // A target rate of 0 means that nothing is converted.
    const auto monoSource = loadSliceSourceFromFile (wav ("mono.wav", mono, 22050.0), 0.0, message);
    ASSERT_NE (monoSource, nullptr);
    EXPECT_EQ (monoSource->sampleRate, 22050.0);
    EXPECT_EQ (monoSource->getSample (0, 3), 0.25f);
    EXPECT_EQ (monoSource->getSample (1, 3), 0.25f);
}

TEST_F (SliceSourceFiles, ConvertsToTheTargetRate)
{
    struct Case
    {
        double fileRate;
        double targetRate;
        int length;
        int expectedLength;
    };
    // The new length is the old one times target over file rate, rounded: 4410 * 48000 / 44100 is
    // 4800, and 1000 * 44100 / 48000 is 918.75, which becomes 919. In the last row the rates
    // differ by 0.4 Hz only, so all 777 samples stay as they are.
    const Case cases[] = {
        { 44100.0, 48000.0, 4410, 4800 },
        { 48000.0, 44100.0, 1000, juce::roundToInt (1000 * 44100.0 / 48000.0) },
        { 44100.0, 44100.4, 777, 777 }, // within half a hertz: copied
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileRate);
        juce::AudioBuffer<float> audio (2, c.length);
        for (int i = 0; i < c.length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, 0.5f);

        juce::String message;
        const auto source = loadSliceSourceFromFile (wav ("rate.wav", audio, c.fileRate), c.targetRate, message);

        ASSERT_NE (source, nullptr);
        EXPECT_TRUE (message.isEmpty());
        EXPECT_EQ (source->numSamples, c.expectedLength);
        EXPECT_EQ (source->audio.getNumSamples(), c.expectedLength);
        // The source reports the rate asked for, even in the row that was merely copied: 44100.4
        // and not the file's 44100.
        EXPECT_EQ (source->sampleRate, c.targetRate);
        // A constant level must survive the conversion. It is read in the middle because
        // interpolation near the ends can mix in the silence outside the file.
        EXPECT_NEAR (source->getSample (1, c.expectedLength / 2), 0.5f, 1.0e-4f);
    }
}

TEST_F (SliceSourceFiles, LoadsOnlyTheFirstFiveMinutes)
{
    // Six minutes at the lowest rate a file may have keeps the fixture small.
    juce::AudioBuffer<float> audio (1, 360000);
    audio.clear();
    // Five minutes at 1000 Hz are 300000 samples, so index 299999 is the last one kept and 300000
    // the first one dropped. Their different values would show a cut that is off by one.
    audio.setSample (0, 299999, 0.75f);
    audio.setSample (0, 300000, 1.0f);
    juce::String message;

    const auto source = loadSliceSourceFromFile (wav ("long.wav", audio, 1000.0, 16), 1000.0, message);

    ASSERT_NE (source, nullptr);
    EXPECT_EQ (message, "Only the first 5 minutes were loaded.");
    EXPECT_EQ (source->numSamples, 300000);
    EXPECT_NEAR (source->getSample (0, 299999), 0.75f, 1.0e-4f);

    // Cleared by hand, because a load that succeeds in full would leave the notice from the first
    // file standing.
    message.clear();
    // Exactly five minutes: the limit itself still counts as complete and brings no notice.
    audio.setSize (1, 300000, true);
    EXPECT_NE (loadSliceSourceFromFile (wav ("five.wav", audio, 1000.0, 16), 1000.0, message), nullptr);
    EXPECT_TRUE (message.isEmpty());
}

TEST_F (SliceSourceFiles, RefusesWhatItCannotRead)
{
    const auto garbage = folder.getChildFile ("noise.wav");
    garbage.replaceWithText ("this is not audio at all");

    // One sample at 96 kHz converts to no sample at all at 44.1 kHz.
    const auto single = wav ("single.wav", ramp (1), 96000.0);

    // A header that claims a rate of four billion hertz.
    const auto badRate = wav ("rate.wav", ramp (100), 44100.0);
    // In a WAV file's fmt chunk the sample rate is the 32-bit field 4 bytes in, after the format
    // tag and the channel count.
    ASSERT_TRUE (WavFixtures::patchChunkField (badRate, "fmt ", 4, 4000000000u));

    const auto fifo = folder.getChildFile ("pipe.wav");
    // Opening a pipe for reading normally blocks until someone opens it for writing, and here no
    // one does. The loader has to turn it down without opening it that way, or this test would
    // hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::File unreadable[] = { garbage, single, badRate, fifo, folder, folder.getChildFile ("missing.wav") };

    for (const auto& file : unreadable)
    {
        SCOPED_TRACE (file.getFileName());
        // The old text must be replaced here, unlike on success, so a refusal is never silent.
        juce::String message ("before");
        EXPECT_EQ (loadSliceSourceFromFile (file, 44100.0, message), nullptr);
        EXPECT_EQ (message, "Can't read this file.");
    }
}

TEST_F (SliceSourceFiles, AHeaderThatOverstatesItsLengthSizesNothingFromIt)
{
    const auto file = wav ("short.wav", ramp (50), 44100.0);
    // The four bytes before the chunk's data hold its size. At 8 bytes for each stereo frame the
    // new value claims 536870910 frames, more than three hours at 44100 Hz, where the file has 50.
    ASSERT_TRUE (WavFixtures::patchChunkField (file, "data", -4, 0xFFFFFFF0u));
    juce::String message;

    const auto source = loadSliceSourceFromFile (file, 44100.0, message);

    // What the file's bytes could hold at most: the samples plus its header read as audio.
    ASSERT_NE (source, nullptr);
    // The real samples must all be there, but the count may not go beyond the file's own size in
    // stereo frames of two 32-bit values. The empty message below also shows that the claimed
    // length did not set off the five-minute notice.
    EXPECT_GE (source->numSamples, 50);
    EXPECT_LE (source->numSamples, file.getSize() / 8);
    EXPECT_EQ (source->getSample (0, 49), 50.0f);
    EXPECT_TRUE (message.isEmpty());
}

//==============================================================================
TEST (SliceSource, FindZeroCrossingTakesTheNearestAndTheLaterOnATie)
{
    // Sums: +1 +1 -1 -1 -1 +1 +1 +1 ; sign changes at p = 2 and p = 5.
    const auto source = sourceOf ({ 1, 1, -1, -1, -1, 1, 1, 1 }, { 0, 0, 0, 0, 0, 0, 0, 0 }, false);

    struct Case
    {
        int position;
        int maxDistance;
        int expected;
    };
    // A crossing at p lies between the samples p - 1 and p, so p is the first sample with the new
    // sign, and 0 can't be one because nothing comes before it. The result is either a crossing at
    // most maxDistance away or the position itself. No row is a tie, as 2 and 5 have no whole
    // number halfway between them.
    const Case cases[] = {
        { 2, 0, 2 }, // on a crossing
        { 3, 1, 2 }, // nearest, below
        { 4, 1, 5 }, // nearest, above
        { 3, 2, 2 }, // 2 at distance 1 beats 5 at distance 2
        { 6, 0, 6 }, // none within reach: unchanged
        { 7, 1, 7 },
        { 7, 2, 5 },
        { 3, -1, 3 }, // no search at all
        { 0, 1, 0 },  // p = 0 never counts, p = 1 does not cross
        { 0, 2, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " / " + juce::String (c.maxDistance));
        EXPECT_EQ (source->findZeroCrossing (c.position, c.maxDistance), c.expected);
    }

    // Sums +1 -1 -1 +1: from 2, the crossings at 1 and 3 lie equally near; the later one wins.
    const auto evenTie = sourceOf ({ 1, -1, -1, 1 }, { 0, 0, 0, 0 }, false);
    EXPECT_EQ (evenTie->findZeroCrossing (2, 1), 3);
}

TEST (SliceSource, FindZeroCrossingUsesTheSumOfBothChannels)
{
    // Each channel alone never changes sign, their sum is zero from index 2 on.
    const auto source = sourceOf ({ 1, 1, 1, 1 }, { 1, 1, -1, -1 }, false);
    // The sums are 2, 2, 0, 0. Going from a positive sum to zero counts as a crossing, so 2 is
    // found although neither channel alone crosses there.
    EXPECT_EQ (source->findZeroCrossing (1, 5), 2);

    const auto silence = constantSource (10, 0.0f);
    // In silence each position from 1 to 9 counts as a crossing, so 4 stays put. Position 0 has no
    // sample before it and moves up to 1, and 10 lies past the last sample and moves down to 9.
    EXPECT_EQ (silence->findZeroCrossing (4, 3), 4);
    EXPECT_EQ (silence->findZeroCrossing (0, 3), 1);
    EXPECT_EQ (silence->findZeroCrossing (10, 3), 9);

    // A huge reach on a short source gives up once both directions left the audio.
    const auto rising = constantSource (10, 1.0f);
    // The search has to end at the edges of the audio and not at the full reach: counting on to
    // the largest int would take billions of steps, and 5 plus such a distance would overflow.
    EXPECT_EQ (rising->findZeroCrossing (5, std::numeric_limits<int>::max()), 5);
}

//==============================================================================
TEST (SliceSource, RenderSliceFadesLinearlyToExactZeroes)
{
    const auto source = constantSource (20, 1.0f);
    juce::AudioBuffer<float> out;

    source->renderSlice (2, 10, 4, 3, out);

    // The fade-in is k / 4 over the first four samples, the fade-out (9 - k) / 3 over the last
    // three. So the slice begins and ends on an exact 0 and can't click at either end.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f };
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 10);

    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (out.getSample (c, k), expected[k]) << k;

    // Fades longer than half the slice shrink to half; none copies the selection unchanged;
    // past the end of a file the slice reads silence.
    source->renderSlice (0, 6, 100, -1, out);
    // The fade-in of 100 is cut to 3, half of the 6 samples, which gives k / 3. A fade-out of -1
    // counts as none, so the last sample stays at 1.
    const float half[] = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f, 1.0f };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (out.getSample (0, k), half[k]) << k;

    const auto rampy = rampSource (10, false);
    // The slice covers the indices 7 to 11 of a ten-sample file: three samples are left, and the
    // other two are silent. The length asked for is kept.
    rampy->renderSlice (7, 5, 0, 0, out);
    const float copied[] = { 8.0f, 9.0f, 10.0f, 0.0f, 0.0f };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (out.getSample (0, k), copied[k]);
        EXPECT_EQ (out.getSample (1, k), -10.0f * copied[k]);
    }
}

TEST (SliceSource, RenderLoopCopiesTheSelectionWhenItIsTooShortForASeam)
{
    const auto source = rampSource (100, false);
    juce::AudioBuffer<float> out;

    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE (mode);
        // A seam needs more than twice its own length. With 20 samples and a seam of 10 all three
        // modes return the plain selection, while 21 samples are just enough for each of them to
        // change something.
        source->renderLoop (10, 20, mode, 10, out); // 2 x 10 >= 20

        for (int k = 0; k < 20; ++k)
            EXPECT_EQ (out.getSample (0, k), (float) (11 + k));

        source->renderLoop (10, 21, mode, 10, out); // one sample more: treated
        bool changed = false;

        for (int k = 0; k < 21; ++k)
            changed = changed || out.getSample (0, k) != (float) (11 + k);

        EXPECT_TRUE (changed);
    }
}

TEST (SliceSource, RenderLoopBlendsTheAudioAfterEndIntoTheStart)
{
    // The selection ends at the source's end: a file fades in from silence, the loop wraps.
    const int n = 40, start = 20, length = 20, seam = 8;
    const auto file = rampSource (n, false);
    const auto loop = rampSource (n, true);
    juce::AudioBuffer<float> fromFile, fromLoop;

    // Mode 0 changes the first samples of the loop, and the end stays as it is.
    file->renderLoop (start, length, 0, seam, fromFile);
    loop->renderLoop (start, length, 0, seam, fromLoop);

    for (int k = 0; k < length; ++k)
    {
        SCOPED_TRACE (k);
        const float plain = (float) (start + k + 1);
        // The angle starts at 0, so the first sample is all `after` and the plain selection takes
        // over from there. The squares of cosine and sine add up to 1, which keeps the power even:
        // halfway, at k = 4, both weights are about 0.707, and 5 and 25 blend to about 21.2.
        const float a = (float) k / (float) seam * (pi / 2.0f);
        const float after = (float) (k + 1); // the loop's start follows its end

        if (k < seam)
        {
            // Silence follows the end of a file, yet the zero term is written out so that the sum
            // has the same shape as the one for the loop.
            EXPECT_EQ (fromFile.getSample (0, k), 0.0f * std::cos (a) + plain * std::sin (a));
            EXPECT_EQ (fromLoop.getSample (0, k), after * std::cos (a) + plain * std::sin (a));
            EXPECT_EQ (fromLoop.getSample (1, k), -10.0f * after * std::cos (a) + -10.0f * plain * std::sin (a));
        }
        else
        {
            EXPECT_EQ (fromFile.getSample (0, k), plain);
            EXPECT_EQ (fromLoop.getSample (0, k), plain);
        }
    }

    // The joint is what counts: the selection ends on 40, the last sample of the source. When it
    // repeats, it goes on with what follows there, silence for the file and 1 for the loop.
    EXPECT_EQ (fromFile.getSample (0, 0), 0.0f);
    EXPECT_EQ (fromLoop.getSample (0, 0), 1.0f);
}

TEST (SliceSource, RenderLoopBlendsItsEndIntoTheAudioBeforeStart)
{
    // Starting at the loop's first sample, the audio before START wraps to the loop's end.
    const int n = 30, length = 20, seam = 5;
    const auto loop = rampSource (n, true);
    juce::AudioBuffer<float> out;

    // Mode 1 leaves the start alone and changes only the last `seam` samples, here k = 15 to 19.
    loop->renderLoop (0, length, 1, seam, out);

    for (int k = 0; k < length; ++k)
    {
        SCOPED_TRACE (k);
        const float plain = (float) (k + 1);

        if (k < length - seam)
        {
            EXPECT_EQ (out.getSample (0, k), plain);
            continue;
        }

        // Counts from 1 to `seam`, not from 0, so the last sample reaches the full angle and is
        // practically all `before`. The jump back to the first sample then follows the audio that
        // really precedes it.
        const int d = k - (length - seam) + 1;
        const float a = (float) d / (float) seam * (pi / 2.0f);
        // The sample one selection length earlier, wrapped into the source: k = 15 lands on index
        // 25 and reads 26, and k = 19 lands on index 29 and reads 30.
        const float before = (float) ((k - length + n) % n + 1);
        EXPECT_EQ (out.getSample (0, k), before * std::sin (a) + plain * std::cos (a));
    }

    // The last sample is (almost exactly) the one just before START: the source's last.
    EXPECT_NEAR (out.getSample (0, length - 1), 30.0f, 1.0e-5f);
}

TEST (SliceSource, RenderLoopBendsItsEndTowardItsFirstSample)
{
    const auto source = sourceOf ({ 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0 },
                                  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0 }, false);
    juce::AudioBuffer<float> out;

    source->renderLoop (1, 10, 2, 4, out); // 0.1 .. 1.0, first 0.1, last 1.0, second last 0.9

    // Mode 2 uses no audio from outside the selection. It leaves the first 10 - 4 = 6 samples
    // alone and bends the rest.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (out.getSample (0, k), source->getSample (0, 1 + k));

    // Going on in a straight line from 0.9 and 1.0, the next sample would be 1.1. The loop starts
    // again at 0.1 instead, so the end has to come down by 1.0.
    const float correction = 0.1f - (2.0f * 1.0f - 0.9f);
    for (int d = 1; d <= 4; ++d)
    {
        // The weight rises smoothly, about 0.146, 0.5, 0.854 and 1, so the bend sets in without a
        // corner and the last sample takes the whole correction.
        const float w = 0.5f - 0.5f * std::cos ((float) d * pi / 4.0f);
        EXPECT_EQ (out.getSample (0, 5 + d), source->getSample (0, 6 + d) + w * correction) << d;
    }

    // The end lands one step of its own slope below the first sample: 0.1 - 0.1 is 0, and the
    // repeat goes on to 0.1. Each channel is corrected by itself: the right one ends flat at 0.5,
    // so it comes down to its first sample, 0.
    EXPECT_NEAR (out.getSample (0, 9), 0.1f - (1.0f - 0.9f), 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 9), 0.0f - (0.5f - 0.5f), 1.0e-6f);
}

TEST (SliceSource, SeamModeFollowsTheAudioAroundTheSelection)
{
    struct Case
    {
        int start, end, numSamples;
        bool wraps;
        SliceSource::SeamMode mode;
    };
    // With a seam of 441 a selection of 882 samples is too short to blend and gets bent; 883 is
    // enough. Audio after the end is the first choice, audio before the start the second, and each
    // needs a full seam: an end at 9559 leaves 441 samples and passes, 9560 leaves 440 and falls
    // back to the 1000 before the start. With 200 before and 100 after, only bending remains. A
    // wrapping source has audio after its end even when the whole loop is selected.
    const Case cases[] = {
        { 0, 882, 10000, false, SliceSource::bendEnd },
        { 0, 882, 10000, true, SliceSource::bendEnd },
        { 0, 883, 10000, true, SliceSource::blendAfterEnd },
        { 0, 10000, 10000, true, SliceSource::blendAfterEnd },
        { 1000, 9900, 10000, false, SliceSource::blendBeforeStart },
        { 200, 9900, 10000, false, SliceSource::bendEnd },
        { 1000, 9000, 10000, false, SliceSource::blendAfterEnd },
        { 1000, 9559, 10000, false, SliceSource::blendAfterEnd },
        { 1000, 9560, 10000, false, SliceSource::blendBeforeStart },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SliceSource::seamModeFor (c.start, c.end, c.numSamples, 441, c.wraps), c.mode)
            << c.start << ".." << c.end << (c.wraps ? " wrapping" : "");
}
