/*
 * Drives a TransportController the way a player would and checks both the word each press returns
 * and the state the engine ends up in. Presses go through the controller to the engine, and some
 * take effect only once audio has run, so the tests alternate presses with blocks of audio. Time
 * is passed in by hand in milliseconds, which lets the debounce and the held STOP be tested right
 * at their limits without waiting.
 */
#include "engine/looper/TransportController.h"
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    using Source = TransportController::PressSource;

    /** A prepared engine on a fake clock and the transport that plays it, with a millisecond
        clock of the transport's own. Presses come a second apart unless a test says otherwise,
        far beyond the REC/PLAY debounce. */
    struct Transport
    {
        // At 44100 Hz a block lasts about 11.6 ms. Feeding audio does not move nowMs, so audio
        // time and press time advance separately.
        static constexpr int blockSize = 512;

        // Moves the clock on before pressing, so nowMs afterwards is the time of this press. Tests
        // of the debounce call pressRecPlay themselves, because this second would hide it.
        juce::String recPlay()
        {
            nowMs += 1000;
            return transport.pressRecPlay (nowMs);
        }

        void runAudio (int blocks) { rig.feeder.feed (blocks * blockSize); }

        LoopEngine::Status engine() const { return rig.engine.status(); }

        /** Records a take of about a tenth of a second and lets it close, so that a loop plays. */
        void recordLoop()
        {
            // gtest's fatal assertions need a function that returns void, and a failure here
            // leaves this helper only, not the test that called it.
            ASSERT_EQ (recPlay(), "REC");
            // 10 blocks are 5120 samples, more than the shortest loop of 2205 at this rate. The 6
            // blocks after the second press give the take time to close, since PLAY is answered
            // before that has happened.
            runAudio (10);
            ASSERT_EQ (recPlay(), "PLAY");
            runAudio (6);
            ASSERT_EQ (engine().state, (int) LoopEngine::playing);
            ASSERT_GT (engine().loopLength, 0);
        }

        // Needs a loop that is already playing, otherwise the first press would not answer DUB.
        // Each call adds one undo entry.
        void overdub()
        {
            ASSERT_EQ (recPlay(), "DUB");
            runAudio (6);
            ASSERT_EQ (recPlay(), "PLAY");
            runAudio (6);
        }

        EngineRig rig { 44100.0, blockSize };
        // Must stay below rig: members are initialised in the order they are declared, and the
        // transport is given rig's engine.
        TransportController transport { rig.engine };
        juce::uint32 nowMs = 50'000'000;
    };
}

TEST (TransportController, AMusicianRecordsOverdubsAndWalksTheHistory)
{
    Transport t;

    EXPECT_EQ (t.recPlay(), "REC");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::recording);

    t.runAudio (10);
    EXPECT_EQ (t.recPlay(), "PLAY") << "said at once, before the take has closed";
    t.runAudio (6);
    ASSERT_EQ (t.engine().state, (int) LoopEngine::playing);
    ASSERT_GT (t.engine().loopLength, 0);

    EXPECT_EQ (t.recPlay(), "DUB");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::overdubbing);
    t.runAudio (6);
    EXPECT_EQ (t.recPlay(), "PLAY");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::playing);
    t.runAudio (6);

    t.overdub();
    t.overdub();
    // One entry for each of the three overdubs; the first take adds none.
    ASSERT_EQ (t.engine().undoSize, 3u);

    EXPECT_EQ (t.transport.pressUndo(), "UNDO");
    EXPECT_EQ (t.transport.pressRedo(), "REDO");
    EXPECT_EQ (t.engine().undoSize, 3u);
    EXPECT_EQ (t.engine().redoSize, 0u);

    // Asks for five steps with three available, so it takes those three and still reports BACK 5.
    // All of them move to the redo list, where the next press fetches them from.
    EXPECT_EQ (t.transport.pressBack5(), "BACK 5") << "three steps are enough";
    EXPECT_EQ (t.engine().undoSize, 0u);
    EXPECT_EQ (t.engine().redoSize, 3u);

    EXPECT_EQ (t.transport.pressBringItBack(), "ALL BACK");
    EXPECT_EQ (t.engine().undoSize, 3u);
    EXPECT_EQ (t.engine().redoSize, 0u);
    EXPECT_EQ (t.engine().state, (int) LoopEngine::playing) << "the walks leave playback running";
}

