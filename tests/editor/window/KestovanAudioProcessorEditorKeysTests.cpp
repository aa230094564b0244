#include "fixtures/EditorHarness.h"
#include "fixtures/KestovanAudioProcessorEditorTestProbe.h"
#include "fixtures/PadLoadWatch.h"
#include "fixtures/TemporaryFolder.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
    /** The window as the standalone program builds it, with the keys the test holds down. */
    struct StandaloneWindow
    {
        explicit StandaloneWindow (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
            harness = std::make_unique<EditorHarness> ([this] (KestovanAudioProcessor& p) { watch.attach (p.getPads()); });
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            probe = std::make_unique<KestovanAudioProcessorEditorTestProbe> (harness->editor());
            probe->setKeysDown ([this] (int code) { return down.count (code) > 0; });
        }

        /** A key goes down: the press as the framework delivers it. */
        bool press (int code)
        {
            down.insert (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code));
            return harness->editor().keyPressed (juce::KeyPress (code));
        }

        /** The key comes up and the window hears of the change, then stays up until the window
            takes it as let go; the clock ends where it was. */
        void release (int code)
        {
            releaseForAMoment (code);
            const auto releasedAt = harness->clock.nowMs;
            harness->clock.advance (KestovanAudioProcessorEditor::keyReleaseConfirmMs);
            harness->editor().checkHeldKeys();
            harness->clock.nowMs = releasedAt;
        }

        /** The key reads as up, as an auto-repeat may on a busy machine, and the window hears of it. */
        void releaseForAMoment (int code)
        {
            down.erase (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code));
            harness->editor().keyStateChanged (false);
        }

        void bindKey (TransportButton button, int code) { harness->bindKey (button, code); }
        void rightClick (const juce::String& caption) { harness->rightClick (caption); }

        /** A loop playing with `overdubs` entries on its undo history. */
        void playLoopWithHistory (int overdubs)
        {
            harness->processor.getEngine().setEchoStopActive (false);
            harness->playLoopWithHistory (overdubs);
        }

        /** Gives the pad a short sound, so that a trigger shows in its hit count. */
        void givePad (int pad)
        {
            juce::AudioBuffer<float> sound (2, 64);
            sound.clear();
            sound.setSample (0, 0, 0.5f);
            const auto file = folder.getFile ("pad" + juce::String (pad) + ".wav");
            ASSERT_TRUE (WavFixtures::write (file, sound, EditorHarness::sampleRate));
            ASSERT_TRUE (loadPadAndWait (harness->processor.getPads(), watch, pad, file.getFullPathName()));
        }

        int padHits (int pad) { return harness->processor.getPads().triggerCounts[(size_t) pad].load(); }
        size_t undoSize() { return harness->undoSize(); }
        juce::String status() { return harness->status(); }
        KestovanAudioProcessorEditor& editor() { return harness->editor(); }

        TemporaryFolder folder;
        PadLoadWatch watch; // before the processor: it outlives the pad jobs
        std::unique_ptr<EditorHarness> harness;
        std::unique_ptr<KestovanAudioProcessorEditorTestProbe> probe;
        std::set<int> down;
    };
}

TEST (ComputerKeys, InAHostEveryKeyIsTheHosts)
{
    StandaloneWindow window (juce::AudioProcessor::wrapperType_VST3);
    window.bindKey (TransportButton::recPlay, 'R');
    window.rightClick ("UNDO");

    for (int code : { (int) 'R', (int) 'Q', juce::KeyPress::tabKey })
        EXPECT_FALSE (window.press (code)) << code;

    EXPECT_EQ (window.status(), "LEARN") << "nothing was learned or fired";
    EXPECT_TRUE (window.harness->transportButton ("UNDO").learnArmed);
    window.release ('R');
    EXPECT_EQ (window.probe->heldKeyCount(), 0);
}

TEST (ComputerKeys, UnboundKeysGoOnButTabKeepsTheFocusHere)
{
    StandaloneWindow window;
    window.bindKey (TransportButton::undo, 'U');

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (window.press ('Q'));
        window.release ('Q');
    }

    EXPECT_TRUE (window.press (juce::KeyPress::tabKey));
    window.release (juce::KeyPress::tabKey);
    EXPECT_TRUE (window.press (juce::KeyPress::tabKey));
    EXPECT_EQ (window.probe->heldKeyCount(), 0) << "an unbound key is not held";
    EXPECT_EQ (window.status(), "IDLE");
}

TEST (ComputerKeys, AHeldKeyFiresOnceUntilItsReleaseIsSeen)
{
    StandaloneWindow window;
    window.playLoopWithHistory (3);
    window.bindKey (TransportButton::undo, 'U');

    EXPECT_TRUE (window.press ('U'));
    EXPECT_EQ (window.status(), "UNDO");
    EXPECT_EQ (window.undoSize(), 2u);

    // The operating system's auto-repeat.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (window.editor().keyPressed (juce::KeyPress ('U')));

    window.harness->tick();
    EXPECT_EQ (window.undoSize(), 2u);

    window.release ('U');
    EXPECT_TRUE (window.press ('U'));
    EXPECT_EQ (window.undoSize(), 1u);
}

