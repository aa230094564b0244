#include "editor/window/KestovanAudioProcessorEditor.h"

namespace
{
    constexpr auto stopButtonSource = TransportController::PressSource::button;
}

void KestovanAudioProcessorEditor::performButtonAction (MidiLearnButton* button)
{
    if (button == &recPlayButton) pressRecPlay();
    else if (button == &undoButton) pressUndo();
    else if (button == &redoButton) pressRedo();
    else if (button == &stopButton) pressStop();
    else if (button == &back5Button) pressBack5();
    else if (button == &bringBackButton) pressBringItBack();
    else if (button == &clearButton) pressClear();
}

void KestovanAudioProcessorEditor::transportButtonClicked (MidiLearnButton* button)
{
    if (button != &stopButton)
    {
        performButtonAction (button);
        return;
    }

    // STOP decides at the release, by how long the press the window saw on it was held.
    setStatus (transport.stopReleased (stopButtonSource, now()));
}

void KestovanAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Only a left press is timed: a right press asks to learn.
    if (e.eventComponent == &stopButton && e.mods.isLeftButtonDown())
        transport.stopPressed (stopButtonSource, now());
}

void KestovanAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // The button has already clicked (or not, when released off it) by the time the editor hears
    // the release; either way the press is used up.
    if (e.eventComponent == &stopButton)
        transport.stopPressEnded (stopButtonSource);
}

//==============================================================================================
void KestovanAudioProcessorEditor::pressRecPlay()
{
    showStatusWord (transport.pressRecPlay (now()));
}

void KestovanAudioProcessorEditor::pressUndo()
{
    setStatus (transport.pressUndo());
}

void KestovanAudioProcessorEditor::pressRedo()
{
    setStatus (transport.pressRedo());
}

void KestovanAudioProcessorEditor::pressBack5()
{
    setStatus (transport.pressBack5());
}

void KestovanAudioProcessorEditor::pressBringItBack()
{
    setStatus (transport.pressBringItBack());
}

void KestovanAudioProcessorEditor::pressStop()
{
    setStatus (transport.pressStop());
}

void KestovanAudioProcessorEditor::pressClear()
{
    setStatus (transport.pressClear());
}

void KestovanAudioProcessorEditor::showStatusWord (const juce::String& word)
{
    if (word.isNotEmpty())
        setStatus (word);
}
