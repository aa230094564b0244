/*
 * Feeds MIDI messages to an editor window and checks what they do to its transport buttons and
 * pads. A message meets an armed learn first: an on-event becomes the target's binding and fires
 * nothing. Otherwise it is compared with the stored bindings, lights the matching buttons that
 * have a light, and makes the first match act. STOP waits for its release, so those tests move the
 * harness's clock by hand between press and release. Results are read from the status word, the
 * undo history's size, the engine's state and single pixels of a snapshot.
 */
#include "fixtures/EditorHarness.h"
#include "fixtures/KestovanAudioProcessorEditorTestProbe.h"
#include "fixtures/PadStripTestProbe.h"

#include "engine/plugin/PadMidiCode.h"

#include <gtest/gtest.h>

namespace
{
    // Indices into midiLeds, so their order must follow that table. Its last two entries have no
    // name here and are reached only by the loop over all six lights.
    constexpr int recPlayLed = 0, undoLed = 1, redoLed = 2, stopLed = 3;
    // Pixel positions in the window's snapshot. They are fixed numbers, so a change of layout must
    // be carried over here, or the tests sample the wrong spot.
    const juce::Point<int> midiLeds[] = { { 161, 456 }, { 320, 641 }, { 480, 641 }, { 642, 641 }, { 240, 456 }, { 385, 456 } };

    // Takes a fresh snapshot at each call, so the answer holds for the clock's present time. The
    // pixel must be exactly opaque red: a blended or dimmed red counts as unlit.
    bool ledLit (EditorHarness& harness, int led)
    {
        const auto at = midiLeds[led];
        return harness.snapshot().getPixelAt (at.x, at.y).getARGB() == 0xFFFF0000u;
    }

    /** A right press on a pad, as the player asks it to learn. */
    void rightClickPad (EditorHarness& harness, KestovanAudioProcessorEditorTestProbe& probe, int pad)
    {
        auto& component = PadStripTestProbe (probe.padStrip()).pad (pad);
        // The event goes straight to the pad's component, and no mouse-up follows: the press alone
        // must arm the learn.
        component.mouseDown (harness.mouseEventOn (component, juce::ModifierKeys::rightButtonModifier));
    }

    // The velocity must stay above 0, because a note-on with velocity 0 counts as a note-off.
    const auto noteOn = [] (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); };
    const auto noteOff = [] (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); };
    const auto controller = [] (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); };
}

