/*
 * Feeds a known signal through the loop engine and compares output, loop buffer and status with
 * values worked out sample by sample. The feeder's running count also indexes that signal, so live
 * input after a saved start is engineTestSignal (channel, start + k). A take is recorded, closes
 * at a chunk boundary or the length limit, records a short tail that is blended into its start,
 * and then plays. Loops without that blend are crossfaded at their end during playback instead.
 * The fixture's 50-sample chunks and 64-sample fade keep the expected positions easy to work out.
 */
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Crossfade angles run from 0 towards this quarter turn. Sine and cosine weights keep their
    // squares summing to 1, so halfway through both sides weigh about 0.707.
    constexpr float halfPi = 3.1415927f / 2.0f;

    class LoopEngineAudio : public LowRateEngineTest
    {
    protected:
        /** What the unblended loop sounds like at a position: its end fades into its start. */
        float seamed (int channel, int position, int length) const
        {
            const int fade = engine.status().fadeLength;
            const int i = position % length;
            const float sample = engineTestSignal (channel, i);

            if (i < length - fade)
                return sample;

            // For a length of 1000 and a fade of 64, positions 936 to 999 mix with 0 to 63.
            // Position 936 is still purely the end of the loop, 968 is an equal mix, and 999 is
            // almost purely the start.
            const int j = i + fade - length;
            const float angle = (float) j / (float) fade * halfPi;
            return std::sin (angle) * engineTestSignal (channel, j) + std::cos (angle) * sample;
        }
    };

    struct CloseCase
    {
        double rate;
        int blockSize;
        int pressAfter;     // samples recorded before REC/PLAY
        int expectedLength; // where the take closes
    };
}

TEST_F (LoopEngineAudio, ProcessBeforePrepareOrWithoutSamplesLeavesTheAudioAndStampsTheBlock)
{
    LoopEngine unprepared;
    FakeEngineClock unpreparedTime;
    unpreparedTime.attachTo (unprepared);
    const LoopEngineTestProbe unpreparedProbe (unprepared);
    // A distinctive time, so the stamp checked below can't be a default value.
    unpreparedTime.milliseconds = 777;

    auto io = makeEngineBuffer (2, 64, engineTestSignal);
    unprepared.process (io, nullptr);
    // A block without samples must still be counted and stamped, which is why the count below is
    // 2.
    juce::AudioBuffer<float> empty (2, 0);
    unprepared.process (empty, nullptr);

    EXPECT_EQ (io.getSample (1, 63), engineTestSignal (1, 63));
    EXPECT_EQ (unpreparedProbe.blockCount(), 2);
    EXPECT_EQ (unpreparedProbe.lastBlockTime(), 777u);
}

TEST_F (LoopEngineAudio, IdleMonitorsTheInputAtItsLevelPlusThePads)
{
    // Set before prepare() so that the gain is 0.5 from the first sample. Changed afterwards, it
    // would ramp over 10 ms, 40 samples at this rate, and the exact comparisons would fail.
    engine.setInputLevel (0.5f);
    prepare (4000.0, 50);

    // A mono pad mix feeds both channels; one that is shorter than the block is left out.
    auto pads = makeEngineBuffer (1, 100, [] (int, int k) { return (float) k / 1024.0f; });
    // One host block of 100 is worked through as two chunks of 50, so the second chunk has to read
    // the pads from sample 50 on.
    auto out = feeder.feed (100, 2, 100, &pads);
    // One sample too short for the block. The full-scale first sample makes any mixing visible at
    // once, and clear() is needed because a new JUCE buffer isn't zeroed.
    juce::AudioBuffer<float> shortPads (1, 99);
    shortPads.clear();
    shortPads.setSample (0, 0, 1.0f);
    auto outWithout = feeder.feed (100, 2, 100, &shortPads);

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 100; ++k)
        {
            ASSERT_EQ (out.getSample (c, k), engineTestSignal (c, k) * 0.5f + (float) k / 1024.0f);
            ASSERT_EQ (outWithout.getSample (c, k), engineTestSignal (c, 100 + k) * 0.5f);
        }
}

