#pragma once

#include "engine/plugin/ButtonMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One of the seven transport buttons: an invisible hit area over a key or footswitch printed on
    the faceplate. A left click fires it; a right press asks to learn a binding for it and never
    clicks it. It keeps its own copy of its binding, which the editor matches MIDI and keys
    against. */
class MidiLearnButton : public juce::TextButton
{
public:
    explicit MidiLearnButton (const juce::String& caption);
    ~MidiLearnButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<void (MidiLearnButton*)> onLearnRequest;
    bool learnArmed = false;
    ButtonMapping binding;

private:
    // While the right button is down, the framework's button would turn a drag back over it and
    // the release into a click; the press belongs to learning, so its drag and release are kept
    // from the button.
    bool rightPressInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnButton)
};