TEST (ComputerKeys, StopIsDecidedAtTheReleaseAndClearAtThePress)
{
    struct Case
    {
        juce::uint32 heldMs;
        const char* word;
    };
    const Case cases[] = { { 300, "STOPPED" }, { 1999, "STOPPED" }, { 2000, "CLEARED" }, { 6000, "CLEARED" } };

    for (const auto& c : cases)
    {
        StandaloneWindow window;
        window.playLoopWithHistory (1);
        window.bindKey (TransportButton::stop, 'S');

        EXPECT_TRUE (window.press ('S'));
        window.harness->clock.advance (c.heldMs);
        window.harness->tick();
        EXPECT_EQ (window.status(), "PLAY") << c.heldMs << ": nothing happens while it is held";

        // The release is noticed by the timer when no key change reports it, and taken once the
        // key has stayed up; the hold ends where it was first found up.
        window.down.clear();
        window.harness->tick();
        EXPECT_EQ (window.status(), "PLAY") << c.heldMs << ": a key up for no time may be an auto-repeat";
        window.harness->clock.advance (KestovanAudioProcessorEditor::keyReleaseConfirmMs);
        window.harness->tick();
        EXPECT_EQ (window.status(), c.word) << c.heldMs;
        EXPECT_EQ (window.undoSize() == 0, juce::String (c.word) == "CLEARED") << c.heldMs;
    }

    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::clear, 'C');
    EXPECT_TRUE (window.press ('C'));
    EXPECT_EQ (window.status(), "CLEARED");
    EXPECT_EQ (window.undoSize(), 0u);
}

TEST (ComputerKeys, AnAutoRepeatThatReadsAsAReleaseDoesNotEndTheHold)
{
    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::stop, 'S');

    // Held for three seconds, with the key reading as up for a moment twice on the way, as the
    // framework reports an auto-repeat whose press it has not yet received.
    EXPECT_TRUE (window.press ('S'));
    for (int moment = 0; moment < 2; ++moment)
    {
        window.harness->clock.advance (1000);
        window.releaseForAMoment ('S');
        window.harness->clock.advance (KestovanAudioProcessorEditor::keyReleaseConfirmMs - 1);
        window.harness->tick();
        EXPECT_TRUE (window.press ('S')) << "the repeat's press belongs to the hold";
        window.harness->tick();
        EXPECT_EQ (window.status(), "PLAY") << moment;
    }

    window.harness->clock.advance (1000);
    window.release ('S');
    EXPECT_EQ (window.status(), "CLEARED");
    EXPECT_EQ (window.undoSize(), 0u);
}

TEST (ComputerKeys, OneKeyFiresEveryBindingPadsFirstThenTheButtonsInOrder)
{
    {
        StandaloneWindow window;
        window.playLoopWithHistory (2);
        window.bindKey (TransportButton::undo, 'K');
        window.bindKey (TransportButton::redo, 'K');

        EXPECT_TRUE (window.press ('K'));
        EXPECT_EQ (window.status(), "REDO") << "UNDO acted, then REDO";
        EXPECT_EQ (window.undoSize(), 2u);
        EXPECT_TRUE (window.harness->processor.getEngine().getRedoHistory().empty());
    }

    StandaloneWindow window;
    window.givePad (3);
    window.harness->runAudio (1);
    window.harness->processor.setPadKeyCode (3, 'P');
    window.bindKey (TransportButton::recPlay, 'P');

    EXPECT_TRUE (window.press ('P'));
    EXPECT_EQ (window.status(), "REC");
    window.harness->runAudio (1);
    EXPECT_EQ (window.padHits (3), 1);
    EXPECT_EQ (window.padHits (2), 0);
}

TEST (ComputerKeys, KeysAreLearnedForButtonsAndPads)
{
    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::undo, 'L');
    window.harness->processor.setBinding (TransportButton::stop, { 40, 2, false, 0, 0 });
    window.editor().refreshFromState();

    // A key already bound elsewhere can be learned; only the target's key changes.
    window.rightClick ("STOP");
    EXPECT_TRUE (window.press ('L'));
    EXPECT_EQ (window.status(), "LEARNED");
    EXPECT_EQ (window.undoSize(), 1u) << "the learning press fires nothing";
    EXPECT_EQ (window.harness->processor.getBinding (TransportButton::undo).keyCode, 'L');
    const auto stop = window.harness->processor.getBinding (TransportButton::stop);
    EXPECT_EQ (stop.keyCode, 'L');
    EXPECT_EQ (stop.note, 40) << "the MIDI binding stays";
    EXPECT_EQ (stop.channel, 2);
    EXPECT_FALSE (window.harness->transportButton ("STOP").learnArmed);

    // The release of the learning press is STOP's key let go.
    window.harness->clock.advance (300);
    window.release ('L');
    EXPECT_EQ (window.status(), "STOPPED");

    window.rightClick ("UNDO");
    window.editor().armPadLearn (5);
    EXPECT_TRUE (window.press (juce::KeyPress::F5Key));
    EXPECT_EQ (window.harness->processor.getPadKeyCode (5), juce::KeyPress::F5Key);
    EXPECT_FALSE (window.harness->transportButton ("UNDO").learnArmed);
    EXPECT_EQ (window.probe->padLearnIndex(), -1);
    EXPECT_EQ (window.status(), "LEARNED");
}

