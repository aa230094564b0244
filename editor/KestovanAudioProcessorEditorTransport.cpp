/*
 * Turns transport presses into engine calls, each followed by a short status text. A click enters
 * at transportButtonClicked, which hands every button but STOP straight to performButtonAction;
 * STOP is timed from mouseDown to the click, so that a long hold clears instead. The press
 * handlers also share clearedLed, which pressClear raises and the others lower.
 */
#include "KestovanAudioProcessorEditor.h"

#include <utility>

namespace
{
    constexpr juce::uint32 recPlayDebounceMs = 60;
    constexpr juce::uint32 stopHoldToClearMs = 2000;
}

// STOP taken through here stops at once, with no hold measured; a button that matches none of
// these is ignored.
void KestovanAudioProcessorEditor::performButtonAction (MidiLearnButton* button)
{
    if (button == &recPlayButton)        pressRecPlay();
    else if (button == &undoButton)      pressUndo();
    else if (button == &redoButton)      pressRedo();
    else if (button == &stopButton)      pressStop();
    else if (button == &back5Button)     pressBack5();
    else if (button == &bringBackButton) pressBringItBack();
    else if (button == &clearButton)     pressClear();
}

void KestovanAudioProcessorEditor::transportButtonClicked (MidiLearnButton* button)
{
    if (button != &stopButton)
    {
        performButtonAction (button);
        return;
    }

    // STOP decides at the release: a short press stops, one held for two seconds clears.
    if (std::exchange (stopPressRecorded, false) && now() - stopPressMs >= stopHoldToClearMs)
        pressClear();
    else
        pressStop();
}

void KestovanAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == &stopButton && e.mods.isLeftButtonDown())
    {
        // Only a left press starts the clock. A STOP click with no recorded press finds the flag
        // down and plainly stops, whatever time an earlier press left here.
        stopPressMs = now();
        stopPressRecorded = true;
    }
}

void KestovanAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // The button has already clicked (or not, when released off it) by the time the editor hears
    // the release; either way the press is used up.
    if (e.eventComponent == &stopButton)
        stopPressRecorded = false;
}

//==============================================================================================
void KestovanAudioProcessorEditor::pressRecPlay()
{
    const auto pressedAt = now();

    // One physical press can arrive twice (a bouncing footswitch, MIDI and a key together).
    if (pressedAt - lastRecPlayMs < recPlayDebounceMs)
        return;

    // A dropped press leaves this time alone, so the window runs from the last accepted press: of
    // presses at 1000, 1050 and 1100 ms the second is dropped (50 < 60) and the third counts
    // (100).
    lastRecPlayMs = pressedAt;
    clearedLed = false;

    auto& engine = audioProcessor.getEngine();

    const auto status = engine.status();

    switch (status.state)
    {
        case LoopEngine::idle:
        case LoopEngine::echoStopping:
            // A requested reset counts as an empty loop even while loopLength is still positive,
            // so the press records afresh instead of playing.
            if (status.resetRequested || status.loopLength <= 0)
            {
                engine.startRecording();
                setStatus ("REC");
            }
            else
            {
                engine.play();
                setStatus ("PLAY");
            }
            break;

        case LoopEngine::recording:
            engine.play();
            setStatus ("PLAY");
            break;

        case LoopEngine::playing:
            engine.startOverdub();
            setStatus ("DUB");
            break;

        case LoopEngine::overdubbing:
            engine.switchOverdubToPlay();
            setStatus ("PLAY");
            break;

        default:
            break;
    }
}

void KestovanAudioProcessorEditor::pressUndo()
{
    clearedLed = false;
    setStatus (audioProcessor.getEngine().undo() ? "UNDO" : "NO UNDO");
}

void KestovanAudioProcessorEditor::pressRedo()
{
    clearedLed = false;
    setStatus (audioProcessor.getEngine().redo() ? "REDO" : "NO REDO");
}

void KestovanAudioProcessorEditor::pressBack5()
{
    clearedLed = false;
    // Any result above zero shows BACK 5, so the text does not tell how large the result was.
    setStatus (audioProcessor.getEngine().backFive() > 0 ? "BACK 5" : "NO UNDO");
}

void KestovanAudioProcessorEditor::pressBringItBack()
{
    clearedLed = false;
    setStatus (audioProcessor.getEngine().redoAll() > 0 ? "ALL BACK" : "NO REDO");
}

void KestovanAudioProcessorEditor::pressStop()
{
    clearedLed = false;
    audioProcessor.getEngine().stop();
    setStatus ("STOPPED");
}

void KestovanAudioProcessorEditor::pressClear()
{
    audioProcessor.getEngine().clear();
    clearedLed = true;
    setStatus ("CLEARED");
}
