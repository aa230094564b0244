/*
 * Checks what LoopEngine::prepare derives, keeps and discards. A table of sample rates is compared
 * with the engine's status and with buffers reached through a test probe, which can also move play
 * positions and make allocations fail. The later tests prepare an engine more than once: the same
 * rate keeps the loop and its histories, another rate drops them, and running out of memory leaves
 * an unprepared engine that passes audio through until a later prepare succeeds.
 */
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    // The rate handed to prepare, the rate the engine must then report, and the sizes in samples
    // that go with it. The two rates differ just where the request is not positive.
    struct PrepareCase
    {
        double requestedRate;
        double rate;
        int fadeLength;
        int capacity;
        int minLoopLength;
    };

    // The rows fit a fade of a hundredth of the rate, held within 64 to 2048, a capacity of 60
    // seconds and a shortest loop of a twentieth of the rate, fractions dropped: 22050 gives 220,
    // 1323000 and 1102. At 1000 Hz a twentieth would be 50, but twice the fade plus 2 is larger,
    // 130. Requests of 0 and -1 fall back to 44100.
    constexpr PrepareCase prepareCases[] = {
        { 44100.0, 44100.0, 441, 2646000, 2205 },
        { 48000.0, 48000.0, 480, 2880000, 2400 },
        { 96000.0, 96000.0, 960, 5760000, 4800 },
        { 22050.0, 22050.0, 220, 1323000, 1102 },
        { 4000.0, 4000.0, 64, 240000, 200 },           // fade length at its floor
        { 1000.0, 1000.0, 64, 60000, 130 },            // shortest take set by the fade length
        { 384000.0, 384000.0, 2048, 23040000, 19200 }, // fade length at its ceiling
        { 0.0, 44100.0, 441, 2646000, 2205 },
        { -1.0, 44100.0, 441, 2646000, 2205 },
    };
}

TEST (LoopEngine, PrepareDerivesItsSizesFromTheRate)
{
    for (const auto& expected : prepareCases)
    {
        SCOPED_TRACE (expected.requestedRate);
        LoopEngine engine;
        LoopEngineTestProbe probe (engine);
        // A block size of 0 is raised to 1, so the per-block buffers and gain arrays checked below
        // hold one sample instead of none.
        engine.prepare (expected.requestedRate, 0);
        const auto status = engine.status();

        EXPECT_TRUE (status.prepared);
        EXPECT_EQ (status.sampleRate, expected.rate);
        EXPECT_EQ (status.fadeLength, expected.fadeLength);
        EXPECT_EQ (status.capacity, expected.capacity);
        EXPECT_EQ (status.minLoopLength, expected.minLoopLength);
        EXPECT_EQ (status.maxLoopLength, expected.capacity);
        EXPECT_EQ (engine.getLoopBuffer().getNumChannels(), 2);
        // The loop buffer has one fade length beyond the capacity, 2646441 samples at 44100 Hz;
        // the echo source has just the capacity.
        EXPECT_EQ (engine.getLoopBuffer().getNumSamples(), expected.capacity + expected.fadeLength);
        EXPECT_EQ (probe.echoSource().getNumSamples(), expected.capacity);
        EXPECT_EQ (status.blockSize, 1);
        EXPECT_EQ (probe.echoWet().getNumSamples(), 1);
        EXPECT_EQ (probe.echoDry().getNumSamples(), 1);
        EXPECT_EQ (probe.inputGains().size(), 1u);
        EXPECT_EQ (probe.loopGains().size(), 1u);
        EXPECT_GE (engine.getUndoHistory().capacity(), 64u);
        EXPECT_GE (engine.getRedoHistory().capacity(), 64u);
        // One over the samples in a quarter of a second: 1 / 11025 at 44100 Hz, so 11025 steps add
        // up to a gain of 1.
        EXPECT_FLOAT_EQ (probe.echoGainStep(), 1.0f / (float) (expected.rate * 0.25));
        EXPECT_EQ (status.state, LoopEngine::idle);
        EXPECT_EQ (status.changeCount, 1);
    }
}

