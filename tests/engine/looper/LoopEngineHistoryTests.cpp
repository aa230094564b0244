/*
 * Checks what the loop engine's operations do to its state, its loop, its undo and redo histories
 * and the time it waits. A table first runs each operation from each starting state on a fresh
 * rig; the fixture tests then follow single rules through longer sequences. Apart from the last
 * test, no audio thread runs: the test feeds blocks by hand, so a reset or a closing take goes
 * ahead only when it feeds the next one, and a fake clock adds up what the waits sleep. Both
 * histories keep the entry that is restored next at the back, and the expected tag lists are
 * written in that order.
 */
#include "fixtures/LoopEngineFixture.h"
#include "fixtures/ThreadProgress.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
    // Longer than the shortest take and not a multiple of the block size: one pass is 15 blocks of
    // 64 and 40 samples more, so a full overdub lap ends inside a block.
    constexpr int loopSamples = 1000;

    /** An engine at 4,000 Hz in blocks of 64 (fade 64, shortest take 200, capacity 240,000). */
    class LoopEngineOperations : public testing::Test
    {
    public:
        LoopEngineOperations() : rig (4000.0, 64) {}

        /** A loop of the test signal, playing; then a finished overdub, so one undo entry. */
        void playWithOneUndoEntry()
        {
            // The engine is left playing at position 320, which several tests count on. A failed
            // ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE (rig.playWithOneOverdub (makeEngineBuffer (2, loopSamples, engineTestSignal), loopSamples));
        }

        /** Installs a current loop and histories whose every sample holds its tag. */
        void installTagged (float currentTag, std::vector<float> undoTags, std::vector<float> redoTags)
        {
            // Tags are listed oldest first, so the last one in each list is the entry the next
            // undo or redo restores.
            std::vector<HistorySnapshot> undo, redo;

            for (auto tag : undoTags)
                undo.push_back (taggedSnapshot (tag, loopSamples));

            for (auto tag : redoTags)
                redo.push_back (taggedSnapshot (tag, loopSamples));

            // The histories are moved in, and the engine is left idle; a test that needs playback
            // has to call play() afterwards.
            engine.installLoop (taggedSnapshot (currentTag, loopSamples).audio, loopSamples, true, std::move (undo), std::move (redo));
        }

        // Reads the last sample of the second channel, so a copy that missed a channel or stopped
        // short of the end would not show the right tag. Each entry needs two channels and at
        // least one sample.
        static std::vector<float> tagsOf (const std::vector<HistorySnapshot>& history)
        {
            std::vector<float> tags;

            for (const auto& entry : history)
                tags.push_back (entry.audio.getSample (1, entry.audio.getNumSamples() - 1));

            return tags;
        }

        // Needs a loop that is not empty, since a length of 0 would give the index -1.
        float loopTag() const { return engine.getLoopBuffer().getSample (1, engine.status().loopLength - 1); }

        /** A copy of the loop as it is now. */
        juce::AudioBuffer<float> loopNow() const
        {
            // The engine's buffer goes on past the end of the loop, so the copy is sized by the
            // loop length and not by the buffer.
            juce::AudioBuffer<float> copy (2, engine.status().loopLength);
            for (int c = 0; c < 2; ++c)
                copy.copyFrom (c, 0, engine.getLoopBuffer(), c, 0, copy.getNumSamples());
            return copy;
        }

        // Compares exactly, without a tolerance: a restored loop has to be the same samples, not a
        // close match.
        bool loopEquals (const juce::AudioBuffer<float>& expected) const
        {
            // The lengths must agree before any sample is read, otherwise a longer expected buffer
            // would be compared with samples beyond the loop's end.
            if (engine.status().loopLength != expected.getNumSamples())
                return false;

            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < expected.getNumSamples(); ++k)
                    if (engine.getLoopBuffer().getSample (c, k) != expected.getSample (c, k))
                        return false;

            return true;
        }

        // Has to stay above the four references, which bind to its members and are initialised in
        // the order of declaration.
        EngineRig rig;
        LoopEngine& engine = rig.engine;
        FakeEngineClock& time = rig.time;
        EngineFeeder& feeder = rig.feeder;
        LoopEngineTestProbe& probe = rig.probe;
    };

    //==========================================================================
    enum Start
    {
        // The order is shared with startNames and with both arrays of a TransitionRow, which are
        // indexed by these values. A new state has to go to the same place in all of them.
        idleEmpty,
        idleWithLoop,
        recordingEmpty,
        recordingTake,
        playingLoop,
        overdubbingLoop,
        echoStoppingLoop,
        // Not a state but their number; it sizes the arrays in TransitionRow and ends the loop
        // over the states.
        numStarts
    };

    // Indexed by Start. The array takes its size from the list, so the compiler would not notice a
    // missing name and the trace message would read past the end.
    const char* const startNames[] = { "idle without loop", "idle with loop", "recording, nothing yet", "recording a take",
                                       "playing", "overdubbing", "echo-stopping" };

    /** Brings a fresh rig into one of the starting states, with an audio block just run. */
    void enter (EngineRig& rig, Start start)
    {
        // Setup goes through the engine's public operations, which raise the change count
        // themselves; a caller that measures changes has to read the count after this returns.
        auto& engine = rig.engine;
        const auto loop = makeEngineBuffer (2, loopSamples, engineTestSignal);

        switch (start)
        {
            case idleEmpty: rig.feeder.feed (64); break;
            case idleWithLoop:
                engine.setLoop (loop, loopSamples);
                rig.feeder.feed (64);
                break;
            case recordingEmpty:
                // The block comes before startRecording() here, so the take holds no sample yet.
                // That is what sets this state apart from the next one: stop() turns it idle,
                // while a take with samples rings out in Echo Stop.
                rig.feeder.feed (64);
                engine.startRecording();
                break;
            case recordingTake:
                engine.startRecording();
                // Five blocks of 64, which is more than the shortest take of 200 samples.
                rig.feeder.feed (320);
                break;
            case playingLoop:
            case overdubbingLoop:
            case echoStoppingLoop:
                // The three states share a playing loop with one undo entry and nothing to redo.
                // This is why the table expects undo to change something from them and redo to
                // change nothing.
                rig.playWithOneOverdub (loop, loopSamples);

                // stop() leads to Echo Stop here because the rig starts with it switched on.
                if (start == overdubbingLoop)
                    engine.startOverdub();
                else if (start == echoStoppingLoop)
                    engine.stop();

                // Runs after the switch of state, so the engine has handled a block of overdubbing
                // or Echo Stop before the operation under test arrives.
                rig.feeder.feed (64);
                break;
            case numStarts: break;
        }
    }

    using S = LoopEngine::State;

    struct TransitionRow
    {
        // Used only in the trace message, to name the row that failed.
        const char* operation;
        std::function<void (LoopEngine&)> run;
        // The state right after the call, before another block is fed. Playing during a take
        // therefore still reads as recording, because the take closes later.
        std::array<S, numStarts> endState;
        // How much the change count rises during the call, not its total. Changes of transport
        // alone, such as play or stop, count 0.
        std::array<int, numStarts> changes;
    };

    // Lives at namespace scope so that lambdas without captures, such as the setLoop row of the
    // table, can use it.
    const auto loopSource = makeEngineBuffer (2, loopSamples, engineTestSignal);
}