// In a binding the fourth value is the match mode: 0 takes notes, 1 takes controllers and -1 takes
// both. The row with mode 2 takes the note and refuses the controller although its own isCC is
// true, so the mode decides and not that flag. An unbound number of -1 matches nothing, not even a
// message numbered -1, while note 0 and channel 16 are ordinary values.
TEST (MidiDispatch, ABindingMatchesItsNumberChannelAndKindOfMessage)
{
    struct Case
    {
        ButtonMapping binding;
        int number, channel;
        // isCC describes the incoming message here; the binding carries a flag of its own.
        bool isCC, matches;
    };
    // clang-format off
    const Case cases[] = {
        { { 60, 2, false, 0, 0 },  60, 2, false, true },   { { 60, 2, false, 0, 0 },  60, 2, true,  false },
        { { 60, 2, false, 0, 0 },  61, 2, false, false },  { { 60, 2, false, 0, 0 },  60, 1, false, false },
        { { 60, 2, true,  1, 0 },  60, 2, true,  true },   { { 60, 2, true,  1, 0 },  60, 2, false, false },
        { { 60, 2, false, -1, 0 }, 60, 2, false, true },   { { 60, 2, false, -1, 0 }, 60, 2, true,  true },
        { { 60, 2, false, -1, 0 }, 60, 3, true,  false },  { { 60, 2, true,  2, 0 },  60, 2, true,  false },
        { { 60, 2, true,  2, 0 },  60, 2, false, true },   { { -1, -1, false, -1, 0 }, -1, -1, false, false },
        { { -1, 1, false, -1, 0 }, 0, 1, false, false },   { { 0, 16, false, 0, 0 },  0, 16, false, true },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (KestovanAudioProcessorEditor::bindingMatches (c.binding, c.number, c.channel, c.isCC), c.matches)
            << "note " << c.binding.note << " mode " << c.binding.matchMode << " against " << c.number << "/" << c.channel
            << (c.isCC ? " controller" : " note");
}

TEST (MidiLearn, ALearnedNoteFiresItsButtonOnEveryNoteOnOfItsChannel)
{
    EditorHarness harness;
    harness.playLoopWithHistory (3);
    // UNDO starts with a computer key and no MIDI binding, so the test can show that learning a
    // note replaces the MIDI part and leaves the key.
    harness.processor.setBinding (TransportButton::undo, { -1, -1, false, 0, 'U' });
    harness.editor().refreshFromState();

    harness.rightClick ("UNDO");
    EXPECT_EQ (harness.status(), "LEARN");
    EXPECT_FALSE (harness.transportButton ("UNDO").isDown()) << "a right press never clicks";

    harness.sendMidi ({ noteOn (2, 60) });
    EXPECT_EQ (harness.status(), "LEARNED");
    EXPECT_EQ (harness.undoSize(), 3u) << "the learned note does not also undo";
    EXPECT_FALSE (harness.transportButton ("UNDO").learnArmed);

    const auto saved = harness.processor.getBinding (TransportButton::undo);
    EXPECT_EQ (saved.note, 60);
    EXPECT_EQ (saved.channel, 2);
    EXPECT_EQ (saved.matchMode, 0);
    EXPECT_FALSE (saved.isCC);
    EXPECT_EQ (saved.keyCode, 'U') << "the key stays";
    EXPECT_EQ (harness.transportButton ("UNDO").binding.keyCode, 'U');

    harness.sendMidi ({ noteOff (2, 60), noteOn (1, 60), noteOff (1, 60) });
    EXPECT_EQ (harness.undoSize(), 3u) << "neither the note-off nor the other channel undoes";

    harness.sendMidi ({ noteOn (2, 60) });
    EXPECT_EQ (harness.status(), "UNDO");
    // No note-off came between the two note-ons, yet each undoes one step: 3 entries become 2,
    // then 1.
    harness.sendMidi ({ noteOn (2, 60) });
    EXPECT_EQ (harness.undoSize(), 1u);
}

// Learning a controller stores match mode 1, where a learned note stores 0. That is what keeps a
// note and a controller of the same number apart afterwards.
TEST (MidiLearn, ALearnedControllerAnswersControllersOnly)
{
    EditorHarness harness;
    harness.playLoopWithHistory (2);

    harness.rightClick ("UNDO");
    harness.sendMidi ({ controller (1, 20, 127) });
    EXPECT_EQ (harness.status(), "LEARNED");
    EXPECT_EQ (harness.processor.getBinding (TransportButton::undo).matchMode, 1);
    EXPECT_TRUE (harness.processor.getBinding (TransportButton::undo).isCC);

    harness.sendMidi ({ noteOn (1, 20) });
    EXPECT_EQ (harness.undoSize(), 2u) << "a note of the same number is not the controller";

    harness.sendMidi ({ controller (1, 20, 63) });
    EXPECT_EQ (harness.undoSize(), 2u) << "63 is off";
    harness.sendMidi ({ controller (1, 20, 64) });
    EXPECT_EQ (harness.undoSize(), 1u) << "64 is on";
}

TEST (MidiLearn, OnlyTheLastArmedButtonLearnsAndOffEventsLeaveItArmed)
{
    EditorHarness harness;
    harness.playLoopWithHistory (2);
    // UNDO already owns note 50, so the learn below also shows that the learning event does not
    // reach the button it was bound to.
    harness.bind (TransportButton::undo, { 50, 1, false, 0, 0 });

    harness.rightClick ("REC/PLAY");
    harness.rightClick ("REDO");
    EXPECT_FALSE (harness.transportButton ("REC/PLAY").learnArmed);

    // A note-off is dispatched as usual and the learn waits on.
    harness.sendMidi ({ noteOn (1, 50) });
    EXPECT_EQ (harness.status(), "LEARNED") << "an on-event is learned, even one bound elsewhere";
    EXPECT_EQ (harness.undoSize(), 2u);
    EXPECT_EQ (harness.processor.getBinding (TransportButton::redo).note, 50);
    EXPECT_EQ (harness.processor.getBinding (TransportButton::recPlay).note, -1);

    harness.rightClick ("REC/PLAY");
    // Note 50 is bound by now, but its release is an off-event, so it can neither be learned nor
    // end the learn. REC/PLAY goes on waiting and takes 51.
    harness.sendMidi ({ noteOff (1, 50) });
    EXPECT_TRUE (harness.transportButton ("REC/PLAY").learnArmed);
    EXPECT_EQ (harness.status(), "LEARN");
    harness.sendMidi ({ noteOn (1, 51) });
    EXPECT_EQ (harness.processor.getBinding (TransportButton::recPlay).note, 51);
}

// Arming a pad takes the learn away from an armed button, so the next on-event has one target.
// UNDO is armed first to show that it ends up with no binding.
TEST (MidiLearn, APadLearnsTheCodeOfItsControllerAndLetsGoOfItsHighlight)
{
    EditorHarness harness;
    KestovanAudioProcessorEditorTestProbe probe (harness.editor());

    harness.rightClick ("UNDO");
    rightClickPad (harness, probe, 3);
    EXPECT_EQ (PadStripTestProbe (probe.padStrip()).highlightedPad(), 3);
    EXPECT_FALSE (harness.transportButton ("UNDO").learnArmed) << "pad and button learn are never armed together";
    EXPECT_EQ (probe.learnTarget(), nullptr);
    EXPECT_EQ (probe.padLearnIndex(), 3);
    EXPECT_EQ (harness.status(), "LEARN");

    harness.sendMidi ({ controller (10, 36, 100) });
    // The code holds the controller number in its low byte (36 is 0x24), the channel above it (10
    // is 0x0A, counted from 1) and 0x10000 for a controller: 0x10000 + 0x0A00 + 0x24 = 0x10A24.
    EXPECT_EQ (harness.processor.getPadMidiCode (3), 0x10A24);
    EXPECT_EQ (harness.status(), "LEARNED");
    EXPECT_EQ (probe.padLearnIndex(), -1);
    EXPECT_EQ (PadStripTestProbe (probe.padStrip()).highlightedPad(), -1);
    EXPECT_EQ (harness.processor.getBinding (TransportButton::undo).note, -1);

    // Only pads 0 to 7 can be armed; any other number leaves the learn state as it is.
    harness.editor().armPadLearn (7);
    // 8 is the first number past the last pad and -1 the first below pad 0. A refused number must
    // not disarm pad 7, which still learns the note sent afterwards.
    for (int pad : { 8, -1, 1000 })
    {
        harness.editor().armPadLearn (pad);
        EXPECT_EQ (probe.padLearnIndex(), 7) << pad;
    }

    harness.sendMidi ({ noteOn (1, 40) });
    EXPECT_EQ (harness.processor.getPadMidiCode (7), PadMidiCode::make (40, 1, false));
}

// MIDI differs here from the computer keys, where one key bound to both UNDO and REDO fires both.
TEST (MidiDispatch, EveryMatchingButtonLightsButOnlyTheFirstActs)
{
    EditorHarness harness;
    harness.playLoopWithHistory (2);
    harness.bind (TransportButton::undo, { 70, 1, false, 0, 0 });
    harness.processor.setBinding (TransportButton::redo, { 70, 1, false, 0, 0 });
    // REDO's binding was written to the processor directly, so the window is refreshed before the
    // note arrives.
    harness.editor().refreshFromState();

    harness.sendMidi ({ noteOn (1, 70) });
    EXPECT_TRUE (ledLit (harness, undoLed));
    EXPECT_TRUE (ledLit (harness, redoLed));
    EXPECT_FALSE (ledLit (harness, recPlayLed));
    EXPECT_EQ (harness.status(), "UNDO");
    // One entry has moved from the undo to the redo history. Had REDO acted as well, it would have
    // moved back, leaving 2 and 0.
    EXPECT_EQ (harness.undoSize(), 1u);
    EXPECT_EQ (harness.processor.getEngine().getRedoHistory().size(), 1u) << "REDO did not act after UNDO";

    // The lights stay lit for 200 ms.
    harness.clock.advance (199);
    EXPECT_TRUE (ledLit (harness, undoLed));
    // The limit is exclusive: lit at 199 ms after the note, dark at exactly 200.
    harness.clock.advance (1);
    EXPECT_FALSE (ledLit (harness, undoLed));
    EXPECT_FALSE (ledLit (harness, redoLed));
}

TEST (MidiDispatch, ANoteRecordsAndPlaysALoopAndClearHasNoLight)
{
    EditorHarness harness;
    harness.bind (TransportButton::recPlay, { 36, 1, false, 0, 0 });
    harness.processor.setBinding (TransportButton::clear, { 37, 1, false, 0, 0 });
    harness.editor().refreshFromState();

    harness.sendMidi ({ noteOn (1, 36) });
    EXPECT_EQ (harness.status(), "REC");
    EXPECT_TRUE (ledLit (harness, recPlayLed));
    harness.runAudio (10);
    // The note-off changes nothing for REC/PLAY, which acts on note-ons; the second note-on ends
    // the recording and starts playback.
    harness.sendMidi ({ noteOff (1, 36), noteOn (1, 36) });
    EXPECT_EQ (harness.status(), "PLAY");
    harness.runAudio (EditorHarness::blocksBetweenPresses);
    EXPECT_EQ (harness.processor.getEngine().status().state, (int) LoopEngine::playing);

    harness.sendMidi ({ noteOn (1, 37) });
    EXPECT_EQ (harness.status(), "CLEARED");
    EXPECT_EQ (harness.processor.getEngine().status().state, (int) LoopEngine::idle);

    // REC/PLAY's light is still on from its own last press. Any other lit entry would mean that
    // CLEAR had lit something.
    for (int led = 0; led < 6; ++led)
        EXPECT_EQ (ledLit (harness, led), led == recPlayLed) << led;
}

// The press only marks the start of the hold, since STOP cannot yet know which action is meant. At
// the release, a hold of 2000 ms or more clears the loop and its history, and 1999 ms still just
// stops.
TEST (MidiDispatch, StopIsDecidedAtTheReleaseByHowLongItWasHeld)
{
    struct Case
    {
        juce::MidiMessage press, release;
        juce::uint32 heldMs;
        const char* word;
    };
    // The last three rows cover other forms of release: a note-on with velocity 0, and a
    // controller falling from 64 or more to 63 or less.
    const Case cases[] = {
        { noteOn (1, 40), noteOff (1, 40), 500, "STOPPED" },
        { noteOn (1, 40), noteOff (1, 40), 1999, "STOPPED" },
        { noteOn (1, 40), noteOff (1, 40), 2000, "CLEARED" },
        { noteOn (1, 40), juce::MidiMessage::noteOn (1, 40, (juce::uint8) 0), 1999, "STOPPED" },
        { controller (1, 40, 64), controller (1, 40, 63), 1999, "STOPPED" },
        { controller (1, 40, 127), controller (1, 40, 0), 2000, "CLEARED" },
    };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.processor.getEngine().setEchoStopActive (false);
        harness.playLoopWithHistory (1);
        // Mode -1 accepts notes and controllers alike, so one binding serves every row.
        harness.bind (TransportButton::stop, { 40, 1, c.press.isController(), -1, 0 });
        const auto label = c.press.getDescription() + " held " + juce::String (c.heldMs);

        harness.sendMidi ({ c.press });
        EXPECT_EQ (harness.status(), "PLAY") << label << ": nothing happens at the press";
        EXPECT_TRUE (ledLit (harness, stopLed)) << label;

        harness.clock.advance (c.heldMs);
        harness.sendMidi ({ c.release });
        EXPECT_EQ (harness.status(), c.word) << label;
        // Stopping keeps the single undo entry; clearing removes it.
        EXPECT_EQ (harness.undoSize() == 0, juce::String (c.word) == "CLEARED") << label;
    }
}

