/*
 * Presses the window's transport buttons and compares the status word, the colours of the two
 * lights in a rendered picture, and the engine's state and history. Tests that need a loop get one
 * from playLoopWithHistory(0), and overdub() adds undo steps to it. Words follow a press at once,
 * while the engine may need audio blocks to catch up, so runAudio() comes before checks on a
 * finished take. How long a press lasted, or how soon it followed another, is set through the
 * harness clock.
 */
#include "fixtures/EditorHarness.h"
#include "fixtures/LoopEngineTestProbe.h"

#include <gtest/gtest.h>

namespace
{
    // One point inside each light, in window coordinates. They move with the faceplate's layout.
    constexpr int stateLedX = 161, stateLedY = 641;
    constexpr int clearLedX = 642, clearLedY = 456;

    // Renders the window anew on each call, so the result is always current. To compare several
    // points of the same picture, take one snapshot instead.
    juce::uint32 pixel (EditorHarness& harness, int x, int y)
    {
        return harness.snapshot().getPixelAt (x, y).getARGB();
    }

    // Adds one undo step to a loop that is already playing, and leaves it playing. The audio after
    // each press keeps the presses apart, so calls can follow one another. A failed ASSERT only
    // leaves this helper, not the test that called it.
    void overdub (EditorHarness& harness)
    {
        harness.click ("REC/PLAY");
        ASSERT_EQ (harness.status(), "DUB");
        harness.runAudio (EditorHarness::blocksBetweenPresses);
        harness.click ("REC/PLAY");
        ASSERT_EQ (harness.status(), "PLAY");
        harness.runAudio (EditorHarness::blocksBetweenPresses);
    }
}

// What each press does is the transport's rule (tests/engine/TransportControllerTests.cpp); these
// show that the window's buttons reach it and that its words and lights reach the faceplate.

TEST (TransportActions, RecPlayShowsItsWordsAndTheStateLightFollows)
{
    EditorHarness harness;
    auto& engine = harness.processor.getEngine();

    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "REC");
    // The state light is red while recording, green while playing and orange while overdubbing.
    EXPECT_EQ (pixel (harness, stateLedX, stateLedY), 0xFFFF0000u);

    harness.runAudio (10);
    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "PLAY") << "shown at once, before the take has closed";
    // The engine closes the take while processing audio, so its state can be checked only after
    // these blocks.
    harness.runAudio (EditorHarness::blocksBetweenPresses);
    ASSERT_EQ (engine.status().state, (int) LoopEngine::playing);
    EXPECT_EQ (pixel (harness, stateLedX, stateLedY), 0xFF008000u);

    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "DUB");
    EXPECT_EQ (pixel (harness, stateLedX, stateLedY), 0xFFFFA500u);
    harness.runAudio (EditorHarness::blocksBetweenPresses);
    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "PLAY");
    EXPECT_EQ (pixel (harness, stateLedX, stateLedY), 0xFF008000u);
}

TEST (TransportActions, EachButtonFiresItsOwnAction)
{
    EditorHarness harness;
    harness.playLoopWithHistory (0);
    overdub (harness);
    overdub (harness);

    struct Step
    {
        const char* button;
        const char* word;
        size_t undoSize, redoSize;
    };
    // The rows share one looper and build on each other, so their order matters. Two overdubs give
    // 2 undo and 0 redo steps; UNDO makes that 1 and 1, and REDO restores 2 and 0. BACK 5 takes
    // the two steps there are, giving 0 and 2, and BRING IT BACK! returns both. STOP keeps the
    // history, and CLEAR empties it.
    const Step steps[] = { { "UNDO", "UNDO", 1, 1 }, { "REDO", "REDO", 2, 0 }, { "BACK 5", "BACK 5", 0, 2 }, { "BRING IT BACK!", "ALL BACK", 2, 0 }, { "STOP", "STOPPED", 2, 0 }, { "CLEAR", "CLEARED", 0, 0 } };

    for (const auto& step : steps)
    {
        harness.click (step.button);
        const auto engine = harness.processor.getEngine().status();
        EXPECT_EQ (harness.status(), step.word) << step.button;
        EXPECT_EQ (engine.undoSize, step.undoSize) << step.button;
        EXPECT_EQ (engine.redoSize, step.redoSize) << step.button;
    }
}

TEST (TransportActions, EveryActionOnAnEmptyLooperSaysSo)
{
    struct Case
    {
        const char* button;
        const char* word;
    };
    // BACK 5 and BRING IT BACK! share the words of UNDO and REDO when there is nothing to step
    // through. STOP and CLEAR report as usual even on an empty looper.
    const Case cases[] = { { "UNDO", "NO UNDO" }, { "REDO", "NO REDO" }, { "BACK 5", "NO UNDO" }, { "BRING IT BACK!", "NO REDO" }, { "STOP", "STOPPED" }, { "CLEAR", "CLEARED" } };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.click (c.button);
        EXPECT_EQ (harness.status(), c.word) << c.button;
        EXPECT_EQ (harness.processor.getEngine().status().state, (int) LoopEngine::idle) << c.button;
    }
}