TEST_F (LoopEngineAudio, RecordsTheTakeInHostBlocksLargerThanTheChunk)
{
    engine.startRecording();
    feeder.feed (130, 2, 130); // three chunks of at most 50

    EXPECT_EQ (engine.status().state, LoopEngine::recording);
    // While a take is being recorded, the loop length grows with the record position.
    EXPECT_EQ (engine.status().loopLength, 130);
    EXPECT_EQ (engine.status().recordPosition, 130);

    for (int k = 0; k < 130; ++k)
        ASSERT_EQ (engine.getLoopBuffer().getSample (1, k), engineTestSignal (1, k));
}

TEST (LoopEngineTake, RecPlayClosesTheTakeAtTheFirstChunkBoundaryPastTheShortestTake)
{
    // The shortest take is 50 ms: 200 samples at 4000 Hz and 2205 at 44100 Hz. In blocks of 64 the
    // boundaries are 64, 128, 192 and 256, so the take closes at 256; in blocks of 512 they
    // include 2048 and 2560, so it closes at 2560.
    const CloseCase cases[] = {
        { 4000.0, 50, 100, 200 },    // boundary exactly at the shortest take
        { 4000.0, 64, 64, 256 },     // 192 is still too short
        { 4000.0, 50, 350, 350 },    // long enough: closes where REC/PLAY found it
        { 44100.0, 512, 1024, 2560 } // pressed after ~1,000 samples, closes past 2,205
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.pressAfter);
        EngineRig rig (expected.rate, expected.blockSize);
        auto& engine = rig.engine;
        auto& feeder = rig.feeder;
        auto& probe = rig.probe;

        engine.startRecording();
        feeder.feed (expected.pressAfter);
        engine.play();

        // The bound ends the loop if the take doesn't close, and the state check below then
        // reports it.
        while (engine.status().state == LoopEngine::recording && feeder.fed < 10 * expected.expectedLength)
            feeder.feed (expected.blockSize);

        EXPECT_EQ (engine.status().state, LoopEngine::playing);
        EXPECT_EQ (engine.status().loopLength, expected.expectedLength);
        EXPECT_FALSE (probe.isFinishRequested());
        EXPECT_TRUE (probe.isStartBlended());
        // Recording runs on past the close to capture the tail for the blend, so the record
        // position ends one fade beyond the loop length.
        EXPECT_EQ (engine.status().recordPosition, expected.expectedLength + engine.status().fadeLength);
    }
}

TEST_F (LoopEngineAudio, ClosingATakeBlendsItsTailIntoItsStartAndPlaysOnInTheSameChunk)
{
    const int changes = engine.status().changeCount;
    engine.startRecording();
    feeder.feed (150);
    engine.play();

    // The take closes at 200; its 64-sample tail ends 14 samples into the chunk at 250, and the
    // other 36 samples of that chunk already play the loop from its start.
    feeder.feed (100);
    // 250 samples have gone in. The length is already fixed at 200, but the state stays at
    // recording until all 64 tail samples are there.
    EXPECT_EQ (engine.status().state, LoopEngine::recording);
    EXPECT_EQ (engine.status().loopLength, 200);
    auto out = feeder.feed (50);

    ASSERT_EQ (engine.status().state, LoopEngine::playing);
    EXPECT_EQ (engine.status().loopLength, 200);
    EXPECT_EQ (engine.status().recordPosition, 264);
    EXPECT_EQ (engine.status().playPosition, 36);
    EXPECT_EQ (engine.status().changeCount, changes + 2);
    EXPECT_TRUE (probe.isStartBlended());

    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 64; ++k)
        {
            // The tail starts at full weight and gives way to the recorded start: k = 0 is all
            // tail, k = 32 an equal mix.
            const float angle = (float) k / 64.0f * halfPi;
            const float blended = std::cos (angle) * engineTestSignal (c, 200 + k) + std::sin (angle) * engineTestSignal (c, k);
            ASSERT_FLOAT_EQ (engine.getLoopBuffer().getSample (c, k), blended) << k;
            // The tail itself stays in the buffer behind the loop's end, unblended.
            ASSERT_EQ (engine.getLoopBuffer().getSample (c, 200 + k), engineTestSignal (c, 200 + k));
        }

        for (int k = 64; k < 200; ++k)
            ASSERT_EQ (engine.getLoopBuffer().getSample (c, k), engineTestSignal (c, k));

        // The wrap continues the recorded signal: position 0 holds the first tail sample.
        EXPECT_EQ (engine.getLoopBuffer().getSample (c, 0), engineTestSignal (c, 200));

        // These 14 samples finish the tail, so just the monitored input sounds; loop playback
        // joins in from sample 14.
        for (int k = 0; k < 14; ++k)
            ASSERT_EQ (out.getSample (c, k), engineTestSignal (c, 250 + k));

        for (int k = 14; k < 50; ++k)
            ASSERT_EQ (out.getSample (c, k), engine.getLoopBuffer().getSample (c, k - 14) + engineTestSignal (c, 250 + k));
    }

    // A blended loop plays plainly, seam included.
    out = feeder.feed (200);
    // Playback stood at 36, so k = 164 is the first sample after the wrap.
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ (out.getSample (0, k), engine.getLoopBuffer().getSample (0, (36 + k) % 200) + engineTestSignal (0, 300 + k));
}