TEST (MidiDispatch, AStopReleaseWithoutAPressDoesNothing)
{
    EditorHarness harness;
    harness.playLoopWithHistory (1);
    harness.bind (TransportButton::stop, { 40, 1, false, 0, 0 });

    // With no press to time from, this release has no hold length and STOP must not act on it.
    harness.sendMidi ({ noteOff (1, 40) });
    EXPECT_EQ (harness.status(), "PLAY");

    // A release uses its press up; a second note-off long after has none.
    harness.sendMidi ({ noteOn (1, 40) });
    harness.clock.advance (100);
    harness.sendMidi ({ noteOff (1, 40) });
    EXPECT_EQ (harness.status(), "STOPPED");
    // If the first press were still remembered, this note-off would end a hold of 5100 ms and
    // clear the loop.
    harness.clock.advance (5000);
    harness.sendMidi ({ noteOff (1, 40) });
    EXPECT_EQ (harness.status(), "STOPPED");
    EXPECT_EQ (harness.undoSize(), 1u);

    // Every further on-value of a pedal restarts the hold.
    harness.bind (TransportButton::stop, { 41, 1, true, 1, 0 });
    harness.sendMidi ({ controller (1, 41, 127) });
    harness.clock.advance (1500);
    harness.sendMidi ({ controller (1, 41, 100) });
    harness.clock.advance (1500);
    // The value 10 is a release. The hold counts from the second on-value, so it lasted 1500 ms
    // and stops; counted from the first it would be 3000 ms and the history would be gone.
    harness.sendMidi ({ controller (1, 41, 10) });
    EXPECT_EQ (harness.status(), "STOPPED");
    EXPECT_EQ (harness.undoSize(), 1u);
}