TEST (LoopEngine, PrepareAtTheSameRateKeepsTheLoopStateAndHistories)
{
    // 4000.3 must count as the same rate as 4000. Sixty seconds of it would be 240018 samples, yet
    // the capacity has to stay at 240000 and the loop has to survive.
    for (const double secondRate : { 4000.0, 4000.3 })
    {
        SCOPED_TRACE (secondRate);
        EngineRig rig (4000.0, 64);
        auto& engine = rig.engine;

        ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
        engine.play();
        engine.startOverdub();
        engine.switchOverdubToPlay();
        rig.probe.setPlayPosition (1500); // as if it ran past the end; prepare wraps it
        // More than two loops of 1000 samples, so taking the loop length off once would leave
        // 1100; the expected 100 needs a full remainder.
        rig.probe.setEchoReadPosition (2100);
        // Read after the set-up has made its own changes, so the last check shows that preparing
        // again counts as none.
        const int changes = engine.status().changeCount;

        engine.prepare (secondRate, 128);
        const auto status = engine.status();

        EXPECT_EQ (status.state, LoopEngine::playing);
        EXPECT_EQ (status.loopLength, 1000);
        EXPECT_EQ (status.capacity, 240000);
        EXPECT_EQ (engine.getLoopBuffer().getSample (1, 500), engineTestSignal (1, 500));
        EXPECT_EQ (status.undoSize, 1u);
        EXPECT_EQ (status.playPosition, 500);
        EXPECT_EQ (rig.probe.echoReadPosition(), 100);
        EXPECT_EQ (status.blockSize, 128);
        EXPECT_EQ (status.changeCount, changes);
    }
}

TEST (LoopEngine, PrepareAtAnotherRateDiscardsTheLoop)
{
    LoopEngine engine;
    engine.prepare (4000.0, 64);
    ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
    engine.play();
    engine.startOverdub();
    const int changes = engine.status().changeCount;

    engine.prepare (8000.0, 64);
    EngineFeeder (engine).feed (64);
    const auto status = engine.status();
    const auto& loop = engine.getLoopBuffer();

    EXPECT_EQ (status.state, LoopEngine::idle);
    EXPECT_EQ (status.loopLength, 0);
    // 60 seconds at 8000 Hz plus a fade of 80. The magnitude check covers that tail too, so no old
    // audio may remain there.
    EXPECT_EQ (loop.getNumSamples(), 480000 + 80);
    EXPECT_EQ (loop.getMagnitude (0, loop.getNumSamples()), 0.0f);
    EXPECT_TRUE (engine.getUndoHistory().empty());
    EXPECT_EQ (status.changeCount, changes + 1);
}

TEST (LoopEngine, PrepareWithoutMemoryLeavesTheEnginePassingAudioThrough)
{
    for (const bool heldALoop : { false, true })
    {
        SCOPED_TRACE (heldALoop);
        LoopEngine engine;
        FakeEngineClock time;
        time.attachTo (engine);
        LoopEngineTestProbe probe (engine);

        if (heldALoop)
        {
            engine.prepare (4000.0, 64);
            ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
            engine.play();
            engine.startOverdub();
        }

        // One failure is armed, so the next prepare fails and the one at the end of the test can
        // succeed. A loop held before must go as well.
        probe.failNextAllocations (1);
        EXPECT_NO_THROW (engine.prepare (384000.0, 64));
        const auto status = engine.status();

        EXPECT_FALSE (status.prepared);
        EXPECT_EQ (status.blockSize, 0);
        EXPECT_EQ (status.state, LoopEngine::idle);
        EXPECT_EQ (status.loopLength, 0);
        EXPECT_EQ (status.capacity, 0);
        EXPECT_EQ (status.maxLoopLength, 0);
        EXPECT_EQ (engine.getLoopBuffer().getNumSamples(), 0);
        EXPECT_TRUE (engine.getUndoHistory().empty());

        auto io = makeEngineBuffer (2, 100, engineTestSignal);
        engine.process (io, nullptr);
        EXPECT_EQ (io.getSample (1, 42), engineTestSignal (1, 42));

        // Nothing can be recorded or installed while unprepared, and nothing breaks.
        engine.startRecording();
        engine.process (io, nullptr);
        EXPECT_EQ (io.getSample (0, 7), engineTestSignal (0, 7));
        EXPECT_FALSE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
        engine.stop();
        engine.play();
        engine.startOverdub();
        EXPECT_EQ (engine.status().loopLength, 0);

        engine.prepare (4000.0, 64);
        EXPECT_TRUE (engine.status().prepared);
        EXPECT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
    }
}
