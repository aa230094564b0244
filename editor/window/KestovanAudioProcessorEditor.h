#pragma once

#include "editor/controls/MidiLearnButton.h"
#include "editor/controls/RotaryKnobLookAndFeel.h"
#include "editor/controls/StretchyLabel.h"
#include "editor/files/FileDialog.h"
#include "editor/pads/PadStrip.h"
#include "editor/slicer/SlicerComponent.h"
#include "editor/window/FaceplateFrame.h"
#include "engine/plugin/ButtonMapping.h"
#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/looper/LoopEngine.h"
#include "engine/looper/TransportController.h"
#include "engine/slicer/SliceSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/** The looper's window, 800 × 924: the faceplate with its knobs, status display, Echo Stop switch,
    loop-file buttons and seven transport buttons over the printed pedal, and the pad strip below. */
class KestovanAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::FileDragAndDropTarget,
                                     private KestovanAudioProcessor::StateListener,
                                     private juce::Timer
{
public:
    static constexpr int editorWidth = 800;
    static constexpr int editorHeight = 924;

    explicit KestovanAudioProcessorEditor (KestovanAudioProcessor&);
    ~KestovanAudioProcessorEditor() override;

    /** Laid over the faceplate while the player picks the pad a slice goes to. */
    class PadPickOverlay;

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
    // Loop and audio files: SAVE LOOP, LOAD LOOP, files dropped on the window and the loop file
    // named on the standalone program's command line.
    void saveLoopClicked();
    void loadLoopClicked();

    /** Loads a loop file, or imports any other file as audio. */
    void loadFile (const juce::File& file);

    /** Imports an audio file as the loop, offering the slicer when the file is too long for one. */
    void importAudioFile (const juce::File& file);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================================
    // The slicer over the faceplate, and the pick of the pad a slice goes to.

    /** SLICE: the slicer on the file the loop came from, on the current loop, or on a file the
        player chooses when there is no loop. */
    void sliceClicked();

    /** Opens the slicer on the source unless one is open already; false when it did not open. */
    bool openSlicer (std::shared_ptr<SliceSource> source, const juce::String& message, bool fromFile);

    /** Runs once the slicer has finished, with whether it set a new loop. */
    void slicerClosed (bool loopWasSet);

    /** The slicer's SEND TO PAD: dims the faceplate and lets the player pick a pad. */
    void showPadPickOverlay();

    /** Ends a pad pick: pad 0 .. 7 receives the slice, -1 cancels. */
    void padPicked (int pad);

    //==============================================================================================
    // Learning MIDI and keys for the buttons and pads, and playing the looper from them.

    /** Arms the button to learn the next MIDI on-event or key; the one armed before is disarmed. */
    void armButtonLearn (MidiLearnButton* button);

    /** Arms a pad (0 to 7) to learn the next MIDI on-event or key; any other number arms nothing. */
    void armPadLearn (int pad);

    /** Ends any learn in progress: no button and no pad stays armed. */
    void cancelLearn();

    /** One MIDI message, as the processor queued it: learned as the armed binding, or lighting the
        MIDI lights of the buttons bound to it and firing the first of them. */
    void handleMidiEvent (int number, int channel, bool on, bool isCC);

    /** Whether a button's binding answers this note or controller. */
    static bool bindingMatches (const ButtonMapping& binding, int number, int channel, bool isCC) noexcept;

    /** Computer keys play the looper in the standalone program only; in a host they are the
        host's. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;

    /** Fires STOP's rule for every held key found released, and forgets it. */
    void checkHeldKeys();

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

    // The pad strip below the faceplate.
    void setUpPadStrip();

    //==============================================================================================
    // Files (KestovanAudioProcessorEditorFiles.cpp).
    using FileChosen = std::function<void (const juce::File&)>;

    void openDialog (std::unique_ptr<juce::FileChooser>& chooser, const FileDialog& dialog, FileChosen chosen);
    void saveChosen (const juce::File& file);
    bool hasLoopToSave() const;
    void openCommandLineFile();
    void openCommandLineFile (const juce::StringArray& arguments);
    /** While either is open, a file must not replace the loop under it. */
    bool isSlicerOrPadPickOpen() const;

    // Learn, MIDI dispatch and keys.
    friend struct KestovanAudioProcessorEditorTestProbe;

    struct HeldKey
    {
        int keyCode = 0;
        juce::uint32 pressTimeMs = 0;
        // When the key was first found up; it counts as let go only if it stays up a while.
        bool seenUp = false;
        juce::uint32 upSinceMs = 0;
    };

public:
    /** How long a held key must stay up before it counts as let go. On Linux the framework tells
        an auto-repeat from a release only when the repeat's press is already queued, which on a
        busy machine it may not be yet: the key then reads as up for a moment while it is held. */
    static constexpr juce::uint32 keyReleaseConfirmMs = 30;

private:
    void drainLearnEvents();
    bool learnPadFromMidi (int number, int channel, bool isCC);
    bool learnButtonFromMidi (int number, int channel, bool isCC);
    void lightMidiHits (int number, int channel, bool isCC);
    void dispatchMidi (int number, int channel, bool on, bool isCC);
    void midiStopEvent (bool on);
    void forgetMidiStopHold();
    bool learnKey (int code);
    bool fireKey (int code);
    void holdKey (int code);
    bool isHeld (int code) const;
    bool isStandalone() const;
    void takeKeyboardFocusOnceShowing();
    int transportIndexOf (const MidiLearnButton* button);

    enum class BindingPart
    {
        midi,
        key
    };

    void storeLearnedBinding (const MidiLearnButton& button, BindingPart learned);

    /** Every change of the pad a learn waits for goes through here, for the pad strip to show. */
    void highlightLearnPad (int pad);
    /** A binding was learned: nothing stays armed, and the display says so. */
    void learningFinished();

    /** Whether the slicer window is open: MIDI then fires nothing and keys belong to it. */
    bool isSlicerOpen() const;

    /** Called by whatever opens the slicer: a learn in progress ends, and a MIDI STOP press still
        held is forgotten, since its release will not be seen. */
    void slicerOpened();

    juce::Array<HeldKey> heldKeys;
    MidiLearnButton* learnTarget = nullptr;
    int padLearnIndex = -1;
    bool keyboardFocusTaken = false;
    // The operating system's key state; tests replace it to hold and release keys.
    std::function<bool (int)> isKeyDown { [] (int code) { return juce::KeyPress::isKeyCurrentlyDown (code); } };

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
    std::unique_ptr<PadStrip> padStrip;
    juce::uint32 midiHitMs[FaceplateFrame::numMidiLeds] {};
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

    // The last dialog of each kind; a chooser replaced or destroyed never calls back.
    std::unique_ptr<juce::FileChooser> saveChooser, loadChooser;
    // Set by tests alone: where a dialog would open, the test gets it.
    std::function<void (const FileDialog&, FileChosen)> dialogOpenerForTests;

    //==============================================================================================
    // The slicer and the pad pick (KestovanAudioProcessorEditorSlicer.cpp).
    bool reopenLinkedFile (const LoopEngine::Status& engine);
    std::shared_ptr<SliceSource> copyCurrentLoop();
    void sliceFileChosen (const juce::File& file);
    void layOutSlicer();

    std::unique_ptr<SlicerComponent> slicerComponent;
    bool slicerSourceIsFile = false;
    std::unique_ptr<PadPickOverlay> padPickOverlay;
    std::unique_ptr<juce::FileChooser> sliceChooser;
    // For tests: runs where the current loop is about to be copied for the slicer, so that a test
    // can throw std::bad_alloc there.
    std::function<void()> loopAboutToBeCopiedForTests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovanAudioProcessorEditor)
};