// The limit bounds the work of one tick. Events beyond it stay queued in order for later ticks and
// are not lost.
TEST (MidiDispatch, ATickTakesAtMostSixtyFourEventsOldestFirst)
{
    EditorHarness harness;
    juce::AudioBuffer<float> buffer (2, EditorHarness::blockSize);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int note = 0; note < 100; ++note)
        midi.addEvent (noteOn (1, note), note);

    // The block is processed by hand and followed by a single tick, so exactly one batch is taken
    // before the queue is inspected.
    harness.processor.processBlock (buffer, midi);
    harness.tick();

    MidiLearnEvent event;
    ASSERT_TRUE (harness.processor.popLearnEvent (event));
    // Each note number equals its place in the queue: 0 to 63 are gone, so the next one out is 64.
    EXPECT_EQ (event.number, 64) << "the first 64 were taken, in order";

    // Starts at 1 for the event already popped above; notes 64 to 99 make 36.
    int left = 1;
    while (harness.processor.popLearnEvent (event))
        ++left;

    EXPECT_EQ (left, 36);
}

// Computer keys are stricter: while the slicer is open they do not learn either.
TEST (MidiDispatch, WhileTheSlicerIsOpenMidiLightsAndLearnsButFiresNothing)
{
    EditorHarness harness;
    KestovanAudioProcessorEditorTestProbe probe (harness.editor());
    harness.playLoopWithHistory (2);
    harness.bind (TransportButton::undo, { 60, 1, false, 0, 0 });

    ASSERT_TRUE (probe.openSlicerOnLoop (4410));
    harness.sendMidi ({ noteOn (1, 60) });
    EXPECT_TRUE (ledLit (harness, undoLed));
    EXPECT_EQ (harness.undoSize(), 2u);

    // This learn is armed after the slicer opened, so the disarming that comes with opening does
    // not touch it.
    harness.rightClick ("REDO");
    harness.sendMidi ({ noteOn (1, 61) });
    EXPECT_EQ (harness.status(), "LEARNED");
    EXPECT_EQ (harness.processor.getBinding (TransportButton::redo).note, 61);

    probe.closeSlicer();
    // The binding itself was untouched: the same note undoes again once the slicer is closed,
    // taking the history from 2 to 1.
    harness.sendMidi ({ noteOn (1, 60) });
    EXPECT_EQ (harness.undoSize(), 1u);
}

