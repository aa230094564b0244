/*
 * Splits the mouse between clicking and learning: a right press raises a flag in mouseDown,
 * mouseDrag and mouseUp withhold their events from the base button while it is up, and mouseUp
 * lowers it.
 */
#include "editor/controls/MidiLearnButton.h"

MidiLearnButton::MidiLearnButton (const juce::String& caption)
    : juce::TextButton (caption)
{
}

MidiLearnButton::~MidiLearnButton()
{
    onLearnRequest = nullptr;
}

void MidiLearnButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        juce::TextButton::mouseDown (e);
        return;
    }

    rightPressInProgress = true;
    // Set before the callback, so that its handler already finds the button armed.
    learnArmed = true;

    if (onLearnRequest != nullptr)
        onLearnRequest (this);
}

void MidiLearnButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! rightPressInProgress)
        juce::TextButton::mouseDrag (e);
}

void MidiLearnButton::mouseUp (const juce::MouseEvent& e)
{
    if (rightPressInProgress)
    {
        rightPressInProgress = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}

void MidiLearnButton::paintButton (juce::Graphics&, bool, bool)
{
    // The faceplate behind the window shows the button.
}
