#pragma once

#include "editor/controls/MidiLearnButton.h"
#include "editor/controls/RotaryKnobLookAndFeel.h"
#include "editor/controls/StretchyLabel.h"
#include "editor/window/FaceplateFrame.h"
#include "engine/plugin/ButtonMapping.h"
#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/looper/LoopEngine.h"
#include "engine/looper/TransportController.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/** The looper's window, 800 × 924: the faceplate with its knobs, status display, Echo Stop switch,
    loop-file buttons and seven transport buttons over the printed pedal, and the pad strip below. */
class KestovanAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private KestovanAudioProcessor::StateListener,
                                     private juce::Timer
{
public:
    static constexpr int editorWidth = 800;
    static constexpr int editorHeight = 924;

    explicit KestovanAudioProcessorEditor (KestovanAudioProcessor&);
    ~KestovanAudioProcessorEditor() override;

    //==============================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    //==============================================================================================
    /** The one way a status word reaches the display; it changes nothing else. */
    void setStatus (const juce::String& word);

    void setTransportBindings (const ButtonMapping& rec, const ButtonMapping& undo, const ButtonMapping& redo,
                               const ButtonMapping& stop, const ButtonMapping& back5,
                               const ButtonMapping& bringBack, const ButtonMapping& clear);

    /** Takes over a state the host has just restored: bindings, knobs, switch and brightness. */
    void refreshFromState();

    void applyDisplayBrightness();

    //==============================================================================================
    // The seven transport actions, whatever fired them.
    void performButtonAction (MidiLearnButton* button);
    void transportButtonClicked (MidiLearnButton* button);
    void pressRecPlay();
    void pressUndo();
    void pressRedo();
    void pressStop();
    void pressBack5();
    void pressBringItBack();
    void pressClear();

    //==============================================================================================
    /** Replaces the millisecond clock behind every time the window keeps (press times, the
        REC/PLAY debounce, light and flash times), so that tests can decide the time. */
    void setClock (std::function<juce::uint32()> millisecondClock);

    /** Reads the lights and the loop position for this moment and repaints the areas of the
        faceplate that look different from the last frame (the 16 ms timer calls it); returns
        those areas. */
    juce::RectangleList<int> refreshFaceplate();

private:
    void stateRestored() override;
    void paintBackground (juce::Graphics&) const;
    void drawFaceplatePicture (juce::Graphics&, juce::Rectangle<int> area) const;

    void discardStaleLearnEvents();
    void setUpKnobs();
    void setUpKnob (juce::Slider&);
    void setUpStatusDisplay();
    void setUpEchoStop();
    void setUpButtons();
    void keepKeyboardFocusInStandalone();
    void setCaptions();
    std::array<MidiLearnButton*, 7> transportButtons();
    void copyBindingToButton (const ButtonMapping& binding, MidiLearnButton& button);
    void copyBindingsFromProcessor();
    void loopLevelChanged();
    void inputLevelChanged();
    void brightnessChanged();
    void echoStopClicked();

    /** setStatus for a word the transport may leave empty: an empty word leaves the display as
        it is. */
    void showStatusWord (const juce::String& word);

    juce::uint32 now() const;
    void showProgramIcon();

    //==============================================================================================
    // Members in the order the window builds, adds and destroys them.
    juce::Image faceplate;
    juce::Slider loopLevelKnob, inputLevelKnob, brightnessKnob;
    RotaryKnobLookAndFeel knobLookAndFeel;
    StretchyLabel statusDisplay;
    juce::ToggleButton echoStopToggle;
    juce::Label echoStopCaption;
    MidiLearnButton recPlayButton { "REC/PLAY" }, undoButton { "UNDO" }, redoButton { "REDO" },
        stopButton { "STOP" }, back5Button { "BACK 5" }, bringBackButton { "BRING IT BACK!" },
        clearButton { "CLEAR" };
    juce::TextButton saveLoopButton { "SAVE LOOP" }, loadLoopButton { "LOAD LOOP" }, sliceButton { "SLICE" };
    juce::uint32 midiHitMs[6] {};
    juce::Rectangle<float> displayArea;
    juce::uint32 cornerFlashMs = 0;
    int lastCorner = -1;
    KestovanAudioProcessor& audioProcessor;
    // The window's own: its debounce, STOP's press and the CLEAR light start afresh with it.
    TransportController transport;
    std::function<juce::uint32()> clock { [] { return juce::Time::getMillisecondCounter(); } };
    // What the faceplate shows over its picture; every paint draws it.
    FaceplateFrame shownFrame;
    juce::Image displayBackdrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovanAudioProcessorEditor)
};