TEST (TransportController, StopRingsOutWithEchoStopAndCutsOffWithout)
{
    Transport t;
    t.recordLoop();

    EXPECT_EQ (t.transport.pressStop(), "STOPPED");
    // Echo stop is on unless a test turns it off, so STOP first leads to a ringing-out state
    // instead of idle.
    EXPECT_EQ (t.engine().state, (int) LoopEngine::echoStopping);

    t.runAudio (2);
    EXPECT_EQ (t.recPlay(), "PLAY");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::playing);
    EXPECT_EQ (t.engine().playPosition, 0) << "from the top of the loop";

    t.rig.engine.setEchoStopActive (false);
    // Moves playback away from the start, so that the position of 0 after STOP shows a reset and
    // not a loop that never moved.
    t.runAudio (3);
    EXPECT_EQ (t.transport.pressStop(), "STOPPED");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::idle);
    EXPECT_EQ (t.engine().playPosition, 0);
    EXPECT_GT (t.engine().loopLength, 0) << "stopping keeps the loop";
}

TEST (TransportController, ClearEmptiesEverythingAndLightsTheClearLightUntilTheNextAction)
{
    Transport t;
    t.recordLoop();
    t.overdub();

    EXPECT_EQ (t.transport.pressClear(), "CLEARED");
    EXPECT_EQ (t.engine().state, (int) LoopEngine::idle);
    EXPECT_EQ (t.engine().undoSize, 0u);
    EXPECT_EQ (t.engine().redoSize, 0u);
    EXPECT_TRUE (t.transport.isClearedLedLit());

    EXPECT_EQ (t.transport.pressUndo(), "NO UNDO");
    EXPECT_FALSE (t.transport.isClearedLedLit()) << "an action that finds nothing to do also puts it out";

    // The undo press has put the light out, so it is lit again here; otherwise the last check
    // would pass without REC having done anything.
    t.transport.pressClear();
    t.runAudio (1);
    EXPECT_EQ (t.recPlay(), "REC") << "a cleared loop records anew";
    EXPECT_EQ (t.engine().state, (int) LoopEngine::recording);
    EXPECT_FALSE (t.transport.isClearedLedLit());
}

TEST (TransportController, EveryActionOnAnEmptyLooperSaysSo)
{
    // REC/PLAY is left out because it takes a time and so does not fit the member pointer. STOP
    // goes straight to idle here even with echo stop on, as there is no loop to ring out.
    struct Case
    {
        const char* action;
        juce::String (TransportController::*press)();
        const char* word;
        bool lightsClear;
    };
    const Case cases[] = {
        { "UNDO", &TransportController::pressUndo, "NO UNDO", false },
        { "REDO", &TransportController::pressRedo, "NO REDO", false },
        { "BACK 5", &TransportController::pressBack5, "NO UNDO", false },
        { "BRING IT BACK!", &TransportController::pressBringItBack, "NO REDO", false },
        { "STOP", &TransportController::pressStop, "STOPPED", false },
        { "CLEAR", &TransportController::pressClear, "CLEARED", true },
    };

    for (const auto& c : cases)
    {
        Transport t;
        // The inner parentheses are required: a call binds tighter than .* does.
        EXPECT_EQ ((t.transport.*c.press)(), c.word) << c.action;
        EXPECT_EQ (t.engine().state, (int) LoopEngine::idle) << c.action;
        EXPECT_EQ (t.transport.isClearedLedLit(), c.lightsClear) << c.action;
    }
}