TEST (LoopEngineTake, ATakeClosesByItselfAtTheLengthLimitWithNoInputDropped)
{
    struct LimitCase
    {
        double rate;
        int blockSize;
        double maxSeconds;
        int limit;
    };
    // Each limit is rate times seconds, and none is a multiple of its block size: 4000 is 51
    // blocks of 77 plus 73 samples. The take must therefore close in the middle of a block.
    const LimitCase cases[] = {
        { 4000.0, 77, 60.0, 240000 },
        { 44100.0, 512, 60.0, 2646000 },
        { 4000.0, 77, 1.0, 4000 }, // a limit below the capacity
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.limit);
        EngineRig rig (expected.rate, expected.blockSize);
        auto& engine = rig.engine;
        auto& feeder = rig.feeder;
        engine.setMaxLoopSeconds (expected.maxSeconds);
        const int fade = engine.status().fadeLength;

        engine.startRecording();

        // The extra four fades leave room for the tail and the rest of the last block.
        while (engine.status().state == LoopEngine::recording && feeder.fed < expected.limit + 4 * fade)
            feeder.feed (expected.blockSize);

        ASSERT_EQ (engine.status().state, LoopEngine::playing);
        EXPECT_EQ (engine.status().loopLength, expected.limit);
        EXPECT_EQ (engine.status().recordPosition, expected.limit + fade);
        // What was fed after the tail has been played. In the last case the tail ends at 4064 and
        // the 53rd block at 4081, which leaves the position at 17.
        EXPECT_EQ (engine.status().playPosition, (feeder.fed - expected.limit - fade) % expected.limit);

        for (int c = 0; c < 2; ++c)
            for (int k = fade; k < expected.limit + fade; ++k)
                ASSERT_EQ (engine.getLoopBuffer().getSample (c, k), engineTestSignal (c, k)) << k;
    }
}

TEST_F (LoopEngineAudio, AnUnblendedLoopFadesItsEndIntoItsStart)
{
    playLoop (1000, false);
    // Two full passes, so the seam is crossed twice and playback ends at position 0 again.
    auto out = feeder.feed (2000);

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2000; ++k)
            ASSERT_FLOAT_EQ (out.getSample (c, k), seamed (c, k, 1000) + engineTestSignal (c, k)) << k;

    EXPECT_EQ (engine.status().playPosition, 0);
}

TEST_F (LoopEngineAudio, ShortOrBlendedLoopsPlayPlainly)
{
    // With a fade of 64, a loop of 128 is exactly two fades long and plays without a crossfade
    // although it isn't blended. A loop of 1000 would crossfade, so there it is the blended flag
    // that keeps playback plain.
    for (const auto& [length, blended] : { std::pair { 128, false }, std::pair { 129, true }, std::pair { 1000, true } })
    {
        SCOPED_TRACE (length);
        playLoop (length, blended);
        // The feeder counts on across the cases, so the live signal's offset has to be read anew
        // each time.
        const int start = feeder.fed;
        auto out = feeder.feed (300);

        for (int k = 0; k < 300; ++k)
            ASSERT_EQ (out.getSample (1, k), engineTestSignal (1, k % length) + engineTestSignal (1, start + k)) << k;
    }
}

