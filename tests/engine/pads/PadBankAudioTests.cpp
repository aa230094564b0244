/*
 * Plays a PadBank from the caller's side and checks the sound sample by sample. Tests give pads
 * constant or ramp audio, queue hits or triggers and render blocks; a hit becomes a voice only
 * inside a render that has samples to fill, so voices and counters are read after one. Many levels
 * are fractions that float holds exactly, which lets checks demand equality and pin fades to the
 * sample. The last test moves rendering to a second thread while the test's own thread loads and
 * clears the same pad.
 */
#include "fixtures/PadBankFixture.h"
#include "fixtures/ThreadProgress.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    constexpr int retriggerFadeAt48k = 96; // 2 ms
}

// One bank serves a whole test. Tests that loop over cases call prepare again to drop the voices
// of the case before; trigger counts are not reset by it.
class PadVoices : public testing::Test, protected PadBankFixture
{
protected:
    void SetUp() override { bank.prepare (rate, block); }

    /** Renders one block and returns it. */
    juce::AudioBuffer<float> render (int numSamples = block, int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();
        bank.render (out, numSamples);
        return out;
    }

    /** Renders `numBlocks` blocks and returns the left channel as one line of samples. */
    std::vector<float> renderLeft (int numBlocks, int numSamples = block)
    {
        std::vector<float> left;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = render (numSamples);
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + numSamples);
        }

        return left;
    }

    // Returns void because ASSERT_TRUE needs that; a failure leaves only this helper, not the
    // test. The default length is one second, so no voice runs out within the few blocks rendered.
    void giveConstant (int pad, float value = 1.0f, int length = 48000)
    {
        ASSERT_TRUE (give (pad, constantAudio (2, length, value)));
    }

    int activeVoices() const
    {
        int count = 0;

        for (int v = 0; v < PadBank::numVoices; ++v)
            count += bank.getVoice (v).active ? 1 : 0;

        return count;
    }
};

TEST_F (PadVoices, AHitStartsAtItsOffsetClampedIntoTheBlock)
{
    // Values k/128 are exact in float, so every output sample can be compared exactly.
    const auto ramp = makeAudio (2, 100, [] (int k, int c) { return (float) (k + 1) / 128.0f * (c == 0 ? 1.0f : -1.0f); });
    ASSERT_TRUE (give (0, ramp));

    const struct
    {
        int offset, start;
    } cases[] = { { 10, 10 }, { -5, 0 }, { 1000, block - 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset);
        bank.prepare (rate, block);
        bank.queueHit (0, c.offset);

        for (int b = 0; b < 2; ++b)
        {
            const auto out = render();

            for (int k = 0; k < block; ++k)
            {
                // Index into the ramp. With start 10, block 1 and k = 45 it is 64 + 45 - 10 = 99,
                // the last ramp sample; k = 46 gives 100 and silence.
                const int position = b * block + k - c.start;
                const float expected = position >= 0 && position < 100 ? ramp.getSample (0, position) : 0.0f;
                ASSERT_EQ (out.getSample (0, k), expected) << "block " << b << " sample " << k;
                ASSERT_EQ (out.getSample (1, k), -expected) << "block " << b << " sample " << k;
            }
        }

        // Two blocks are 128 samples: starts 0 and 10 end the ramp at 100 and 110, so the pad has
        // stopped, while start 63 would end at 163 and still sounds.
        EXPECT_EQ (bank.padSounding[0].load(), c.start + 100 > 2 * block);
    }

    EXPECT_EQ (bank.triggerCounts[0].load(), 3);
}