TEST (TransportController, RecPlayIgnoresASecondPressWithinSixtyMilliseconds)
{
    struct Case
    {
        juce::uint32 gapMs;
        bool secondActs;
    };
    // The limit itself counts as far enough apart: 59 ms is ignored and answers with an empty
    // string, 60 ms acts.
    const Case cases[] = { { 0, false }, { 59, false }, { 60, true }, { 500, true } };

    for (const auto& c : cases)
    {
        Transport t;
        ASSERT_EQ (t.transport.pressRecPlay (t.nowMs), "REC");
        EXPECT_EQ (t.transport.pressRecPlay (t.nowMs + c.gapMs), c.secondActs ? "PLAY" : "") << c.gapMs;

        // A take asked to close does so once it is long enough; an ignored press asked nothing.
        t.runAudio (10);
        // With the second press accepted, the take was asked to close before any audio had
        // arrived. The 5120 samples fed since then pass the shortest loop, so it is playing by
        // now.
        EXPECT_EQ (t.engine().state, c.secondActs ? (int) LoopEngine::playing : (int) LoopEngine::recording) << c.gapMs;
    }
}

TEST (TransportController, AnIgnoredRecPlayLeavesTheClearLightAndTheDebounceAlone)
{
    Transport t;
    const auto pressedAt = t.nowMs;
    t.transport.pressRecPlay (pressedAt);
    t.transport.pressClear();

    EXPECT_EQ (t.transport.pressRecPlay (pressedAt + 59), "");
    EXPECT_TRUE (t.transport.isClearedLedLit());

    // Had the ignored press restarted the timing, this one would come 1 ms after it and be ignored
    // too. CLEAR in between does not reset the timing either.
    EXPECT_EQ (t.transport.pressRecPlay (pressedAt + 60), "REC") << "timed from the press that acted";
    EXPECT_FALSE (t.transport.isClearedLedLit());
}

TEST (TransportController, StopHeldTwoSecondsClearsAndShorterStops)
{
    struct Case
    {
        juce::uint32 heldMs;
        const char* word;
        bool cleared;
    };
    // 2000 ms is the first length that clears; 1999 still stops.
    const Case cases[] = { { 100, "STOPPED", false }, { 1999, "STOPPED", false }, { 2000, "CLEARED", true }, { 4000, "CLEARED", true } };

    for (const auto source : { Source::button, Source::midi })
    {
        for (const auto& c : cases)
        {
            Transport t;
            // Without this a short STOP would leave the engine in echoStopping, and the check for
            // idle below holds for both outcomes.
            t.rig.engine.setEchoStopActive (false);
            t.recordLoop();
            t.overdub();

            t.transport.stopPressed (source, t.nowMs);
            const auto word = t.transport.stopReleased (source, t.nowMs + c.heldMs);

            const auto label = juce::String ("source ") + juce::String ((int) source) + ", held " + juce::String (c.heldMs);
            EXPECT_EQ (word, c.word) << label;
            // The overdub left one undo entry, so an empty undo list tells a clear from a stop,
            // which both end in idle.
            EXPECT_EQ (t.engine().undoSize == 0, c.cleared) << label;
            EXPECT_EQ (t.engine().state, (int) LoopEngine::idle) << label;
            EXPECT_EQ (t.transport.isClearedLedLit(), c.cleared) << label;
        }
    }
}