TEST (ComputerKeys, ALetterIsOneKeyInEveryShiftState)
{
    StandaloneWindow window;
    window.playLoopWithHistory (3);

    window.rightClick ("UNDO");
    EXPECT_TRUE (window.press ('u'));
    EXPECT_EQ (window.harness->processor.getBinding (TransportButton::undo).keyCode, 'U');
    window.release ('u');

    EXPECT_TRUE (window.press ('U'));
    window.release ('U');
    EXPECT_TRUE (window.press ('u'));
    window.release ('u');
    EXPECT_EQ (window.undoSize(), 1u);

    // A binding stored in lower case answers too.
    window.bindKey (TransportButton::redo, 'r');
    EXPECT_TRUE (window.press ('R'));
    EXPECT_EQ (window.status(), "REDO");
}

TEST (ComputerKeys, ALearnedKeyAlreadyHeldIsListedOnce)
{
    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::undo, 'H');

    EXPECT_TRUE (window.press ('H'));
    window.rightClick ("STOP");
    // The held key's auto-repeat is the next press the learn sees.
    EXPECT_TRUE (window.editor().keyPressed (juce::KeyPress ('H')));
    EXPECT_EQ (window.status(), "LEARNED");
    EXPECT_EQ (window.probe->heldKeyCount(), 1);

    window.release ('H');
    EXPECT_EQ (window.probe->heldKeyCount(), 0);
    EXPECT_EQ (window.status(), "STOPPED");
}

TEST (ComputerKeys, WhileTheSlicerIsOpenKeysBelongToIt)
{
    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::stop, 'S');
    window.bindKey (TransportButton::undo, 'U');

    EXPECT_TRUE (window.press ('S'));
    ASSERT_TRUE (window.probe->openSlicerOnLoop (4410));
    window.rightClick ("REDO");

    for (int code : { (int) 'U', (int) 'Q', juce::KeyPress::escapeKey })
        EXPECT_TRUE (window.press (code)) << code;

    EXPECT_EQ (window.undoSize(), 1u);
    EXPECT_EQ (window.harness->processor.getBinding (TransportButton::redo).keyCode, 0) << "no learn";

    // STOP's key let go in the slicer is forgotten without acting.
    window.harness->clock.advance (3000);
    window.release ('S');
    EXPECT_EQ (window.probe->heldKeyCount(), 0);
    EXPECT_EQ (window.status(), "LEARN");
    EXPECT_EQ (window.harness->processor.getEngine().status().state, (int) LoopEngine::playing);
}

TEST (ComputerKeys, LosingTheFocusForgetsTheHeldKeys)
{
    StandaloneWindow window;
    window.playLoopWithHistory (1);
    window.bindKey (TransportButton::stop, 'S');

    EXPECT_TRUE (window.press ('S'));
    window.editor().focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (window.probe->heldKeyCount(), 0);

    // Let go in another window, and seen only when the focus is back, long after.
    window.harness->clock.advance (10000);
    window.release ('S');
    window.harness->tick();
    EXPECT_EQ (window.harness->processor.getEngine().status().state, (int) LoopEngine::playing);
    EXPECT_EQ (window.undoSize(), 1u);
}

TEST (ComputerKeys, APadKeyIsDroppedWhileNoAudioRuns)
{
    StandaloneWindow window;
    window.harness->clockTheEngine();
    window.givePad (0);
    window.harness->processor.setPadKeyCode (0, 'P');

    // The clock moves on by one block's length after each block.
    const auto blockMs = (juce::uint32) (1000.0 * EditorHarness::blockSize / EditorHarness::sampleRate);
    window.harness->runAudio (1);
    window.harness->clock.advance (LoopEngine::audioStalledAfterMs - blockMs);
    EXPECT_TRUE (window.press ('P'));
    window.release ('P');
    window.harness->runAudio (1);
    EXPECT_EQ (window.padHits (0), 1) << "audio ran " << (int) LoopEngine::audioStalledAfterMs << " ms ago";

    window.harness->clock.advance (LoopEngine::audioStalledAfterMs + 1);

    for (int i = 0; i < 200; ++i)
    {
        EXPECT_TRUE (window.press ('P'));
        window.release ('P');
    }

    window.harness->runAudio (1);
    EXPECT_EQ (window.padHits (0), 1) << "the presses made while no audio ran do not all sound now";
}