//==============================================================================
TEST (LoopEngineStateTable, EveryOperationFromEveryState)
{
    // clang-format off
    //                    idleEmpty      idleWithLoop     recordingEmpty  recordingTake   playing          overdubbing      echoStopping
    const TransitionRow rows[] = {
        { "startRecording", [] (LoopEngine& e) { e.startRecording(); },
          { S::recording, S::recording, S::recording, S::recording, S::recording, S::recording, S::recording }, { 1, 1, 1, 1, 1, 1, 1 } },
        { "play", [] (LoopEngine& e) { e.play(); },
          { S::idle, S::playing, S::recording, S::recording, S::playing, S::playing, S::playing }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "startOverdub", [] (LoopEngine& e) { e.startOverdub(); },
          { S::idle, S::overdubbing, S::recording, S::overdubbing, S::overdubbing, S::overdubbing, S::overdubbing }, { 0, 1, 0, 1, 1, 1, 1 } },
        { "switchOverdubToPlay", [] (LoopEngine& e) { e.switchOverdubToPlay(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::playing, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "endOverdub", [] (LoopEngine& e) { e.endOverdub(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::playing, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "stop, Echo Stop on", [] (LoopEngine& e) { e.stop(); },
          { S::idle, S::idle, S::idle, S::echoStopping, S::echoStopping, S::echoStopping, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "stop, Echo Stop off", [] (LoopEngine& e) { e.setEchoStopActive (false); e.stop(); },
          { S::idle, S::idle, S::idle, S::idle, S::idle, S::idle, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "clear", [] (LoopEngine& e) { e.clear(); },
          { S::idle, S::idle, S::idle, S::idle, S::idle, S::idle, S::idle }, { 1, 1, 1, 1, 1, 1, 1 } },
        { "undo", [] (LoopEngine& e) { e.undo(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::playing, S::echoStopping }, { 0, 0, 0, 0, 1, 1, 1 } },
        { "redo", [] (LoopEngine& e) { e.redo(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::overdubbing, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "backFive", [] (LoopEngine& e) { e.backFive(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::playing, S::echoStopping }, { 0, 0, 0, 0, 1, 1, 1 } },
        { "redoAll", [] (LoopEngine& e) { e.redoAll(); },
          { S::idle, S::idle, S::recording, S::recording, S::playing, S::overdubbing, S::echoStopping }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "stopAndWait", [] (LoopEngine& e) { e.stopAndWait(); },
          { S::idle, S::idle, S::idle, S::idle, S::idle, S::idle, S::idle }, { 0, 0, 0, 0, 0, 0, 0 } },
        { "setLoop", [] (LoopEngine& e) { e.setLoop (loopSource, loopSamples); },
          { S::idle, S::idle, S::idle, S::idle, S::idle, S::idle, S::idle }, { 1, 1, 1, 1, 1, 1, 1 } },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        // Each column is one start. For undo, the column for overdubbing expects playing and 1
        // change: the overdub ends and the loop from before it returns. For redo the same column
        // expects overdubbing and 0 changes, since with nothing to redo the overdub is left
        // running.
        for (int start = 0; start < numStarts; ++start)
        {
            SCOPED_TRACE (std::string (row.operation) + " from " + startNames[start]);
            // A new rig for each cell, so no history, reset request or Echo Stop setting carries
            // over from the cell before.
            EngineRig rig (4000.0, 64);
            enter (rig, (Start) start);
            // Read after enter(), whose own calls may already have raised the count; only the
            // difference is compared below.
            const int changes = rig.engine.status().changeCount;

            row.run (rig.engine);

            EXPECT_EQ (rig.engine.status().state, row.endState[(size_t) start]);
            EXPECT_EQ (rig.engine.status().changeCount - changes, row.changes[(size_t) start]);
        }
    }
}

TEST (LoopEngineStateTable, RecPlayDuringATakeOnlyAsksForItToClose)
{
    EngineRig rig (4000.0, 64);
    enter (rig, recordingTake);

    // No block follows, so the take is still open: the request is noted and the length stays at
    // the 320 samples fed so far.
    rig.engine.play();

    EXPECT_TRUE (rig.probe.isFinishRequested());
    EXPECT_EQ (rig.engine.status().loopLength, 320);
}

TEST (LoopEngineStateTable, NewTakesAndClearsEmptyTheHistoriesAndAskForAReset)
{
    for (const bool newTake : { true, false })
    {
        EngineRig rig (4000.0, 64);
        // This start brings an undo entry along, so there is a history to empty.
        enter (rig, echoStoppingLoop);
        // Plants a request to close a take, left over from before. Both operations have to drop
        // it, or it would close the next take as soon as that began.
        rig.probe.setFinishRequested (true);

        // Either call returns with the reset only requested; the checks up to the feed below look
        // at what was done at once, on the calling thread.
        newTake ? rig.engine.startRecording() : rig.engine.clear();

        EXPECT_TRUE (rig.engine.getUndoHistory().empty());
        EXPECT_TRUE (rig.engine.getRedoHistory().empty());
        EXPECT_TRUE (rig.engine.status().resetRequested);
        EXPECT_FALSE (rig.probe.isFinishRequested());

        // The audio thread empties the loop at its next chunk; the samples stay in the buffer.
        const float kept = rig.engine.getLoopBuffer().getSample (0, 700);
        rig.feeder.feed (64);
        // A new take has recorded the one block just fed, so its length is 64; after a clear
        // nothing is recorded and it is 0.
        EXPECT_EQ (rig.engine.status().loopLength, newTake ? 64 : 0);
        EXPECT_EQ (rig.engine.status().playPosition, 0);
        // Sample 700 lies well beyond the 64 samples the new take has written, so it can only
        // change if the buffer itself were wiped.
        EXPECT_EQ (rig.engine.getLoopBuffer().getSample (0, 700), kept);
        EXPECT_EQ (rig.engine.status().state, newTake ? LoopEngine::recording : LoopEngine::idle);
    }
}

//==============================================================================
TEST_F (LoopEngineOperations, PlayStartsOverFromAStopAndKeepsItsPlaceWhilePlaying)
{
    playWithOneUndoEntry();
    ASSERT_EQ (engine.status().playPosition, 320);

    // Already playing, so this must not rewind.
    engine.play();
    EXPECT_EQ (engine.status().playPosition, 320);

    engine.startOverdub();
    feeder.feed (64);
    // Leaves the overdub and keeps the place: 320 plus the block of 64 just fed is 384.
    engine.play();
    EXPECT_EQ (engine.status().state, LoopEngine::playing);
    EXPECT_EQ (engine.status().playPosition, 384);

    engine.stop();
    feeder.feed (64);
    ASSERT_EQ (engine.status().state, LoopEngine::echoStopping);

    // From Echo Stop the loop starts over and the reverb tail is cut off.
    engine.play();
    EXPECT_EQ (engine.status().playPosition, 0);
    // Taken before the feed, which moves the count on. The input signal at this index is what
    // passes through the engine while the block runs.
    const int start = feeder.fed;
    // The output must be exactly loop plus input from the loop's first sample; any rest of the
    // reverb tail would break the equality.
    auto out = feeder.feed (64);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (out.getSample (0, k), engine.getLoopBuffer().getSample (0, k) + engineTestSignal (0, start + k));

    // Nothing to play while a reset is pending.
    engine.clear();
    // No block runs between the two calls, so the reset from clear() is still waiting when play()
    // looks.
    engine.play();
    EXPECT_EQ (engine.status().state, LoopEngine::idle);
}

TEST_F (LoopEngineOperations, StopWhileIdleRewindsAndStopDuringEchoStopChangesNothing)
{
    playWithOneUndoEntry();
    engine.setEchoStopActive (false);
    engine.stop();
    // Moves the position off the start by hand, so the rewind by the second stop() can be seen.
    probe.setPlayPosition (123);
    engine.stop();
    EXPECT_EQ (engine.status().playPosition, 0);

    engine.setEchoStopActive (true);
    engine.play();
    feeder.feed (256);
    engine.stop();
    // Lets Echo Stop get under way before its gain and read position are noted, so that a second
    // stop() which began it again could be noticed.
    feeder.feed (64);
    const float gain = probe.echoGain();
    const int readPosition = probe.echoReadPosition();

    engine.stop();

    EXPECT_EQ (engine.status().state, LoopEngine::echoStopping);
    EXPECT_EQ (probe.echoGain(), gain);
    EXPECT_EQ (probe.echoReadPosition(), readPosition);
}

TEST_F (LoopEngineOperations, StopDuringATakeKeepsThePartialTakeAsTheLoop)
{
    // Echo Stop rings the take out from its beginning; REC/PLAY then plays it from the start.
    engine.startRecording();
    // Ten blocks, and the take is never asked to close, so its whole length of 640 becomes the
    // loop and its start is not blended with its end.
    feeder.feed (640);
    engine.stop();

    EXPECT_EQ (engine.status().state, LoopEngine::echoStopping);
    EXPECT_EQ (engine.status().loopLength, 640);
    EXPECT_EQ (probe.echoReadPosition(), 0);
    EXPECT_FALSE (probe.isStartBlended());

    feeder.feed (64);
    engine.play();
    EXPECT_EQ (engine.status().state, LoopEngine::playing);
    EXPECT_EQ (engine.status().playPosition, 0);

    // Stopped while its tail was recorded, the take ends where it was closing.
    engine.setEchoStopActive (false);
    engine.startRecording();
    feeder.feed (256);
    // Asks the take to close at 256 samples; what is recorded from here on is the tail and does
    // not count towards the length.
    engine.play();
    // Only 32 samples of tail, less than the fade of 64, so stop() arrives before the take has
    // finished closing.
    feeder.feed (32, 2, 32);
    // 256 samples of the take plus 32 of the tail.
    ASSERT_EQ (engine.status().recordPosition, 288);
    engine.stop();
    feeder.feed (64);

    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    // The length falls back to 256, not to the 288 recorded, and as the tail never became complete
    // the start stays unblended.
    EXPECT_EQ (engine.status().loopLength, 256);
    EXPECT_FALSE (probe.isStartBlended());
}

TEST_F (LoopEngineOperations, ClearDuringEchoStopTurnsIdleAtOnce)
{
    playWithOneUndoEntry();
    engine.stop();
    feeder.feed (64);

    engine.clear();

    // Checked before another block is fed: unlike the emptying of the loop, the change of state
    // does not wait for the audio thread.
    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    EXPECT_TRUE (engine.getUndoHistory().empty());
    const int start = feeder.fed;
    // Only the input comes out, with neither loop nor reverb tail in it.
    auto out = feeder.feed (64);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (out.getSample (1, k), engineTestSignal (1, start + k));
}

//==============================================================================
TEST_F (LoopEngineOperations, UndoAfterTwoOverdubsRestoresTheFirstAndRedoTheSecond)
{
    ASSERT_TRUE (engine.setLoop (loopSource, loopSamples));
    engine.play();
    engine.startOverdub();
    // One full lap, so the overdub covers the whole loop.
    feeder.feed (loopSamples);
    engine.switchOverdubToPlay();
    // Copied after the overdub has ended and before another block is fed, so it is exactly the
    // state that the next startOverdub() puts into the undo history.
    const auto firstOverdub = loopNow();
    engine.startOverdub();
    feeder.feed (loopSamples);
    engine.switchOverdubToPlay();
    const auto secondOverdub = loopNow();
    const int changes = engine.status().changeCount;

    // The undo history holds the source and the first overdub. This step takes the first overdub
    // from it and puts the current loop, the second overdub, into redo.
    EXPECT_TRUE (engine.undo());
    EXPECT_TRUE (loopEquals (firstOverdub));
    EXPECT_EQ (engine.getUndoHistory().size(), 1u);
    EXPECT_EQ (engine.getRedoHistory().size(), 1u);

    EXPECT_TRUE (engine.redo());
    EXPECT_TRUE (loopEquals (secondOverdub));
    EXPECT_EQ (engine.getUndoHistory().size(), 2u);
    EXPECT_TRUE (engine.getRedoHistory().empty());

    EXPECT_TRUE (engine.undo());
    EXPECT_TRUE (engine.undo());
    EXPECT_TRUE (loopEquals (loopSource));
    // Both entries are used up, so this returns false and leaves the source in place.
    EXPECT_FALSE (engine.undo());
    // Three undos and one redo went through, each counting 1; the refused undo adds nothing.
    EXPECT_EQ (engine.status().changeCount, changes + 4);
    EXPECT_EQ (engine.status().state, LoopEngine::playing);
}

TEST_F (LoopEngineOperations, UndoWhileOverdubbingEndsTheOverdubAndKeepsItForRedo)
{
    playWithOneUndoEntry();
    const auto beforeOverdub = loopNow();
    engine.startOverdub();
    // Less than a third of the loop, so the overdub is cut off in the middle of a lap.
    feeder.feed (300);
    const auto overdubbed = loopNow();

    EXPECT_TRUE (engine.undo());

    EXPECT_EQ (engine.status().state, LoopEngine::playing);
    EXPECT_TRUE (loopEquals (beforeOverdub));
    // The entry for redo is the loop as it was when the overdub ended: the whole 1000 samples,
    // with the new sound only in the part that was reached.
    ASSERT_EQ (engine.getRedoHistory().size(), 1u);
    EXPECT_EQ (engine.getRedoHistory()[0].length, loopSamples);
    EXPECT_EQ (engine.getRedoHistory()[0].audio.getNumChannels(), 2);
    for (int k = 0; k < loopSamples; ++k)
        ASSERT_EQ (engine.getRedoHistory()[0].audio.getSample (0, k), overdubbed.getSample (0, k));
}

TEST_F (LoopEngineOperations, WalksOnAnEmptyHistoryTouchNothing)
{
    playWithOneUndoEntry();
    probe.history().clear();
    engine.startOverdub();
    // A second time, because startOverdub() has just added an undo entry of its own.
    probe.history().clear();
    const int changes = engine.status().changeCount;

    EXPECT_FALSE (engine.undo());
    EXPECT_FALSE (engine.redo());
    EXPECT_EQ (engine.backFive(), 0);
    EXPECT_EQ (engine.redoAll(), 0);

    // With nothing to step to, a walk does not even end the overdub.
    EXPECT_EQ (engine.status().state, LoopEngine::overdubbing);
    EXPECT_EQ (engine.status().changeCount, changes);
    EXPECT_TRUE (engine.getRedoHistory().empty());
}

TEST_F (LoopEngineOperations, BackFiveStepsBackAtMostFiveAndRedoWalksForwardThroughTheSkippedStates)
{
    installTagged (0.0f, { 1.0f, 2.0f, 3.0f }, {});
    const int changes = engine.status().changeCount;

    // Three entries allow three steps, and the return value is the number of steps taken.
    EXPECT_EQ (engine.backFive(), 3);
    EXPECT_EQ (loopTag(), 1.0f);
    EXPECT_TRUE (engine.getUndoHistory().empty());
    // Each step puts the loop it leaves at the back of redo: first 0, then 3, then 2. The loop now
    // holds 1.
    EXPECT_EQ (tagsOf (engine.getRedoHistory()), (std::vector<float> { 0.0f, 3.0f, 2.0f }));
    // A walk counts as one change however many steps it takes.
    EXPECT_EQ (engine.status().changeCount, changes + 1);

    // Redo takes from the back, so the way forward is 2, 3 and at last 0, the state the walk began
    // from.
    for (const float expected : { 2.0f, 3.0f, 0.0f })
    {
        EXPECT_TRUE (engine.redo());
        EXPECT_EQ (loopTag(), expected);
    }

    installTagged (0.0f, { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f }, { 9.0f });
    // Seven entries, but five steps at most: the loop passes 7, 6, 5 and 4 and stops at 3, which
    // leaves 1 and 2 in undo. The older redo entry 9 stays at the front, behind everything the
    // walk adds.
    EXPECT_EQ (engine.backFive(), 5);
    EXPECT_EQ (loopTag(), 3.0f);
    EXPECT_EQ (tagsOf (engine.getUndoHistory()), (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (tagsOf (engine.getRedoHistory()), (std::vector<float> { 9.0f, 0.0f, 7.0f, 6.0f, 5.0f, 4.0f }));
}

TEST_F (LoopEngineOperations, BringItBackRestoresTheNewestStateAndUndoWalksBackThroughEveryStep)
{
    // In redo the back entry, 1, is the next state and the front entry, 4, is the newest one.
    installTagged (0.0f, { 8.0f }, { 4.0f, 3.0f, 2.0f, 1.0f });
    const int changes = engine.status().changeCount;

    EXPECT_EQ (engine.redoAll(), 4);
    EXPECT_EQ (loopTag(), 4.0f);
    EXPECT_TRUE (engine.getRedoHistory().empty());
    // The starting loop 0 goes on top of the older entry 8, followed by each state that was
    // passed. The loop ends at 4, which is therefore not in the list.
    EXPECT_EQ (tagsOf (engine.getUndoHistory()), (std::vector<float> { 8.0f, 0.0f, 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (engine.status().changeCount, changes + 1);

    for (const float expected : { 3.0f, 2.0f, 1.0f, 0.0f, 8.0f })
    {
        EXPECT_TRUE (engine.undo());
        EXPECT_EQ (loopTag(), expected);
    }
}

TEST_F (LoopEngineOperations, RestoringAShorterLoopRewindsAPlayPositionPastItsEnd)
{
    std::vector<HistorySnapshot> undo;
    undo.push_back (taggedSnapshot (1.0f, 400));
    undo.push_back (taggedSnapshot (2.0f, 700));
    engine.installLoop (loopSource, loopSamples, true, std::move (undo), {});
    engine.play();
    feeder.feed (512);

    // 512 still lies inside the restored 700 samples, so the position is kept.
    EXPECT_TRUE (engine.undo());
    EXPECT_EQ (engine.status().loopLength, 700);
    EXPECT_EQ (engine.status().playPosition, 512);

    EXPECT_TRUE (engine.undo());
    EXPECT_EQ (engine.status().loopLength, 400);
    // 512 is past the end of the 400 samples restored now, so playback starts from the beginning.
    EXPECT_EQ (engine.status().playPosition, 0);
    EXPECT_EQ (tagsOf (engine.getRedoHistory()).back(), 2.0f);
    // An entry keeps the length of the loop it was made from, not the length of the one that
    // replaces it.
    EXPECT_EQ (engine.getRedoHistory().back().length, 700);
}

TEST_F (LoopEngineOperations, RestoringAnEntryNeverReadsPastTheSamplesItHolds)
{
    engine.installLoop (loopSource, loopSamples, true, {}, {});
    HistorySnapshot claimsMore = taggedSnapshot (1.0f, 300);
    // The entry now claims 5000 samples while its buffer holds 300. The restore has to go by the
    // smaller number, or it would read beyond the buffer.
    claimsMore.length = 5000;

    probe.restoreSnapshot (claimsMore);

    EXPECT_EQ (engine.status().loopLength, 300);
    EXPECT_EQ (engine.getLoopBuffer().getSample (0, 299), 1.0f);
}

TEST_F (LoopEngineOperations, PlaybackGoesOnFromTheSamePositionAcrossUndoAndRedo)
{
    ASSERT_TRUE (engine.setLoop (loopSource, loopSamples));
    engine.play();
    feeder.feed (256);
    engine.startOverdub();
    feeder.feed (320);
    // Copied while no block is running, so it equals the loop that undo moves into redo.
    const auto overdubbed = loopNow();
    ASSERT_EQ (engine.status().playPosition, 576);

    ASSERT_TRUE (engine.undo());
    // The loop continues at 576, where the overdub stopped, while the input continues at its own
    // running index; the two are counted separately.
    int start = feeder.fed;
    auto out = feeder.feed (128);
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ (out.getSample (0, k), engineTestSignal (0, 576 + k) + engineTestSignal (0, start + k)) << k;

    ASSERT_TRUE (engine.redo());
    // 576 plus the 128 samples just played. The next 128 end at 832, before the loop wraps, so the
    // loop can be indexed directly.
    EXPECT_EQ (engine.status().playPosition, 704);
    start = feeder.fed;
    out = feeder.feed (128);
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ (out.getSample (0, k), overdubbed.getSample (0, 704 + k) + engineTestSignal (0, start + k)) << k;
}

//==============================================================================
TEST_F (LoopEngineOperations, ASnapshotCopiesTheLoopsChannelsAndLength)
{
    ASSERT_TRUE (engine.setLoop (loopSource, loopSamples));

    // An empty loop is refused, and no empty entry is left behind, as the size of 1 below shows.
    EXPECT_FALSE (probe.pushSnapshot (LoopHistory::redoList, 0, false));
    EXPECT_TRUE (probe.pushSnapshot (LoopHistory::redoList, 600, false));

    ASSERT_EQ (engine.getRedoHistory().size(), 1u);
    const auto& entry = engine.getRedoHistory()[0];
    EXPECT_EQ (entry.length, 600);
    EXPECT_EQ (entry.audio.getNumChannels(), 2);
    // The buffer is as long as the length asked for, 600, although the loop has 1000 samples.
    EXPECT_EQ (entry.audio.getNumSamples(), 600);
    EXPECT_EQ (entry.audio.getSample (1, 599), engineTestSignal (1, 599));
}

TEST_F (LoopEngineOperations, ASnapshotThatCannotBeAllocatedDropsOldUndoEntriesAndRetries)
{
    struct FailureCase
    {
        // The entries are tagged 0 upwards, oldest first, and the loop to be copied holds 100, so
        // a 100 at the end means that the copy was appended.
        int undoEntries;
        bool mayDropOldest;
        bool intoRedo;
        // How many allocations in a row are made to fail, starting with the first attempt.
        int failures;
        bool appended;
        std::vector<float> undoLeft; // tags of the undo entries left, oldest first
    };

    // With 10 entries and three failures, a quarter (2) goes after the first and 2 of the
    // remaining 8 after the second, which leaves 4 to 9; the third failure gives up. With 8
    // entries and two failures, 2 go, then only 1, because 6 is below 8.
    const FailureCase cases[] = {
        { 10, true, false, 1, true, { 2, 3, 4, 5, 6, 7, 8, 9, 100 } }, // drops the oldest 2, retries
        { 10, true, false, 3, false, { 4, 5, 6, 7, 8, 9 } },           // three attempts, drops twice
        { 8, true, false, 2, true, { 3, 4, 5, 6, 7, 100 } },           // a quarter from 8 entries on, then one
        { 1, true, false, 1, false, { 0 } },                           // one entry: gives up
        { 10, false, false, 1, false, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 10, true, true, 1, true, { 2, 3, 4, 5, 6, 7, 8, 9 } }, // a copy for redo still frees undo
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (testing::Message() << expected.undoEntries << " entries, " << expected.failures << " failures");
        std::vector<float> tags;
        for (int i = 0; i < expected.undoEntries; ++i)
            tags.push_back ((float) i);

        installTagged (100.0f, tags, {});
        // Set after installTagged(), so that the setup's own allocations are not the ones that
        // fail.
        probe.failNextAllocations (expected.failures);

        const auto target = expected.intoRedo ? LoopHistory::redoList : LoopHistory::undoList;
        EXPECT_EQ (probe.pushSnapshot (target, loopSamples, expected.mayDropOldest), expected.appended);

        EXPECT_EQ (tagsOf (engine.getUndoHistory()), expected.undoLeft);
        EXPECT_EQ (engine.getRedoHistory().size(), expected.intoRedo && expected.appended ? 1u : 0u);
        // Failures that were not used up must not hit the setup of the next case.
        probe.failNextAllocations (0);
    }
}

TEST_F (LoopEngineOperations, AWalkWithoutMemoryForTheCurrentLoopEndsTheOverdubAndStepsNowhere)
{
    const std::function<bool (LoopEngine&)> walks[] = {
        [] (LoopEngine& e) { return e.undo(); },
        [] (LoopEngine& e) { return e.redo(); },
        [] (LoopEngine& e) { return e.backFive() != 0; },
        [] (LoopEngine& e) { return e.redoAll() != 0; },
    };

    for (const auto& walk : walks)
    {
        installTagged (0.0f, { 1.0f, 2.0f }, { 3.0f });
        engine.play();
        // Also adds the current loop, tag 0, to undo, which is why the lists checked below end in
        // 0. No block is fed during the overdub, so the loop keeps that tag.
        engine.startOverdub(); // empties redo; put it back
        probe.history().push (LoopHistory::redoList, taggedSnapshot (3.0f, loopSamples));
        // Read after startOverdub(), which counts as a change itself; the failed walk must add
        // none.
        const int changes = engine.status().changeCount;
        probe.failNextAllocations (3);

        EXPECT_FALSE (walk (engine));

        EXPECT_EQ (engine.status().state, LoopEngine::playing);
        // Nothing was dropped to make room: a walk that cannot keep the current loop leaves both
        // histories as they were.
        EXPECT_EQ (tagsOf (engine.getUndoHistory()), (std::vector<float> { 1.0f, 2.0f, 0.0f }));
        EXPECT_EQ (tagsOf (engine.getRedoHistory()), (std::vector<float> { 3.0f }));
        EXPECT_EQ (loopTag(), 0.0f);
        EXPECT_EQ (engine.status().changeCount, changes);
        probe.failNextAllocations (0);
    }
}

TEST_F (LoopEngineOperations, AnOverdubStartsEvenWhenItsUndoEntryCannotBeMade)
{
    playWithOneUndoEntry();
    const int changes = engine.status().changeCount;
    // Covers all three attempts a snapshot may make.
    probe.failNextAllocations (3);

    engine.startOverdub();

    EXPECT_EQ (engine.status().state, LoopEngine::overdubbing);
    // Still the entry from the setup: a single one is not given up to make room for the new copy.
    EXPECT_EQ (engine.getUndoHistory().size(), 1u);
    // The overdub counts as a change although no undo entry was made for it.
    EXPECT_EQ (engine.status().changeCount, changes + 1);
}

//==============================================================================
TEST_F (LoopEngineOperations, InstallLoopReplacesLoopAndHistoriesAndLeavesTheEngineStopped)
{
    playWithOneUndoEntry();
    // Installing out of Echo Stop shows that its read position, gain and fade are set back too.
    engine.stop();
    feeder.feed (64);
    const int changes = engine.status().changeCount;

    std::vector<HistorySnapshot> undo, redo;
    undo.push_back (taggedSnapshot (1.0f, 500));
    redo.push_back (taggedSnapshot (2.0f, 600));
    redo.push_back (taggedSnapshot (3.0f, 700));
    // One channel and more samples than are used: 800 of the 900 are installed, and both loop
    // channels receive the single source channel.
    const auto mono = makeEngineBuffer (1, 900, engineTestSignal);

    engine.installLoop (mono, 800, false, std::move (undo), std::move (redo));

    EXPECT_EQ (engine.status().state, LoopEngine::idle);
    EXPECT_EQ (engine.status().loopLength, 800);
    EXPECT_EQ (engine.status().playPosition, 0);
    // Set to the length, as if a take of 800 samples had just been recorded.
    EXPECT_EQ (engine.status().recordPosition, 800);
    EXPECT_EQ (probe.echoReadPosition(), 0);
    EXPECT_EQ (probe.echoGain(), 0.0f);
    EXPECT_FALSE (probe.isEchoFadeDone());
    EXPECT_TRUE (probe.isEchoReverbResetRequested());
    // Taken over from the third argument, false here; the second install below passes true.
    EXPECT_FALSE (probe.isStartBlended());
    EXPECT_FALSE (engine.status().resetRequested);
    EXPECT_EQ (engine.status().changeCount, changes + 1);
    EXPECT_EQ (tagsOf (engine.getUndoHistory()), (std::vector<float> { 1.0f }));
    EXPECT_EQ (tagsOf (engine.getRedoHistory()), (std::vector<float> { 2.0f, 3.0f }));

    for (int k = 0; k < 800; ++k)
    {
        ASSERT_EQ (engine.getLoopBuffer().getSample (0, k), engineTestSignal (0, k));
        ASSERT_EQ (engine.getLoopBuffer().getSample (1, k), engineTestSignal (0, k));
    }

    // A source marked as clear gives silence.
    juce::AudioBuffer<float> silent (2, 300);
    silent.clear();
    // The first 300 samples still hold the previous loop, so a copy that skipped a source marked
    // as clear would leave them audible.
    engine.installLoop (silent, 300, true, {}, {});
    EXPECT_EQ (engine.getLoopBuffer().getMagnitude (0, 300), 0.0f);
    EXPECT_TRUE (probe.isStartBlended());
}

TEST_F (LoopEngineOperations, InstallLoopRefusesWhatDoesNotFit)
{
    playWithOneUndoEntry();
    const auto before = loopNow();
    const int changes = engine.status().changeCount;
    // One sample longer than the capacity, so the source really holds what is asked for and only
    // the capacity can be the reason to refuse.
    const auto longSource = makeEngineBuffer (2, engine.status().capacity + 1, [] (int, int) { return 0.5f; });
    // Has enough samples for the 500 asked for, so only the missing channels can be the reason to
    // refuse.
    const juce::AudioBuffer<float> noChannels (0, 2000);

    const std::pair<const juce::AudioBuffer<float>*, int> refused[] = {
        { &loopSource, 0 },
        { &loopSource, -5 },
        { &loopSource, loopSamples + 1 },              // more than the source holds
        { &longSource, engine.status().capacity + 1 }, // longer than the loop can be
        { &noChannels, 500 },
    };

    for (const auto& [source, length] : refused)
    {
        SCOPED_TRACE (length);
        engine.installLoop (*source, length, true, {}, {});

        EXPECT_EQ (engine.status().state, LoopEngine::playing);
        EXPECT_TRUE (loopEquals (before));
        EXPECT_EQ (engine.getUndoHistory().size(), 1u);
        EXPECT_EQ (engine.status().changeCount, changes);
        // The checks come before any wait: a refused call neither stops playback nor sleeps.
        EXPECT_EQ (time.sleptMilliseconds, 0.0);
    }
}

TEST_F (LoopEngineOperations, InstallLoopTakesAResetTheAudioThreadNeverCameFor)
{
    playWithOneUndoEntry();
    engine.clear(); // the audio thread stalls before it takes this reset

    // The waits for a block and for the reset both give up here, so the install has to withdraw
    // the request itself.
    engine.installLoop (loopSource, loopSamples, true, {}, {});

    EXPECT_EQ (time.sleptMilliseconds, 402.0); // both waits ran out
    EXPECT_FALSE (engine.status().resetRequested);
    // If the old reset were still pending, this block would empty the loop that was just
    // installed.
    feeder.feed (64);
    EXPECT_EQ (engine.status().loopLength, loopSamples);
    EXPECT_EQ (engine.getLoopBuffer().getSample (0, 10), engineTestSignal (0, 10));
}

TEST_F (LoopEngineOperations, SetLoopAcceptsLengthsFromTheShortestTakeToTheCapacity)
{
    const auto full = makeEngineBuffer (2, engine.status().capacity + 1, [] (int, int) { return 0.5f; });

    // At 4,000 Hz these are 199, 200, 240,000 and 240,001: both limits and the first length beyond
    // each.
    const std::pair<int, bool> lengths[] = {
        { engine.status().minLoopLength - 1, false },
        { engine.status().minLoopLength, true },
        { engine.status().capacity, true },
        { engine.status().capacity + 1, false },
    };

    for (const auto& [length, accepted] : lengths)
    {
        SCOPED_TRACE (length);
        // Puts a known loop of 300 unblended samples in place, so a refusal can be told from an
        // accepted length and from the case before.
        engine.installLoop (loopSource, 300, false, {}, {});
        const int changes = engine.status().changeCount;

        EXPECT_EQ (engine.setLoop (full, length), accepted);

        EXPECT_EQ (engine.status().loopLength, accepted ? length : 300);
        EXPECT_EQ (probe.isStartBlended(), accepted); // every accepted length is longer than two fades
        EXPECT_EQ (engine.status().changeCount, changes + (accepted ? 1 : 0));
    }

    // The length of 300 is allowed, but the source holds one sample less.
    EXPECT_FALSE (engine.setLoop (makeEngineBuffer (2, 299, engineTestSignal), 300));
    EXPECT_FALSE (engine.setLoop (juce::AudioBuffer<float> (0, 500), 300));
}

TEST_F (LoopEngineOperations, SetMaxLoopSecondsLimitsTakesWithinTheCapacity)
{
    // 2.5 seconds at 4,000 Hz are 10,000 samples.
    engine.setMaxLoopSeconds (2.5);
    EXPECT_EQ (engine.status().maxLoopLength, 10000);
    // Zero is ignored and the previous limit stays.
    engine.setMaxLoopSeconds (0.0);
    EXPECT_EQ (engine.status().maxLoopLength, 10000);
    // 480,000 samples would be twice the capacity, so the limit is held at 240,000.
    engine.setMaxLoopSeconds (120.0);
    EXPECT_EQ (engine.status().maxLoopLength, engine.status().capacity);
}

//==============================================================================
TEST_F (LoopEngineOperations, OperationsWaitOnlyAsLongAsTheirRulesSay)
{
    struct WaitCase
    {
        const char* what;
        // Gets the fixture as an argument, so the lambdas in the table need no captures.
        std::function<void (LoopEngineOperations&)> run;
        double waited; // in fake milliseconds: a timeout of t runs out after t + 1 looks
    };

    // No block runs during these calls, so a wait that is entered runs to its end: 51 for the end
    // of an overdub, 201 for a stop, and 402 when a pending reset adds a second wait of 201. The
    // last two cases mark the limit up to which the audio thread counts as running: 500 ms since
    // its last block still leads to a wait, 501 ms does not.
    const WaitCase cases[] = {
        { "ending an overdub", [] (LoopEngineOperations& t) { t.engine.startOverdub(); t.engine.endOverdub(); }, 51.0 },
        { "undo while overdubbing", [] (LoopEngineOperations& t) { t.engine.startOverdub(); t.engine.undo(); }, 51.0 },
        { "undo while playing", [] (LoopEngineOperations& t) { t.engine.undo(); }, 0.0 },
        { "ending no overdub", [] (LoopEngineOperations& t) { t.engine.endOverdub(); }, 0.0 },
        { "operations that never wait", [] (LoopEngineOperations& t) {
             t.engine.startOverdub();
             t.engine.switchOverdubToPlay();
             t.engine.play();
             t.engine.stop();
             t.engine.startRecording();
             t.engine.clear();
         },
          0.0 },
        { "stop and wait", [] (LoopEngineOperations& t) { t.engine.stopAndWait(); }, 201.0 },
        { "stop and wait with a reset pending", [] (LoopEngineOperations& t) { t.engine.clear(); t.engine.stopAndWait(); }, 402.0 },
        { "install 500 ms after the last block", [] (LoopEngineOperations& t) {
             t.time.advance (500);
             t.engine.setLoop (loopSource, loopSamples);
         },
          201.0 },
        { "install 501 ms after the last block", [] (LoopEngineOperations& t) {
             t.time.advance (501);
             t.engine.setLoop (loopSource, loopSamples);
         },
          0.0 },
    };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.what);
        // Runs new blocks for each case, so the time since the last block starts afresh even after
        // a case that moved the clock on.
        playWithOneUndoEntry();
        // Set back after the setup, so only the waits of the operation itself are counted.
        time.sleptMilliseconds = 0;

        expected.run (*this);

        EXPECT_EQ (time.sleptMilliseconds, expected.waited);
    }
}

TEST_F (LoopEngineOperations, AWaitEndsWithTheBlockInProgress)
{
    playWithOneUndoEntry();
    // Each sleep now runs one block, as an audio thread would: the first look finds none finished,
    // the wait sleeps 1 ms, and the second look finds the block done.
    time.onSleep = [this] { feeder.feed (64); };

    engine.startOverdub();
    time.sleptMilliseconds = 0;
    engine.endOverdub();
    EXPECT_EQ (time.sleptMilliseconds, 1.0);

    // The block that ends the first wait takes the reset, so there is no second wait.
    engine.clear();
    time.sleptMilliseconds = 0;
    engine.stopAndWait();
    EXPECT_EQ (time.sleptMilliseconds, 1.0);
    EXPECT_FALSE (engine.status().resetRequested);
}

TEST_F (LoopEngineOperations, WithAnAudioThreadRunningTheWalksWaitForItsBlockAndPlayOn)
{
    ASSERT_TRUE (engine.setLoop (loopSource, loopSamples));
    engine.play();

    // A real audio thread, but the clock seam decides what the waits see: the thread counts as
    // running however late its last block was, and each look a wait takes lasts until the thread
    // has finished one more block (a millisecond of the wait's time). A wait that ends with the
    // block takes one look at most; one that ignored the block would time out after 51 or 201.
    int looks = 0;
    double waitedMs = 0.0;
    bool stalled = false;
    LoopEngine::Clock clock;
    // A clock that stands still makes the last block look 0 ms old at all times, so a busy machine
    // cannot make the engine take the thread for stopped and skip the wait.
    clock.milliseconds = [] { return uint32_t { 1000000 }; };
    // Moves only when a wait sleeps, so the waits' timeouts count looks and not real time.
    clock.millisecondsHiRes = [&waitedMs] { return waitedMs; };
    clock.sleep = [this, &looks, &waitedMs, &stalled] (int ms) {
        ++looks;
        waitedMs += ms;
        // Noted inside the sleep, so each look waits for a block that finishes after it began.
        const auto finished = probe.blockCount();
        stalled |= ! eventually ([this, finished] { return probe.blockCount() > finished; });
    };
    engine.setClock (clock);

    // Declared before the thread that fills it, so it is destroyed after the thread object, even
    // when an ASSERT ends the test early.
    juce::AudioBuffer<float> block (2, 64); // the audio thread's alone

    RepeatingThread audio ([this, &block] {
        // Filled anew before each call, so the input is the same whatever process() left in the
        // block. It must not be silence, or the overdub would not change the loop and the
        // comparisons below would prove nothing.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f / 256.0f, 64);

        engine.process (block, nullptr);
    });

    auto blocksPass = [this] (int64_t count) {
        // Counts from the moment of the call, so blocks that finished earlier do not help.
        const auto target = probe.blockCount() + count;
        return eventually ([this, target] { return probe.blockCount() >= target; });
    };

    ASSERT_TRUE (blocksPass (10)) << "the audio thread ran no blocks";
    // Copied while the engine only plays, which does not alter the loop.
    const auto beforeOverdub = loopNow();
    engine.startOverdub();
    ASSERT_TRUE (blocksPass (10));

    looks = 0;
    const auto blocksBefore = probe.blockCount();
    EXPECT_TRUE (engine.undo());
    // At least one block finished during undo(), so it did wait for the thread before it touched
    // the loop.
    EXPECT_GT (probe.blockCount(), blocksBefore);
    EXPECT_LT (looks, 50); // ended by the block, not by the timeout

    // Once the overdub has ended nothing more reaches the loop, neither the restored one nor
    // the overdubbed one kept for redo.
    EXPECT_EQ (engine.status().state, LoopEngine::playing);
    ASSERT_EQ (engine.getRedoHistory().size(), 1u);
    // A real copy, because the redo() below takes the entry out of the history.
    const auto overdubbed = engine.getRedoHistory()[0].audio;
    EXPECT_FALSE (loopEquals (overdubbed));
    // Ten more blocks give a late overdub write the chance to show up in the restored loop.
    ASSERT_TRUE (blocksPass (10));
    EXPECT_TRUE (loopEquals (beforeOverdub));

    EXPECT_TRUE (engine.redo());
    ASSERT_TRUE (blocksPass (10));
    EXPECT_TRUE (loopEquals (overdubbed));
    EXPECT_EQ (engine.status().state, LoopEngine::playing);

    looks = 0;
    engine.installLoop (loopSource, 500, true, {}, {});
    // A wait that ignored the finished block would alone take 201 looks.
    EXPECT_LT (looks, 200);
    ASSERT_TRUE (blocksPass (10));
    EXPECT_EQ (engine.status().loopLength, 500);

    audio.stop();
    EXPECT_FALSE (stalled) << "a wait's look never saw the audio thread finish a block";
}