TEST (TransportController, AStopReleaseWithoutARecordedPressIsAlwaysAShortPress)
{
    Transport t;
    t.recordLoop();
    t.overdub();

    // A click from the keyboard or accessibility, long after any press the transport kept.
    EXPECT_EQ (t.transport.stopReleased (Source::button, t.nowMs + 60'000), "STOPPED");
    EXPECT_GT (t.engine().undoSize, 0u);

    // A press that ended without acting (released off the button) leaves no time behind.
    t.transport.stopPressed (Source::button, t.nowMs);
    t.transport.stopPressEnded (Source::button);
    // 3000 ms would be enough to clear if the abandoned press were still remembered.
    EXPECT_EQ (t.transport.stopReleased (Source::button, t.nowMs + 3000), "STOPPED");
    EXPECT_GT (t.engine().undoSize, 0u);

    // A release uses its press up: the next release has none.
    t.transport.stopPressed (Source::button, t.nowMs);
    EXPECT_EQ (t.transport.stopReleased (Source::button, t.nowMs + 100), "STOPPED");
    EXPECT_EQ (t.transport.stopReleased (Source::button, t.nowMs + 5000), "STOPPED");
    EXPECT_GT (t.engine().undoSize, 0u);
}

TEST (TransportController, EachSourceTimesItsOwnStopPress)
{
    Transport t;
    t.recordLoop();
    t.overdub();

    t.transport.stopPressed (Source::midi, t.nowMs);
    // Ending the button's press must not touch the MIDI one, which is still running and has to
    // clear when released 5000 ms after it began.
    t.transport.stopPressEnded (Source::button);
    EXPECT_EQ (t.transport.stopReleased (Source::button, t.nowMs + 5000), "STOPPED") << "the button had no press";
    EXPECT_GT (t.engine().undoSize, 0u);

    EXPECT_EQ (t.transport.stopReleased (Source::midi, t.nowMs + 5000), "CLEARED") << "MIDI's own press was held";
    EXPECT_EQ (t.engine().undoSize, 0u);
}

TEST (TransportController, AStopPressIsHeldUntilItsReleaseOrItsEnd)
{
    Transport t;
    t.recordLoop();
    t.overdub();

    EXPECT_FALSE (t.transport.isStopHeld (Source::midi));
    t.transport.stopPressed (Source::midi, t.nowMs);
    EXPECT_TRUE (t.transport.isStopHeld (Source::midi));
    EXPECT_FALSE (t.transport.isStopHeld (Source::button)) << "each source has its own press";

    t.transport.stopPressEnded (Source::midi);
    EXPECT_FALSE (t.transport.isStopHeld (Source::midi));

    t.transport.stopPressed (Source::midi, t.nowMs);
    t.transport.stopReleased (Source::midi, t.nowMs + 10);
    EXPECT_FALSE (t.transport.isStopHeld (Source::midi)) << "the release used the press up";

    // A source that times its presses itself gets the same rule.
    EXPECT_EQ (t.transport.stopHeldFor (1999), "STOPPED");
    EXPECT_GT (t.engine().undoSize, 0u);
    EXPECT_EQ (t.transport.stopHeldFor (2000), "CLEARED");
    EXPECT_EQ (t.engine().undoSize, 0u);
}

TEST (TransportController, ATakeTheEngineClosesByItselfTurnsAShownRecIntoPlay)
{
    struct Case
    {
        const char* shown;
        const char* replacement;
    };
    // Only an exact REC is replaced. Any other word, even in lower case, stays as shown, which the
    // empty string stands for.
    const Case cases[] = { { "REC", "PLAY" }, { "rec", "" }, { "UNDO", "" } };

    for (const auto& c : cases)
    {
        Transport t;
        // 0.1 seconds are 4410 samples, so the take reaches its limit during the ninth block.
        t.rig.engine.setMaxLoopSeconds (0.1);

        t.recPlay();
        EXPECT_EQ (t.transport.followEngine ("REC"), "") << "the take is still running";

        // Stops feeding once the take has closed. The bound of 40 blocks keeps a take that never
        // closes from hanging the test; the assertion below then fails.
        for (int i = 0; i < 40 && t.engine().state == LoopEngine::recording; ++i)
            t.runAudio (1);

        ASSERT_EQ (t.engine().state, (int) LoopEngine::playing);
        EXPECT_EQ (t.transport.followEngine (c.shown), c.replacement) << c.shown;
        EXPECT_EQ (t.transport.followEngine (c.shown), "") << c.shown << ": once, at the take's end";
    }
}