TEST_F (PadVoices, FillsOneOrTwoChannelsAndLeavesTheRestAlone)
{
    ASSERT_TRUE (give (0, makeAudio (2, 4800, [] (int, int c) { return c == 0 ? 0.5f : 0.25f; })));
    ASSERT_TRUE (give (1, constantAudio (1, 4800, 0.75f))); // mono plays on both sides

    bank.queueHit (0, 0);
    const auto mono = render (block, 1);
    // A single output channel gets the left side alone; an average of both sides would give 0.375.
    EXPECT_EQ (mono.getSample (0, 10), 0.5f);

    bank.prepare (rate, block);
    bank.queueHit (0, 0);
    bank.queueHit (1, 0);
    juce::AudioBuffer<float> out (3, block);
    out.clear();
    // Filled after the clear, so a render that wiped or wrote the third channel would change the
    // 9.
    juce::FloatVectorOperations::fill (out.getWritePointer (2), 9.0f, block);
    bank.render (out, block);

    EXPECT_EQ (out.getSample (0, 10), 0.5f + 0.75f);
    EXPECT_EQ (out.getSample (1, 10), 0.25f + 0.75f);
    EXPECT_EQ (out.getSample (2, 10), 9.0f);
}

TEST_F (PadVoices, TwoHitsAtOnceLayerOrCutEachOtherWithTheRetriggerSwitch)
{
    giveConstant (0);

    for (const bool retrigger : { false, true })
    {
        SCOPED_TRACE (retrigger);
        bank.prepare (rate, block);
        bank.retriggerMode.store (retrigger);
        bank.queueHit (0, 10);
        bank.queueHit (0, 10);

        const auto left = renderLeft (3);

        for (int t = 0; t < (int) left.size(); ++t)
        {
            float expected = 0.0f;

            if (t >= 10)
            {
                const int faded = t - 10;
                // Both hits fall on sample 10, so the second cuts the first at full level: its
                // gain is 96/96 at t = 10, 48/96 at t = 58 and 0 from t = 106. The fade has to run
                // on across the block boundary at 64.
                const float first = ! retrigger                ? 1.0f
                                  : faded < retriggerFadeAt48k ? (float) (retriggerFadeAt48k - faded) / (float) retriggerFadeAt48k
                                                               : 0.0f;
                expected = first + 1.0f;
            }

            ASSERT_EQ (left[(size_t) t], expected) << t;
        }
    }
}

TEST_F (PadVoices, AFifthHitOnAPadFadesItsOldestVoiceOut)
{
    giveConstant (0);

    for (int i = 0; i < 5; ++i)
        bank.queueHit (0, i);

    const auto left = renderLeft (3);

    for (int t = 0; t < (int) left.size(); ++t)
    {
        // The fifth hit lands at t = 4 and starts the fade of the first voice. The sum is 1 + 2 at
        // t = 2, 1 + 4 at t = 4, 0.5 + 4 at t = 36 and 4 from t = 68.
        const int faded = t - 4;
        const float oldest = faded < 0 ? 1.0f : faded < 64 ? (float) (64 - faded) / 64.0f
                                                           : 0.0f;
        const float others = (float) juce::jlimit (0, 4, t);
        ASSERT_EQ (left[(size_t) t], oldest + others) << t;
    }

    EXPECT_FALSE (bank.getVoice (0).active);
    EXPECT_EQ (activeVoices(), 4);
}

TEST_F (PadVoices, WithAllVoicesBusyAFadingVoiceIsTakenBeforeAnOlderOne)
{
    for (int pad = 0; pad < PadBank::numPads; ++pad)
        giveConstant (pad, 0.125f);

    // Voices 0..26 (pads 1..6 four each, pad 7 three), then pad 0's five hits: its oldest voice
    // (index 27) fades, and the fifth takes the last free voice.
    for (int pad = 1; pad <= 7; ++pad)
        for (int i = 0; i < (pad == 7 ? 3 : 4); ++i)
            bank.queueHit (pad, 0);

    for (int i = 0; i < 5; ++i)
        bank.queueHit (0, 0);

    // This is only pad 7's fourth voice, so its own limit does not decide. No voice is free in the
    // whole bank, and the fading 27 goes although voice 0 is older.
    bank.queueHit (7, 1);
    render();

    EXPECT_EQ (activeVoices(), 32);
    EXPECT_EQ (bank.getVoice (27).pad, 7);
    // Sequence numbers count hits from 1, and 27 + 5 came before this one. The -1 below shows that
    // the new voice did not inherit the fade.
    EXPECT_EQ (bank.getVoice (27).sequence, 33);
    EXPECT_EQ (bank.getVoice (27).releaseStart, -1);
    EXPECT_EQ (bank.getVoice (0).pad, 1);
    EXPECT_EQ (bank.getVoice (0).sequence, 1);
}