// A MIDI STOP press whose release is never seen must not be kept: a later lone off-event (a second
// note-off, a pedal moving below 64) would be timed against it and clear the loop and its history.
TEST (MidiDispatch, AStopPressWhoseReleaseIsNotSeenIsForgotten)
{
    // The three ways in which a STOP press can lose its release. Each must drop the remembered
    // press by itself.
    enum class Lost
    {
        releasedWhileSlicerOpen,
        slicerOpened,
        stopLearnedAgain
    };

    for (auto lost : { Lost::releasedWhileSlicerOpen, Lost::slicerOpened, Lost::stopLearnedAgain })
    {
        EditorHarness harness;
        KestovanAudioProcessorEditorTestProbe probe (harness.editor());
        harness.processor.getEngine().setEchoStopActive (false);
        harness.playLoopWithHistory (1);
        // 64 is the controller's number here; that on-values also begin at 64 is a separate rule.
        harness.bind (TransportButton::stop, { 64, 1, true, 1, 0 });

        harness.sendMidi ({ controller (1, 64, 127) });

        switch (lost)
        {
            case Lost::releasedWhileSlicerOpen:
                ASSERT_TRUE (probe.openSlicerOnLoop (4410));
                // The release does arrive, but MIDI fires nothing while the slicer is open, so it
                // cannot end the hold in the usual way.
                harness.sendMidi ({ controller (1, 64, 0) });
                probe.closeSlicer();
                break;

            case Lost::slicerOpened:
                // No release is sent at all: opening the slicer must be enough to forget the
                // press.
                ASSERT_TRUE (probe.openSlicerOnLoop (4410));
                probe.closeSlicer();
                break;

            case Lost::stopLearnedAgain:
                harness.rightClick ("STOP");
                // The learning note-on becomes the binding and does not count as a press, so the
                // note-off after it stops nothing. The pedal is then bound again, which would let
                // its old press match once more if it had been kept.
                harness.sendMidi ({ noteOn (1, 64) });
                harness.sendMidi ({ noteOff (1, 64) });
                harness.bind (TransportButton::stop, { 64, 1, true, 1, 0 });
                break;
        }

        harness.clock.advance (5000);
        // An off-value with no press before it. Timed against the forgotten press it would be a
        // hold of at least 5000 ms, well past the 2000 that clear.
        harness.sendMidi ({ controller (1, 64, 10) });
        EXPECT_EQ (harness.undoSize(), 1u) << "case " << (int) lost;
        // The loop must still be playing, so the lone release may not even cause a plain stop.
        EXPECT_EQ (harness.processor.getEngine().status().state, (int) LoopEngine::playing) << "case " << (int) lost;
    }
}

// Opening the slicer disarms a button's learn and a pad's learn alike, and closing it does not arm
// them again.
TEST (MidiLearn, OpeningTheSlicerEndsALearn)
{
    EditorHarness harness;
    KestovanAudioProcessorEditorTestProbe probe (harness.editor());

    harness.rightClick ("UNDO");
    ASSERT_TRUE (probe.openSlicerOnLoop (4410));
    EXPECT_FALSE (harness.transportButton ("UNDO").learnArmed);
    probe.closeSlicer();

    harness.editor().armPadLearn (2);
    ASSERT_TRUE (probe.openSlicerOnLoop (4410));
    EXPECT_EQ (probe.padLearnIndex(), -1);
    probe.closeSlicer();

    // Sent after the slicer has closed, when a learn left armed would take this note. Both targets
    // are checked, since either could have kept it.
    harness.sendMidi ({ noteOn (1, 60) });
    EXPECT_EQ (harness.processor.getBinding (TransportButton::undo).note, -1);
    EXPECT_EQ (harness.processor.getPadMidiCode (2), PadMidiCode::unbound);
}