TEST (TransportActions, StopShowsEchoStopOnTheLightsAndTheSwitchCutsItOff)
{
    EditorHarness harness;
    auto& engine = harness.processor.getEngine();
    harness.playLoopWithHistory (0);

    harness.click ("STOP");
    EXPECT_EQ (harness.status(), "STOPPED");
    // Echo stop is on by default, so STOP leads to this state first and not straight to idle.
    EXPECT_EQ (engine.status().state, (int) LoopEngine::echoStopping);

    const auto snapshot = harness.snapshot();
    EXPECT_EQ (snapshot.getPixelAt (clearLedX, clearLedY).getARGB(), 0xFF0000FFu);
    // The light is half transparent, alpha 0x80 of 0xFF, so the expected colour is mixed from the
    // bare faceplate at the same point. The tolerance of 12 allows for differences in blending.
    const auto socket = EditorHarness::faceplatePicture().getPixelAt (stateLedX, stateLedY);
    EXPECT_LE (colourDistance (snapshot.getPixelAt (stateLedX, stateLedY), socket.overlaidWith (juce::Colour (0x800000FF))), 12)
        << "the state light shows blue at half strength over its socket";

    harness.runAudio (2);
    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "PLAY");

    harness.echoStopToggle().setToggleState (false, juce::dontSendNotification);
    harness.echoStopToggle().onClick();
    harness.runAudio (3);
    harness.click ("STOP");
    EXPECT_EQ (harness.status(), "STOPPED");
    // With the switch off the same press goes straight to idle.
    EXPECT_EQ (engine.status().state, (int) LoopEngine::idle);
}

TEST (TransportActions, TheClearLightShowsTheTransportsFlag)
{
    EditorHarness harness;
    harness.playLoopWithHistory (0);

    harness.click ("CLEAR");
    EXPECT_EQ (pixel (harness, clearLedX, clearLedY), 0xFFFFFFFFu);

    // Undoing the clear puts out the flag, and the light goes back to showing the looper's state.
    harness.click ("UNDO");
    EXPECT_EQ (pixel (harness, clearLedX, clearLedY), 0xFF0000FFu) << "out, and blue for a stopped looper";

    // The flag is raised again so that the recording below has something to put out.
    harness.click ("CLEAR");
    harness.runAudio (1);
    harness.click ("REC/PLAY");
    EXPECT_EQ (pixel (harness, clearLedX, clearLedY), 0xFF000000u) << "out, and dark while recording";
}

TEST (TransportActions, AnIgnoredRecPlayLeavesTheWordAndTheClearLightAsTheyWere)
{
    EditorHarness harness;
    harness.click ("REC/PLAY");
    // The times count from the accepted press at 0: CLEAR comes at 30 ms and the next REC/PLAY at
    // 59 ms, which is ignored.
    harness.clock.advance (30);
    harness.click ("CLEAR");
    harness.clock.advance (29);
    harness.click ("REC/PLAY"); // 59 ms after the accepted press: the window's clock times it

    EXPECT_EQ (harness.status(), "CLEARED");
    EXPECT_EQ (pixel (harness, clearLedX, clearLedY), 0xFFFFFFFFu);

    // At 60 ms the press is accepted. The ignored press at 59 ms must not have restarted the
    // count, or this one would be ignored too.
    harness.clock.advance (1);
    harness.click ("REC/PLAY");
    EXPECT_EQ (harness.status(), "REC");
}

TEST (TransportActions, RecPlayDoesNothingInAnUnknownState)
{
    EditorHarness harness;
    // The probe forces in a state number that the transport has no rule for, which cannot be
    // reached by pressing buttons.
    LoopEngineTestProbe (harness.processor.getEngine()).setState (9);

    harness.click ("REC/PLAY");

    EXPECT_EQ (harness.status(), "IDLE");
    EXPECT_EQ (harness.processor.getEngine().status().state, 9);
}