TEST_F (PadVoices, WithFourVoicesOnEveryPadANewHitTakesItsPadsOldestVoice)
{
    for (int pad = 0; pad < PadBank::numPads; ++pad)
        giveConstant (pad, 0.125f);

    for (int pad = 0; pad < PadBank::numPads; ++pad)
        for (int i = 0; i < 4; ++i)
            bank.queueHit (pad, 0);

    render();
    ASSERT_EQ (activeVoices(), 32);

    bank.queueHit (3, 5);
    render();

    // Voices were handed out in order, so voice i had sequence i + 1. Voice 12 goes from 13 to 33,
    // while its neighbours 11 and 13 must keep 12 and 14.
    const auto& taken = bank.getVoice (12); // pad 3's first voice
    EXPECT_EQ (taken.pad, 3);
    EXPECT_EQ (taken.sequence, 33);
    EXPECT_EQ (taken.releaseStart, -1);
    EXPECT_EQ (bank.getVoice (11).sequence, 12);
    EXPECT_EQ (bank.getVoice (13).sequence, 14);
    EXPECT_EQ (activeVoices(), 32);
}

TEST_F (PadVoices, ANewOrClearedSampleFadesTheOldVoicesOutWithinOneBlock)
{
    constexpr int bigBlock = 128; // the fade is 64 samples even in longer blocks
    bank.prepare (rate, bigBlock);
    giveConstant (0, 1.0f);
    bank.queueHit (0, 0);
    render (bigBlock);

    giveConstant (0, 0.5f);
    bank.queueHit (0, 8);
    const auto handOver = render (bigBlock);

    for (int k = 0; k < bigBlock; ++k)
    {
        const float old = k < 64 ? (float) (64 - k) / 64.0f : 0.0f;
        // The old voice fades from the block's first sample, whatever the offset of the new hit: k
        // = 0 gives 1, k = 8 gives 56/64 + 0.5 = 1.375, and from k = 64 only 0.5 is left.
        ASSERT_EQ (handOver.getSample (0, k), old + (k >= 8 ? 0.5f : 0.0f)) << k;
    }

    EXPECT_EQ (activeVoices(), 1);
    EXPECT_EQ (render (bigBlock).getSample (0, 100), 0.5f);

    bank.clearPad (0);
    const auto cleared = render (bigBlock);

    for (int k = 0; k < bigBlock; ++k)
        ASSERT_EQ (cleared.getSample (0, k), k < 64 ? (float) (64 - k) / 64.0f * 0.5f : 0.0f) << k;

    EXPECT_EQ (activeVoices(), 0);
    EXPECT_FALSE (bank.padSounding[0].load());
}

TEST_F (PadVoices, PadLevelMovesLinearlyOver20msAndPadGainScales)
{
    giveConstant (0, 1.0f, 96000);
    bank.setPadGain (0, 0.5f);
    bank.queueHit (0, 0);
    EXPECT_EQ (render().getSample (0, 10), 0.5f);

    // The gain jumps even for the voice already playing, while the level glides: t = 0 expects
    // 959/960, which leaves no room for a gain still near 0.5.
    bank.setPadGain (0, 1.0f);
    bank.padsLevel.store (0.0f);
    const auto left = renderLeft (16); // 1024 samples; the ramp takes 960

    for (int t = 0; t < 960; ++t)
        ASSERT_NEAR (left[(size_t) t], 1.0f - (float) (t + 1) / 960.0f, 1.0e-5f) << t;

    // Starts at the last ramp step, since the level must land on exactly 0 there and not merely
    // close to it.
    for (int t = 959; t < (int) left.size(); ++t)
        ASSERT_EQ (left[(size_t) t], 0.0f) << t;

    // A block longer than the prepared size takes one level for all its samples.
    bank.padsLevel.store (1.0f);
    const auto longBlock = render (100);
    EXPECT_EQ (longBlock.getMagnitude (0, 0, 100), 0.0f);
    // The level moved on by 100 steps during the long block, although its samples all took the
    // starting level 0, so this sample is step 101.
    EXPECT_NEAR (render().getSample (0, 0), 101.0f / 960.0f, 1.0e-5f);
}