TEST_F (LoopEngineAudio, ATakeStoppedBeforeItClosedPlaysWithTheEndCrossfade)
{
    // With Echo Stop off, stop() leads to idle instead of a reverb tail.
    engine.setEchoStopActive (false);
    engine.startRecording();
    feeder.feed (1000);
    engine.stop();
    feeder.feed (50);

    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    EXPECT_EQ (engine.status().loopLength, 1000);
    // No tail was recorded after the stop, so there is nothing to blend and playback has to
    // crossfade the end itself.
    EXPECT_FALSE (probe.isStartBlended());

    engine.play();
    const int start = feeder.fed;
    auto out = feeder.feed (1000);

    for (int k = 0; k < 1000; ++k)
        ASSERT_FLOAT_EQ (out.getSample (0, k), seamed (0, k, 1000) + engineTestSignal (0, start + k)) << k;
}

TEST_F (LoopEngineAudio, OverdubAddsTheInputOutsideTheSeamZonesAndPlaysAtTheLoopLevel)
{
    for (const bool blended : { false, true })
    {
        SCOPED_TRACE (blended);
        // Set before prepare() so that playback starts at 0.5 without a ramp.
        engine.setLoopLevel (0.5f);
        prepare (4000.0, 50);
        playLoop (1000, blended);
        engine.startOverdub();
        const int start = feeder.fed;
        auto out = feeder.feed (1000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
            {
                const float loop = engineTestSignal (c, i);
                const float live = engineTestSignal (c, start + i);
                // Input isn't written into the last 64 positions, nor into the first 64 of a
                // blended loop. Position 935 therefore takes the input, while 936 keeps the old
                // loop.
                const bool inSeam = i >= 1000 - 64 || (blended && i < 64);

                if (inSeam)
                {
                    // The end fades into the start as it was overdubbed earlier in this cycle.
                    const float angle = (float) (i - 936) / 64.0f * halfPi;
                    const float heard = blended ? loop
                                                : std::sin (angle) * engine.getLoopBuffer().getSample (c, i - 936) + std::cos (angle) * loop;
                    ASSERT_EQ (engine.getLoopBuffer().getSample (c, i), loop) << i;
                    // The live input is heard in the seam zones too, even though it isn't stored
                    // there.
                    ASSERT_FLOAT_EQ (out.getSample (c, i), (heard + live) * 0.5f) << i;
                }
                else
                {
                    // The buffer receives the full sum; the loop level scales just the output, the
                    // live input included. Storing the scaled value would make the loop quieter
                    // with each pass.
                    ASSERT_EQ (engine.getLoopBuffer().getSample (c, i), loop + live) << i;
                    ASSERT_EQ (out.getSample (c, i), (loop + live) * 0.5f) << i;
                }
            }

        EXPECT_EQ (engine.status().playPosition, 0);
        engine.setLoopLevel (1.0f);
    }
}

TEST_F (LoopEngineAudio, AOneChannelHostRecordsAndPlaysTheFirstLoopChannelOnly)
{
    engine.startRecording();
    feeder.feed (300, 1);
    engine.play();
    feeder.feed (200, 1);
    ASSERT_EQ (engine.status().state, LoopEngine::playing);

    // Starts behind the 64 blended samples, where the buffer still equals the recorded input.
    for (int k = 64; k < 300; ++k)
    {
        ASSERT_EQ (engine.getLoopBuffer().getSample (0, k), engineTestSignal (0, k));
        ASSERT_EQ (engine.getLoopBuffer().getSample (1, k), 0.0f);
    }

    // The tail ended at 364 of the 500 samples fed, so playback stands at 136 and the next 100
    // samples don't reach the wrap.
    const int position = engine.status().playPosition;
    auto out = feeder.feed (100, 1);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ (out.getSample (0, k), engine.getLoopBuffer().getSample (0, (position + k) % 300) + engineTestSignal (0, feeder.fed - 100 + k));
}

TEST_F (LoopEngineAudio, PlayingWithoutALoopFallsBackToIdleWithinOneChunk)
{
    for (const auto start : { LoopEngine::playing, LoopEngine::overdubbing, LoopEngine::echoStopping })
    {
        SCOPED_TRACE ((int) start);
        playLoop (1000, true);
        feeder.feed (100);
        engine.clear();
        // Forces a playing state onto an engine whose loop has just been cleared, so that the next
        // chunk has to cope with a length of 0.
        probe.setState (start);

        auto out = feeder.feed (50);

        EXPECT_EQ (engine.status().state, LoopEngine::idle);
        EXPECT_EQ (engine.status().loopLength, 0);
        // Just the live input may sound; a remnant of the cleared loop would change this sample.
        EXPECT_EQ (out.getSample (1, 17), engineTestSignal (1, feeder.fed - 50 + 17));
    }
}

TEST_F (LoopEngineAudio, ARecPressLandingAsAChunkStartsRecordsFromTheStartOfTheLoop)
{
    // The old loop filled the capacity, so a take recorded at its stale positions would close
    // at once and turn the new take into playback of the old loop.
    engine.setEchoStopActive (false);
    engine.startRecording();
    // Runs until the take closes itself at the length limit, which leaves the old loop as long as
    // the buffer's capacity.
    while (engine.status().state == LoopEngine::recording)
        feeder.feed (50);
    engine.stop();
    ASSERT_EQ (engine.status().loopLength, engine.status().capacity);

    bool pressed = false;
    // The hook presses REC from inside process(), while a chunk is being handled. It stays
    // installed, so the flag keeps later chunks from restarting the take.
    probe.setBetweenStateAndResetRead ([this, &pressed] {
        if (! pressed)
            engine.startRecording();

        pressed = true;
    });
    feeder.feed (50);
    // Read after the block in which the press landed: that block isn't part of the take, whose
    // first sample comes from the next one. Hence a length of 300 and not 350.
    const int takeStart = feeder.fed;
    feeder.feed (300);

    EXPECT_EQ (engine.status().state, LoopEngine::recording);
    EXPECT_EQ (engine.status().loopLength, 300);
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ (engine.getLoopBuffer().getSample (0, k), engineTestSignal (0, takeStart + k));
}

TEST_F (LoopEngineAudio, LevelRampsFollowTheKnobsOverTenMilliseconds)
{
    // Ten milliseconds are 40 samples at 4000 Hz and 441 at 44100 Hz. Neither is a multiple of the
    // 16-sample chunk, so the ramp ends inside a chunk.
    for (const auto& [rate, steps] : { std::pair { 4000.0, 40 }, std::pair { 44100.0, 441 } })
    {
        SCOPED_TRACE (rate);
        // Both levels are back at 1 before prepare(), so each case starts its ramps from a settled
        // gain.
        engine.setLoopLevel (1.0f);
        engine.setInputLevel (1.0f);
        prepare (rate, 16);

        engine.setLoopLevel (0.0f);
        engine.setInputLevel (0.5f);

        // The ramp runs on across chunks; the last chunk's gains hold its final steps.
        for (int done = 0; done < steps - 8; done += 16)
        {
            feeder.feed (16);
            const int first = done + 1;
            for (int k = 0; k < 16; ++k)
            {
                // The first sample is already one step along: of 40 steps it gives a loop gain of
                // 0.975 and an input gain of 0.9875. The minimum holds the target once the ramp
                // has ended.
                const int step = juce::jmin (steps, first + k);
                ASSERT_NEAR (probe.loopGains()[(size_t) k], 1.0f - (float) step / (float) steps, 1.0e-4f);
                ASSERT_NEAR (probe.inputGains()[(size_t) k], 1.0f - 0.5f * (float) step / (float) steps, 1.0e-4f);
            }
        }

        feeder.feed (steps);
        EXPECT_EQ (probe.loopGains().back(), 0.0f);
        EXPECT_EQ (probe.inputGains().back(), 0.5f);
    }
}
