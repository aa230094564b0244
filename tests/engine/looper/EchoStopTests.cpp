/*
 * Follows Echo Stop from the stop() call to idle: the loop is copied, faded out from the play
 * position and heard only through a reverb, whose tail decides when the engine turns idle. The
 * probe exposes the internal read position, gain and buffers, and the feeder drives the engine
 * block by block. Some checks look at the state right after stop(), before another block has run,
 * and others at what the following blocks sound like.
 */
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Adds nothing to its base but gives the fixture tests a suite name of their own, because
    // GoogleTest doesn't allow TEST and TEST_F in the same suite.
    class EchoStopping : public LowRateEngineTest
    {
    };
}

TEST (EchoStop, StopCopiesTheLoopAndRingsItOutFromThePlayPosition)
{
    EngineRig rig (4000.0, 64);
    auto& engine = rig.engine;
    ASSERT_TRUE (rig.playWithOneOverdub (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
    const auto before = engine.getLoopBuffer();

    engine.stop();

    EXPECT_EQ (engine.status().state, LoopEngine::echoStopping);
    // Five blocks of 64 samples. No block has run since stop(), so the gain is still full and the
    // reverb reset is still pending.
    EXPECT_EQ (rig.probe.echoReadPosition(), 320);
    EXPECT_EQ (rig.probe.echoGain(), 1.0f);
    EXPECT_FALSE (rig.probe.isEchoFadeDone());
    EXPECT_TRUE (rig.probe.isEchoReverbResetRequested());
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ (rig.probe.echoSource().getSample (1, k), before.getSample (1, k));
}

TEST (EchoStop, SoundsOnlyTheReverbOfTheFadingLoop)
{
    // A fresh engine: the reverb's first use must not let the dry loop through.
    EngineRig rig (44100.0, 256);
    auto& fresh = rig.engine;
    auto& freshFeeder = rig.feeder;
    // A constant 0.5 makes any leak of the dry loop obvious against the limit of 0.000001 below,
    // and the silent input keeps monitoring out of the measurement.
    auto constant = makeEngineBuffer (2, 44100, [] (int, int) { return 0.5f; });
    ASSERT_TRUE (fresh.setLoop (constant, 44100));
    fresh.play();
    freshFeeder.feedSilence (1000);
    fresh.stop();
    ASSERT_EQ (fresh.status().state, LoopEngine::echoStopping);
    EXPECT_EQ (rig.probe.echoReadPosition(), 1000);

    // Until the shortest comb delay of the reverb has passed, nothing at all sounds.
    auto out = freshFeeder.feedSilence (512);
    EXPECT_LT (out.getMagnitude (0, 512), 1.0e-6f);
    // The reverb has to be heard by now, otherwise the silence check above would also pass with an
    // engine that outputs nothing.
    out = freshFeeder.feedSilence (4096);
    EXPECT_GT (out.getMagnitude (0, 4096), 0.01f);
}

TEST_F (EchoStopping, FadesTheLoopOutOverAQuarterSecondAndEndsWhenTheTailDiesDown)
{
    prepare (4000.0, 50);
    engine.setLoopLevel (1.0f);
    playLoop (1000, true);
    feeder.feedSilence (300);
    engine.stop();

    // Echo Stop starts where playback was and copies the loop before the reverb sees it.
    EXPECT_EQ (probe.echoReadPosition(), 300);
    EXPECT_EQ (probe.echoGain(), 1.0f);
    EXPECT_TRUE (probe.isEchoReverbResetRequested());

    // The faded loop falls linearly to silence within 1,000 samples (250 ms); rounding may
    // leave a trace of gain for one more chunk.
    const float step = probe.echoGainStep();
    int fed = 0;

    // The cap of 2000 samples turns a fade that doesn't finish into a failure below instead of an
    // endless loop.
    while (! probe.isEchoFadeDone() && fed < 2000)
    {
        feeder.feedSilence (50);
        for (int k = 0; k < 50; ++k)
        {
            // The first sample still has full gain. With a step of 0.001, sample 50 would have
            // 0.95, and the clamp covers the chunk in which the line crosses zero.
            const float gain = juce::jmax (0.0f, 1.0f - (float) (fed + k) * step);
            // Feeding exactly one 50-sample chunk at a time lets k index the dry buffer directly.
            // Reading started at 300, so the copy wraps to its first sample after 700 samples.
            ASSERT_NEAR (probe.echoDry().getSample (1, k), engineTestSignal (1, (300 + fed + k) % 1000) * gain, 1.0e-5f) << fed + k;
        }
        fed += 50;
        ASSERT_EQ (engine.status().state, LoopEngine::echoStopping);
    }

    EXPECT_LE (fed, 1050);
    EXPECT_EQ (probe.echoGain(), 0.0f);

    // It turns idle with the first chunk whose reverb output peaks below 0.001.
    float lastPeak = 1.0f;
    while (engine.status().state == LoopEngine::echoStopping && fed < 400000)
    {
        // Still ringing here means that the previous chunk must have been loud enough; a quiet
        // chunk that failed to end the tail is caught on the next pass. The starting value of 1
        // lets the first pass through.
        ASSERT_GE (lastPeak, 0.001f);
        lastPeak = feeder.feedSilence (50).getMagnitude (0, 50);
        fed += 50;
    }

    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    EXPECT_LT (lastPeak, 0.001f);
    // Going idle puts the fade flag and read position back for the next Echo Stop, and the loop
    // itself stays intact.
    EXPECT_FALSE (probe.isEchoFadeDone());
    EXPECT_EQ (probe.echoReadPosition(), 0);
    EXPECT_EQ (engine.status().loopLength, 1000);
    EXPECT_EQ (engine.getLoopBuffer().getSample (0, 123), engineTestSignal (0, 123));
}

TEST_F (EchoStopping, RingsOverTheLiveInput)
{
    playLoop (1000, true);
    feeder.feed (100);
    engine.stop();
    const int start = feeder.fed;
    auto out = feeder.feed (50);

    for (int k = 0; k < 50; ++k)
        ASSERT_EQ (out.getSample (0, k), engineTestSignal (0, start + k) + probe.echoWet().getSample (0, k));
}

TEST_F (EchoStopping, TurningItOffEndsTheTailAtOnce)
{
    playLoop (1000, true);
    feeder.feed (300);
    engine.stop();
    feeder.feed (100);

    // Only 100 samples into the ring, the tail is still active, so the next block must already be
    // the bare input with no remainder mixed in.
    engine.setEchoStopActive (false);
    const int start = feeder.fed;
    auto out = feeder.feed (50);

    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    EXPECT_EQ (engine.status().playPosition, 0);
    for (int k = 0; k < 50; ++k)
        ASSERT_EQ (out.getSample (1, k), engineTestSignal (1, start + k));
}

TEST_F (EchoStopping, AMonoHostGetsTheMonoReverb)
{
    engine.startRecording();
    feeder.feed (300, 1);
    engine.play();
    // The take closes at 300 and its 64-sample tail ends within these 200 samples, so stop() finds
    // a loop that is playing.
    feeder.feed (200, 1);
    engine.stop();
    ASSERT_EQ (engine.status().state, LoopEngine::echoStopping);

    auto out = feeder.feedSilence (4000, 1);
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 4000)));
    EXPECT_GT (out.getMagnitude (0, 4000), 0.001f);
}
