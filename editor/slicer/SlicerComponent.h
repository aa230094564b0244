#pragma once

#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/slicer/PadSliceFile.h"
#include "engine/slicer/SliceSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The slicer panel, 760 × 492: the waveform of a SliceSource with a START and an END marker, the
    tempo entries and switches that lock and snap the selection, nudge buttons, a looped preview
    and the ways out (SET AS LOOP, SEND TO PAD, CANCEL). Message thread only; what the audio thread
    sees of it is the preview player's atomics and the source it was handed. */
class SlicerComponent : public juce::Component,
                        private juce::Timer
{
public:
    static constexpr int panelWidth = 760;
    static constexpr int panelHeight = 492;
    static constexpr int timerPeriodMs = 33;

    /** source must not be null; an empty message shows the default one for the source's kind. */
    SlicerComponent (KestovanAudioProcessor& processor, std::shared_ptr<SliceSource> source, juce::String message);
    ~SlicerComponent() override;

    //==============================================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** Takes over slicer settings that changed under the open panel (a restored state): the
        entries and switches follow them without notifications, then the lock and the info line. */
    void refreshFromSettings();

    /** The keyboard focus, for a panel on the screen. */
    void takeKeyboardFocus();

    /** Writes the selection as a pad slice file and loads it into pad 0 .. 7; true when the file
        is on disk and the pad is loading it. Any failure is shown in the info line. */
    bool sendToPad (int pad);

    //==============================================================================================
    /** Called when the panel has finished: true after a loop was set, false without one. */
    std::function<void (bool)> onClose;
    /** SEND TO PAD asks for a pad through this. */
    std::function<void()> onRequestPadPick;

private:
    friend struct SlicerComponentTestProbe;

    using SlicerSettings = KestovanAudioProcessor::SlicerSettings;

    void timerCallback() override;

    // ---- construction and controls -----------------------------------------------------------
    static void styleLabel (juce::Label& label, float height, bool bold);
    void setUpLabels (const juce::String& message);
    void setUpTempoEntries();
    void setUpTempoEntry (juce::TextEditor& entry, int maxLength, const juce::String& allowed, const juce::String& text);
    void setUpSwitches();
    void setUpButtons();
    void setUpNudgeButton (juce::TextButton& button, bool isStart, int direction);
    void useClicked();
    void previewClicked();
    void zoomToSelectionClicked();
    void sendToPadClicked();
    void showPreviewState (bool playing);
    void followPreviewState();

    // ---- the ways out ---------------------------------------------------------------------------
    void finish (bool set);
    /** Cuts the selection into a loop and installs it in the engine; false when it was not. */
    bool installSelectionAsLoop (bool wasPreviewing);
    bool isSourceRateOfEngine() const;
    bool checkPadLength();
    void showOutcome (const juce::String& text);
    void showOutcome (const juce::String& text, juce::Colour colour);

    // ---- selection, tempo lock, snapping and the info line ------------------------------------
    SliceSource::SeamMode seamModeOfSelection() const noexcept;
    void setSelection (int start, int end);
    void applyTempoLock();
    int getTempoLockedLength() const;
    void applyTempoEntries();
    int snapPosition (int position) const;
    void nudge (bool moveStart, int direction, juce::ModifierKeys modifiers);
    void setView (double start, double end);
    void updateInfo();

    // ---- waveform ----------------------------------------------------------------------------
    void buildPeakCache();
    void drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, double from, double to) const;
    void drawMarker (juce::Graphics& g, int x, juce::Colour colour, const juce::String& caption, bool dimmed,
                     bool captionLeft) const;
    void drawBeatGrid (juce::Graphics& g) const;
    void drawOverview (juce::Graphics& g) const;
    int sampleToX (double sample) const noexcept;
    double xToSample (int x) const noexcept;
    int sampleToOverviewX (double sample) const noexcept;
    double overviewXToSample (int x) const noexcept;

    // ---- pointer -----------------------------------------------------------------------------
    bool isNearStart (int x) const noexcept;
    bool isNearEnd (int x) const noexcept;
    int pointerSample (int x) const noexcept;
    void dragSelection (int pointerX);
    void scrollByOverview (int pointerX);

    //==============================================================================================
    // Members in declaration order.
    KestovanAudioProcessor& processor;
    std::shared_ptr<SliceSource> source;
    int seamLength = 0;
    int minLoopSamples = 0;
    int maxLoopSamples = 0;
    int selectionStart = 0, selectionEnd = 1;
    double viewStart = 0.0, viewEnd = 1.0;
    int dragMode = 0, dragAnchor = 0, dragOffset = 0;
    std::vector<float> peakMin, peakMax;
    juce::Rectangle<int> waveformArea, overviewArea;
    juce::Label titleLabel, messageLabel, startLabel, endLabel, infoLabel, helpLabel, bpmLabel, beatsLabel, barsLabel;
    juce::TextEditor bpmEditor, beatsEditor, barsEditor;
    juce::TextButton useTempoButton { "Use" };
    juce::ToggleButton lockToggle { "Lock length to tempo" }, snapToggle { "Snap to zero crossings" };
    juce::TextButton startBackButton { "<" }, startForwardButton { ">" }, endBackButton { "<" }, endForwardButton { ">" },
        previewButton { "PREVIEW" }, zoomButton { "ZOOM TO SELECTION" }, showAllButton { "SHOW ALL" },
        sendToPadButton { "SEND TO PAD" }, setLoopButton { "SET AS LOOP" }, cancelButton { "CANCEL" },
        closeButton { "X" };
    // What PREVIEW and the play-head last showed, so that the timer catches a preview that the
    // audio side or the output step stopped, and wipes the play-head once more when it stops.
    bool previewShownPlaying = false;
    // Set once the panel has reported its end: a second Return, Escape after Return or a key
    // repeat queued behind the install would otherwise install again after the player let go.
    bool finished = false;

    // For tests: run where the loop's buffer is about to be built and where a pad slice is about
    // to be saved, so that a test can throw std::bad_alloc there (an over-committing system never
    // refuses these buffers for real) or reach the slice file's own stages.
    std::function<void()> loopAboutToBeBuilt;
    std::function<void (PadSliceFile&)> padSliceAboutToBeSaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerComponent)
};
