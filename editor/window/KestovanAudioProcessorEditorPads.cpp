/*
 * Creates the pad strip and routes its status words, learn requests and picks to the editor; the
 * callbacks capture the editor, which owns the strip through padStrip.
 */
#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/faceplate/FaceplateLayout.h"

void KestovanAudioProcessorEditor::setUpPadStrip()
{
    padStrip = std::make_unique<PadStrip> (audioProcessor, knobLookAndFeel);
    addAndMakeVisible (*padStrip);
    padStrip->onStatusText = [this] (const juce::String& word) { setStatus (word); };
    padStrip->onPadLearnRequest = [this] (int pad) { armPadLearn (pad); };
    padStrip->onPadPicked = [this] (int pad) { padPicked (pad); };
    padStrip->setBounds (FaceplateLayout::padStrip);
}
