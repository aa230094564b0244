#pragma once

#include "editor/window/KestovanAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Dims the faceplate (the slicer included) while the player chooses the pad that receives a
    slice, says how to choose and points down at the eight pads below it. The pads stay outside
    it and clickable; what the overlay itself hears is a key 1 to 8, which picks that pad, or
    Escape or a click anywhere on it, which cancels. */
class KestovanAudioProcessorEditor::PadPickOverlay : public juce::Component
{
public:
    PadPickOverlay();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    /** Consumes every key, so that none reaches the window's bindings while a pick is pending. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Hands the pad index 0 .. 7, or -1 for a cancel, to onPick. */
    void pick (int index);

    /** Called with the pad index 0 .. 7, or -1 when the pick is cancelled. */
    std::function<void (int)> onPick;

private:
    void drawTextLines (juce::Graphics&) const;
    void drawArrows (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadPickOverlay)
};
