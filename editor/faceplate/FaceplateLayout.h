#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where every control and light of the window sits on the 800 × 800 faceplate. The editor lays
    its controls out from these and the drawing program in tools/ prints the pedal around them, so
    the picture and the controls cannot drift apart. */
namespace FaceplateLayout
{
    inline constexpr int faceplateSize = 800;

    // clang-format off
    inline const juce::Rectangle<int> loopLevelKnob   { 100, 42, 116, 116 };
    inline const juce::Rectangle<int> inputLevelKnob  { 342, 42, 116, 116 };
    inline const juce::Rectangle<int> brightnessKnob  { 584, 42, 116, 116 };

    inline const juce::Rectangle<int> statusDisplay   { 256, 211, 284, 90 };
    inline const juce::Rectangle<int> saveLoopButton  { 71, 215, 85, 30 };
    inline const juce::Rectangle<int> loadLoopButton  { 160, 215, 85, 30 };
    inline const juce::Rectangle<int> echoStopToggle  { 71, 252, 22, 22 };
    inline const juce::Rectangle<int> echoStopCaption { 97, 252, 148, 22 };
    inline const juce::Rectangle<int> sliceButton     { 71, 278, 174, 26 };

    inline const juce::Rectangle<float> positionDisplay { 620.0f, 200.0f, 120.0f, 120.0f };

    inline const juce::Rectangle<int> back5Button     { 274, 442, 74, 25 };
    inline const juce::Rectangle<int> bringBackButton { 408, 442, 91, 55 };
    inline const juce::Rectangle<int> clearButton     { 662, 442, 83, 27 };
    inline const juce::Rectangle<int> recPlayButton   { 60, 532, 181, 201 };
    inline const juce::Rectangle<int> undoButton      { 249, 532, 154, 201 };
    inline const juce::Rectangle<int> redoButton      { 410, 532, 153, 201 };
    inline const juce::Rectangle<int> stopButton      { 570, 532, 188, 201 };

    inline const juce::Rectangle<int> padStrip        { 0, 800, 800, 124 };

    // The lights, each a 20 × 20 circle.
    inline const juce::Rectangle<float> stateLed        { 151.0f, 631.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> clearLed        { 632.0f, 446.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> recPlayMidiLed  { 151.0f, 446.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> undoMidiLed     { 310.0f, 631.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> redoMidiLed     { 470.0f, 631.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> stopMidiLed     { 632.0f, 631.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> back5MidiLed    { 230.0f, 446.0f, 20.0f, 20.0f };
    inline const juce::Rectangle<float> bringBackMidiLed { 375.0f, 446.0f, 20.0f, 20.0f };
    // clang-format on

    /** The MIDI-activity lights in the order of the editor's hit times: REC/PLAY, UNDO, REDO,
        STOP, BACK 5, BRING IT BACK!. CLEAR has none. */
    inline const juce::Rectangle<float> midiLeds[6] { recPlayMidiLed, undoMidiLed, redoMidiLed,
                                                      stopMidiLed, back5MidiLed, bringBackMidiLed };
}