TEST_F (PadVoices, TriggersArriveAfterTheMidiHitsOfOffsetZeroAndOverflowIsDropped)
{
    giveConstant (1);
    giveConstant (2);

    bank.trigger (2);
    bank.trigger (-1);
    bank.trigger (8);
    bank.queueHit (1, 0);
    render();

    EXPECT_EQ (bank.getVoice (0).pad, 1);
    EXPECT_EQ (bank.getVoice (1).pad, 2);

    // One trigger more than is accepted between two renders. The counter tallies accepted hits and
    // not voices, so it can pass the four voices a pad holds.
    for (int i = 0; i < 128; ++i)
        bank.trigger (2);

    render();
    EXPECT_EQ (bank.triggerCounts[2].load(), 1 + 127);

    for (int i = 0; i < 300; ++i)
        bank.queueHit (1, i % block);

    render();
    EXPECT_EQ (bank.triggerCounts[1].load(), 1 + 256);
}

TEST_F (PadVoices, AnEmptyRenderTouchesNothingAndAnEmptyPadPlaysNothing)
{
    const auto ramp = makeAudio (2, 100, [] (int k, int) { return (float) (k + 1) / 128.0f; });
    ASSERT_TRUE (give (0, ramp));

    bank.queueHit (0, 5);
    bank.queueHit (4, 0); // pad 4 has no sample
    // A block of length 0 leaves the queue as it is: the next render plays the hit, still at
    // offset 5.
    render (0);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_EQ (bank.triggerCounts[0].load(), 0);

    const auto out = render();
    EXPECT_EQ (out.getSample (0, 4), 0.0f);
    EXPECT_EQ (out.getSample (0, 5), ramp.getSample (0, 0));
    EXPECT_EQ (bank.triggerCounts[0].load(), 1);
    EXPECT_EQ (bank.triggerCounts[4].load(), 0);
}

// Loads, replacements and clears on the message thread while another thread plays the pad:
// every hand-over must go through the slot without the player ever touching a freed sample. Each
// round waits for the player to run blocks after the load and after the clear, so that every
// hand-over is taken over (and the old sample retired and freed) while the player runs, however
// the machine schedules the two threads.
TEST_F (PadVoices, KeepsPlayingWhileThePadIsReplacedAndClearedFromAnotherThread)
{
    const auto first = writeWav ("first.wav", constantAudio (2, 4800, 0.5f));
    const auto second = writeWav ("second.wav", constantAudio (1, 2400, 0.25f));
    juce::AudioBuffer<float> out (2, block); // the player's alone, as is its count
    int64_t blocks = 0;

    RepeatingThread audio ([&] {
        bank.queueHit (0, (int) (blocks++ % block));
        bank.render (out, block);
    });

    // Two blocks: the one that may already be running when a hand-over lands, and one that
    // certainly began after it.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (load (0, round % 2 == 0 ? first : second));
        ASSERT_TRUE (audio.waitForSteps (2)) << "the player ran no block after the load";
        // By now the player has run blocks with the new sample, so the one it replaced can be
        // freed here.
        bank.releaseRetired();
        bank.trigger (0);

        if (round % 5 == 4)
        {
            bank.clearPad (0);
            ASSERT_TRUE (audio.waitForSteps (2)) << "the player ran no block after the clear";
        }

        bank.releaseRetired();
    }

    // The player must end before this thread calls render below, so that two threads do not render
    // the bank at once.
    audio.stop();
    // Two blocks for each of the 20 loads and for the clears in rounds 4, 9, 14 and 19: 48 in all.
    EXPECT_GE (audio.stepsDone(), 20 * 2 + 4 * 2);

    bank.clearPad (0);
    render();
    render();
    bank.releaseRetired();
    EXPECT_FALSE (bank.padSounding[0].load());
}