TEST (TransportActions, HoldingStopTimesThePressTheWindowSaw)
{
    struct Case
    {
        juce::uint32 heldMs;
        const char* word;
        bool cleared;
    };
    // The limit is inclusive: 1999 ms is still a short press, 2000 ms clears the loop.
    const Case cases[] = { { 1999, "STOPPED", false }, { 2000, "CLEARED", true } };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        // With echo stop off, a short press ends at idle without a tail.
        harness.echoStopToggle().setToggleState (false, juce::dontSendNotification);
        harness.echoStopToggle().onClick();
        harness.playLoopWithHistory (0);
        overdub (harness);

        harness.holdStop (c.heldMs);

        EXPECT_EQ (harness.status(), c.word) << c.heldMs;
        // The overdub left one undo step, so an empty history can only come from the clear.
        EXPECT_EQ (harness.processor.getEngine().getUndoHistory().empty(), c.cleared) << c.heldMs;
        EXPECT_EQ (pixel (harness, clearLedX, clearLedY), c.cleared ? 0xFFFFFFFFu : 0xFF0000FFu) << c.heldMs;
    }
}

TEST (TransportActions, AStopClickWithoutARecordedPressIsAlwaysAShortPress)
{
    EditorHarness harness;
    auto& engine = harness.processor.getEngine();
    auto& stop = harness.transportButton ("STOP");
    harness.playLoopWithHistory (0);
    overdub (harness);

    // The Return key or an accessibility press on a focused STOP, long after any press time the
    // window kept: the loop must survive.
    harness.clock.advance (60'000);
    // A click without a press time must not be measured from zero or from an old press: 60 seconds
    // would pass the 2000 ms limit and clear the loop. triggerClick() only posts the click, so it
    // takes effect when the messages are delivered.
    stop.triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (harness.status(), "STOPPED");
    EXPECT_FALSE (engine.getUndoHistory().empty());

    // A left press that was dragged off the button never clicked; its time must not carry over
    // to the next click from the keyboard.
    harness.click ("REC/PLAY");
    // The events go straight to the editor, which keeps the press time. The release at -50, -50
    // lies outside the button, so no click follows it.
    const auto press = harness.mouseEventOn (stop, juce::ModifierKeys::leftButtonModifier);
    harness.editor().mouseDown (press);
    harness.clock.advance (3000);
    harness.editor().mouseUp (press.withNewPosition (juce::Point<float> (-50.0f, -50.0f)));
    stop.triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (harness.status(), "STOPPED");
    EXPECT_FALSE (engine.getUndoHistory().empty());

    // A right press is learning, never a timed press.
    harness.editor().mouseDown (harness.mouseEventOn (stop, juce::ModifierKeys::rightButtonModifier));
    harness.clock.advance (3000);
    // Had the right press been timed, these 3000 ms would count as a long press and clear the
    // history.
    stop.onClick();
    EXPECT_EQ (harness.status(), "STOPPED");
    EXPECT_FALSE (engine.getUndoHistory().empty());
}

TEST (TransportActions, PressesElsewhereDoNotTimeStop)
{
    EditorHarness harness;
    harness.playLoopWithHistory (0);
    overdub (harness);

    // The editor also sees presses on other components, so it must check which one was hit. The
    // casts give both entries the one pointer type the list needs.
    for (auto* pressed : { static_cast<juce::Component*> (&harness.transportButton ("UNDO")),
                           static_cast<juce::Component*> (&harness.editor()) })
        harness.editor().mouseDown (harness.mouseEventOn (*pressed, juce::ModifierKeys::leftButtonModifier));

    // Far over the 2000 ms limit, so a time taken from either press would turn the word into
    // CLEARED.
    harness.clock.advance (5000);
    harness.transportButton ("STOP").onClick();
    EXPECT_EQ (harness.status(), "STOPPED");
}

TEST (MidiLearnButton, ARightPressAsksToLearnAndNeverClicks)
{
    MidiLearnButton button ("UNDO");
    button.setBounds (0, 0, 100, 100);
    int clicks = 0;
    MidiLearnButton* asked = nullptr;
    button.onClick = [&] { ++clicks; };
    button.onLearnRequest = [&] (MidiLearnButton* b) { asked = b; };

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = juce::Point<float> (50.0f, 50.0f);
    // Builds events that hit the middle of the button, so a click that fails to come cannot be due
    // to the position.
    const auto event = [&] (juce::ModifierKeys mods, bool dragged) {
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, dragged);
    };

    button.mouseDown (event (juce::ModifierKeys::rightButtonModifier, false));
    button.mouseDrag (event (juce::ModifierKeys::rightButtonModifier, true));
    // The release carries no button flags, so nothing in it tells that a right press came before.
    button.mouseUp (event ({}, true));

    EXPECT_EQ (asked, &button);
    EXPECT_TRUE (button.learnArmed);
    EXPECT_FALSE (button.isDown());
    EXPECT_EQ (clicks, 0);

    EXPECT_EQ (button.getButtonText(), "UNDO");
    // Asking to learn binds nothing yet: note and channel stay at -1 and the key code at 0, the
    // values of an unbound button.
    EXPECT_EQ (button.binding.note, -1);
    EXPECT_EQ (button.binding.channel, -1);
    EXPECT_EQ (button.binding.keyCode, 0);
}
