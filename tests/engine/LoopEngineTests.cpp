/*
 * Checks what LoopEngine::prepare sets up, keeps and discards. A table of rates covers the first
 * call on a new engine, while the other tests prepare an engine again after it was given a loop,
 * at the same rate, at another rate or with a simulated allocation failure. They read the engine's
 * fields directly, and compare changeCount before and after to tell whether the call announced a
 * change.
 */
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    struct PrepareCase
    {
        double requestedRate;
        double rate;
        int fadeLength;
        int capacity;
        int minLoopLength;
    };

    // The fade is a hundredth of the rate held between 64 and 2048, the capacity is sixty seconds,
    // and the shortest loop is a twentieth of a second. At 22,050 Hz this gives 220, 1,323,000 and
    // 1102. At 1000 Hz a twentieth would be 50 frames, but 130 is expected, which is two fades of
    // 64 plus 2. Rates of zero or below take the values of 44,100 Hz.
    constexpr PrepareCase prepareCases[] = {
        { 44100.0, 44100.0, 441, 2646000, 2205 },
        { 48000.0, 48000.0, 480, 2880000, 2400 },
        { 96000.0, 96000.0, 960, 5760000, 4800 },
        { 22050.0, 22050.0, 220, 1323000, 1102 },
        { 4000.0, 4000.0, 64, 240000, 200 },          // fade length at its floor
        { 1000.0, 1000.0, 64, 60000, 130 },           // shortest take set by the fade length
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
        // A block size of 0 is raised to 1, which the checks on the block-sized buffers and gains
        // rely on.
        engine.prepare (expected.requestedRate, 0);

        EXPECT_TRUE (engine.prepared);
        EXPECT_EQ (engine.sampleRate, expected.rate);
        EXPECT_EQ (engine.fadeLength, expected.fadeLength);
        EXPECT_EQ (engine.capacity, expected.capacity);
        EXPECT_EQ (engine.minLoopLength, expected.minLoopLength);
        EXPECT_EQ (engine.maxLoopLength.load(), expected.capacity);
        EXPECT_EQ (engine.loopBuffer.getNumChannels(), 2);
        // Only the loop buffer has room for a fade beyond the capacity; the echo source has none.
        EXPECT_EQ (engine.loopBuffer.getNumSamples(), expected.capacity + expected.fadeLength);
        EXPECT_EQ (engine.echoSource.getNumSamples(), expected.capacity);
        EXPECT_EQ (engine.blockSize, 1);
        EXPECT_EQ (engine.echoWet.getNumSamples(), 1);
        EXPECT_EQ (engine.echoDry.getNumSamples(), 1);
        EXPECT_EQ (engine.inputGains.size(), 1u);
        EXPECT_EQ (engine.loopGains.size(), 1u);
        // With 64 places reserved, adding entries up to that number does not reallocate the
        // vector.
        EXPECT_GE (engine.undoHistory.capacity(), 64u);
        EXPECT_GE (engine.redoHistory.capacity(), 64u);
        // The echo gain crosses its full range in a quarter of a second, at 4000 Hz in 1000 steps
        // of 0.001.
        EXPECT_FLOAT_EQ (engine.echoGainStep, 1.0f / (float) (expected.rate * 0.25));
        EXPECT_EQ (engine.state.load(), LoopEngine::idle);
        EXPECT_EQ (engine.changeCount.load(), 1);
    }
}

TEST (LoopEngine, PrepareAtTheSameRateKeepsTheLoopStateAndHistories)
{
    for (const double secondRate : { 4000.0, 4000.3 })
    {
        SCOPED_TRACE (secondRate);
        LoopEngine engine;
        FakeEngineClock time;
        time.attachTo (engine);
        engine.prepare (4000.0, 64);

        ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
        engine.play();
        // Starting the overdub leaves the one undo entry expected below, and switching back to
        // play leaves the state that must survive.
        engine.startOverdub();
        engine.switchOverdubToPlay();
        engine.playPosition = 1500;  // as if it ran past the end; prepare wraps it
        // 2100 lies more than two loop lengths in, so the expected 100 needs a true remainder, not
        // a single subtraction.
        engine.echoReadPosition = 2100;
        const int changes = engine.changeCount.load();

        engine.prepare (secondRate, 128);

        EXPECT_EQ (engine.state.load(), LoopEngine::playing);
        EXPECT_EQ (engine.loopLength.load(), 1000);
        // At 4000.3 Hz a newly derived capacity would be 240,018, so 240,000 shows that the old
        // sizes were kept.
        EXPECT_EQ (engine.capacity, 240000);
        EXPECT_EQ (engine.loopBuffer.getSample (1, 500), engineTestSignal (1, 500));
        EXPECT_EQ (engine.undoHistory.size(), 1u);
        EXPECT_EQ (engine.playPosition.load(), 500);
        EXPECT_EQ (engine.echoReadPosition, 100);
        EXPECT_EQ (engine.blockSize, 128);
        EXPECT_EQ (engine.changeCount.load(), changes);
    }
}

TEST (LoopEngine, PrepareAtAnotherRateDiscardsTheLoop)
{
    LoopEngine engine;
    engine.prepare (4000.0, 64);
    ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
    engine.play();
    engine.startOverdub();
    const int changes = engine.changeCount.load();

    engine.prepare (8000.0, 64);
    // One block is processed after the change, so the checks also show that nothing of the old
    // overdub carries on into the new buffers.
    EngineFeeder (engine).feed (64);

    EXPECT_EQ (engine.state.load(), LoopEngine::idle);
    EXPECT_EQ (engine.loopLength.load(), 0);
    EXPECT_EQ (engine.loopBuffer.getNumSamples(), 480000 + 80);
    EXPECT_EQ (engine.loopBuffer.getMagnitude (0, engine.loopBuffer.getNumSamples()), 0.0f);
    EXPECT_TRUE (engine.undoHistory.empty());
    EXPECT_EQ (engine.changeCount.load(), changes + 1);
}

TEST (LoopEngine, PrepareWithoutMemoryLeavesTheEnginePassingAudioThrough)
{
    for (const bool heldALoop : { false, true })
    {
        SCOPED_TRACE (heldALoop);
        LoopEngine engine;
        FakeEngineClock time;
        time.attachTo (engine);

        if (heldALoop)
        {
            engine.prepare (4000.0, 64);
            ASSERT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
            engine.play();
            engine.startOverdub();
        }

        // The count covers a single failure, so the prepare at the end of this pass can succeed on
        // the same engine.
        engine.simulatedAllocationFailures = 1;
        // The rate differs from the 4000 Hz used above, so the engine cannot just keep the buffers
        // it has.
        EXPECT_NO_THROW (engine.prepare (384000.0, 64));

        EXPECT_FALSE (engine.prepared);
        // Zero marks the unprepared engine, as a prepared one has a block size of at least 1.
        EXPECT_EQ (engine.blockSize, 0);
        EXPECT_EQ (engine.state.load(), LoopEngine::idle);
        EXPECT_EQ (engine.loopLength.load(), 0);
        EXPECT_EQ (engine.capacity, 0);
        EXPECT_EQ (engine.maxLoopLength.load(), 0);
        EXPECT_EQ (engine.loopBuffer.getNumSamples(), 0);
        EXPECT_TRUE (engine.undoHistory.empty());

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
        EXPECT_EQ (engine.loopLength.load(), 0);

        engine.prepare (4000.0, 64);
        EXPECT_TRUE (engine.prepared);
        EXPECT_TRUE (engine.setLoop (makeEngineBuffer (2, 1000, engineTestSignal), 1000));
    }
}
