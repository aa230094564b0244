/*
 * Builds the slicer panel's controls, lays them out and answers their clicks. The constructor
 * copies the engine's loop limits, fills the controls from the processor's slicer settings, hands
 * the source to the preview player and picks a first selection, which is then run through the
 * tempo lock and the info line. Entries and switches write their changes to the processor's
 * settings, while the buttons act on the selection and the view. Playback state lives in an atomic
 * flag on the preview player; a timer polls it and brings the PREVIEW button and the waveform into
 * line. Everything here runs on the message thread.
 */
#include "editor/slicer/SlicerComponent.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/slicer/SlicerColours.h"
#include "editor/slicer/SlicerRules.h"

namespace
{
    // Milliseconds before a held nudge button starts repeating, then between repeats. A button
    // held for one second nudges at the press, at 400 ms and about every 60 ms after that, roughly
    // a dozen times in all.
    constexpr int nudgeFirstRepeatMs = 400;
    constexpr int nudgeRepeatMs = 60;

    // Text only: the gestures, keys and step sizes it names are carried out by the mouse, key and
    // nudge() code, so a change there needs one here too.
    const juce::String helpText (
        "Drag the green START and red END markers, drag inside the selection to move it.  Wheel = zoom,  click the "
        "strip below the waveform to scroll,  double-click = zoom to selection.  Nudge buttons: 1 ms,  Shift = 10 ms,  "
        "Ctrl = 1 sample.  SEND TO PAD puts the selection on a one-hit pad.  Space = preview,  Enter = set,  Esc = "
        "cancel.");

    juce::String defaultMessage (const SliceSource& source)
    {
        return source.wraps ? "Trimming the current loop. Setting it clears the undo history, like loading a file."
                            : "Pick the loop out of the file. Setting it replaces the current loop and its undo history.";
    }

    /** A button that a click leaves without the keyboard focus: Return and Space must keep
        reaching the panel's keys, not click the last button again. */
    void keepFocusOffButton (juce::Button& button)
    {
        button.setWantsKeyboardFocus (false);
        button.setMouseClickGrabsKeyboardFocus (false);
    }
}

SlicerComponent::SlicerComponent (KestovanAudioProcessor& processorToUse, std::shared_ptr<SliceSource> sourceToCut,
                                  juce::String message)
    : processor (processorToUse), source (std::move (sourceToCut))
{
    // The check exists in debug builds only, while the lines below read through source in every
    // build, so the caller has to keep to this.
    jassert (source != nullptr && source->numSamples > 0);

    // The limits are copied once, before anything that measures a selection, and are not refreshed
    // when the settings are.
    const auto engine = processor.getEngine().status();
    seamLength = engine.fadeLength;
    minLoopSamples = engine.minLoopLength;
    maxLoopSamples = engine.capacity;

    setWantsKeyboardFocus (true);
    buildPeakCache();

    setUpLabels (message);
    setUpTempoEntries();

    addAndMakeVisible (useTempoButton);
    useTempoButton.setTooltip ("Put the tempo implied by the current selection into the BPM box");
    useTempoButton.onClick = [this] { useClicked(); };

    setUpSwitches();
    setUpButtons();

    // The player shares ownership of the source, so the samples can outlive the panel; the
    // destructor asks the player to close rather than taking the source back.
    processor.getSlicePreview().setSource (source);

    viewStart = 0.0;
    viewEnd = (double) source->numSamples;

    const int n = source->numSamples;
    // First choice of the end: a wrapping source is selected whole, otherwise the locked tempo
    // length applies, and without the lock the longest loop the engine can hold.
    int initialEnd = maxLoopSamples;

    if (source->wraps)
        initialEnd = n;
    else if (processor.getSlicerSettings().lockToTempo)
        initialEnd = getTempoLockedLength();

    selectionStart = 0;
    // Keeps the selection at one sample or more and inside the source. With a capacity of 480000
    // and a file of 100000 samples the end becomes 100000; a locked length of 0 would become 1.
    selectionEnd = initialEnd < 1 ? 1 : juce::jmin (initialEnd, n);

    applyTempoLock();
    updateInfo();

    // setSize() calls resized() at once, so the controls get their bounds here. The timer starts
    // last, when everything its callback reads is in place.
    setSize (panelWidth, panelHeight);
    startTimer (timerPeriodMs);
}

SlicerComponent::~SlicerComponent()
{
    // The timer goes first so that no tick follows the shutdown. Then playback is stopped and the
    // player is asked to close; both flags are atomics because the audio thread reads them, and
    // the old values exchange() returns are not needed.
    stopTimer();
    auto& preview = processor.getSlicePreview();
    preview.previewPlaying.exchange (false);
    preview.closeRequested.exchange (true);
}

//==============================================================================================
void SlicerComponent::takeKeyboardFocus()
{
    // Only a panel on the screen can hold the focus; one that is not (off screen, in the tests)
    // has none to take.
    if (isShowing())
        grabKeyboardFocus();
}

// Labels let clicks through to the panel beneath. This also sets the common text colour, so a
// label with its own colour must be given it after this call, as the message and help labels are.
void SlicerComponent::styleLabel (juce::Label& label, float height, bool bold)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, SlicerColours::labelText);
    label.setInterceptsMouseClicks (false, false);
}

void SlicerComponent::setUpLabels (const juce::String& message)
{
    addAndMakeVisible (titleLabel);
    titleLabel.setText ("SLICE   " + source->name, juce::dontSendNotification);
    styleLabel (titleLabel, 16.0f, true);

    addAndMakeVisible (messageLabel);
    messageLabel.setText (message.isEmpty() ? defaultMessage (*source) : message, juce::dontSendNotification);
    styleLabel (messageLabel, 11.5f, false);
    messageLabel.setColour (juce::Label::textColourId, SlicerColours::messageText);

    for (auto* label : { &startLabel, &endLabel })
    {
        addAndMakeVisible (*label);
        styleLabel (*label, 13.0f, true);
    }

    const std::pair<juce::Label*, const char*> tempoLabels[] = { { &bpmLabel, "BPM" },
                                                                 { &beatsLabel, "Beats/bar" },
                                                                 { &barsLabel, "Bars" } };

    for (const auto& [label, text] : tempoLabels)
    {
        addAndMakeVisible (*label);
        styleLabel (*label, 12.5f, false);
        label->setJustificationType (juce::Justification::centredRight);
        label->setText (text, juce::dontSendNotification);
    }

    addAndMakeVisible (infoLabel);
    styleLabel (infoLabel, 13.0f, false);

    addAndMakeVisible (helpLabel);
    styleLabel (helpLabel, 11.0f, false);
    helpLabel.setColour (juce::Label::textColourId, SlicerColours::helpText);
    helpLabel.setText (helpText, juce::dontSendNotification);
    helpLabel.setJustificationType (juce::Justification::topLeft);
}

void SlicerComponent::setUpTempoEntries()
{
    const auto settings = processor.getSlicerSettings();
    setUpTempoEntry (bpmEditor, 7, "0123456789.", SlicerRules::bpmText (settings.bpm));
    setUpTempoEntry (beatsEditor, 2, "0123456789", juce::String (settings.beatsPerBar));
    setUpTempoEntry (barsEditor, 2, "0123456789", juce::String (settings.bars));
}

void SlicerComponent::setUpTempoEntry (juce::TextEditor& entry, int maxLength, const juce::String& allowed,
                                       const juce::String& text)
{
    addAndMakeVisible (entry);
    entry.setJustification (juce::Justification::centred);
    entry.setColour (juce::TextEditor::backgroundColourId, FaceplatePalette::field);
    entry.setColour (juce::TextEditor::outlineColourId, FaceplatePalette::frame);
    entry.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    entry.setSelectAllWhenFocused (true);
    // The editor owns the filter and deletes it, because of the true.
    entry.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxLength, allowed), true);
    entry.setText (text, false);

    // Text is applied as it is typed. JUCE delivers that change as a posted message, so Return
    // applies the text itself before handing the focus back. Escape only leaves the entry; it does
    // not take back what was typed.
    entry.onTextChange = [this] { applyTempoEntries(); };
    entry.onReturnKey = [this] {
        applyTempoEntries();
        takeKeyboardFocus();
    };
    entry.onEscapeKey = [this] { takeKeyboardFocus(); };
}

void SlicerComponent::setUpSwitches()
{
    const auto settings = processor.getSlicerSettings();

    for (auto* toggle : { &lockToggle, &snapToggle })
    {
        addAndMakeVisible (*toggle);
        keepFocusOffButton (*toggle);
    }

    lockToggle.setToggleState (settings.lockToTempo, juce::dontSendNotification);
    snapToggle.setToggleState (settings.snapToZero, juce::dontSendNotification);

    // Starts from a fresh copy of the settings so that only this switch's field changes and tempo
    // values entered since the panel opened are kept.
    lockToggle.onClick = [this] {
        auto changed = processor.getSlicerSettings();
        changed.lockToTempo = lockToggle.getToggleState();
        processor.setSlicerSettings (changed);
        applyTempoLock();
        updateInfo();
    };

    // Only stores the choice: switching snapping on leaves the present selection where it is.
    snapToggle.onClick = [this] {
        auto changed = processor.getSlicerSettings();
        changed.snapToZero = snapToggle.getToggleState();
        processor.setSlicerSettings (changed);
    };
}

void SlicerComponent::setUpNudgeButton (juce::TextButton& button, bool isStart, int direction)
{
    addAndMakeVisible (button);
    // The modifiers are read when each nudge fires, not when the button is set up, so pressing
    // Shift or Ctrl during a hold affects the repeats that follow.
    button.onClick = [this, isStart, direction] { nudge (isStart, direction, juce::ModifierKeys::currentModifiers); };
    // The -1 means no minimum delay, which keeps the repeat rate constant instead of speeding up.
    button.setRepeatSpeed (nudgeFirstRepeatMs, nudgeRepeatMs, -1);
    // At the press, so that a short press nudges once and a held one does not nudge again when
    // it is let go.
    button.setTriggeredOnMouseDown (true);
}

void SlicerComponent::setUpButtons()
{
    setUpNudgeButton (startBackButton, true, -1);
    setUpNudgeButton (startForwardButton, true, +1);
    setUpNudgeButton (endBackButton, false, -1);
    setUpNudgeButton (endForwardButton, false, +1);

    addAndMakeVisible (previewButton);
    // A click must not flip the button's own toggle state; its look comes from showPreviewState()
    // alone, which also has to cover a preview stopped elsewhere.
    previewButton.setClickingTogglesState (false);
    previewButton.onClick = [this] { previewClicked(); };
    showPreviewState (false);

    addAndMakeVisible (zoomButton);
    zoomButton.onClick = [this] { zoomToSelectionClicked(); };

    addAndMakeVisible (showAllButton);
    showAllButton.onClick = [this] { setView (0.0, (double) source->numSamples); };

    addAndMakeVisible (setLoopButton);
    setLoopButton.setColour (juce::TextButton::buttonColourId, SlicerColours::setLoop);
    setLoopButton.onClick = [this] { finish (true); };

    addAndMakeVisible (sendToPadButton);
    sendToPadButton.setTooltip ("Put the selection on a one-hit pad (saved as a WAV in Documents/Tapewise/Pad Slices)");
    sendToPadButton.onClick = [this] { sendToPadClicked(); };

    for (auto* button : { &cancelButton, &closeButton })
    {
        addAndMakeVisible (*button);
        button->onClick = [this] { finish (false); };
    }

    // A new push button has to be added to this list, or a click on it would take the keyboard
    // away from the panel. The two switches are treated in setUpSwitches().
    for (auto* button : { &useTempoButton, &startBackButton, &startForwardButton, &endBackButton, &endForwardButton,
                          &previewButton, &zoomButton, &showAllButton, &sendToPadButton, &setLoopButton, &cancelButton,
                          &closeButton })
        keepFocusOffButton (*button);
}

//==============================================================================================
void SlicerComponent::resized()
{
    // The rows sit at fixed heights, and only the full-width items and the right-hand buttons
    // follow the width. At 760 pixels CANCEL spans 500 to 596 and SET AS LOOP 604 to 744, clear of
    // SEND TO PAD, which ends at 494.
    const int w = getWidth();

    // These two rectangles are not components: they are kept as members, and the timer repaints
    // the waveform through the first.
    waveformArea = { 16, 50, w - 32, 196 };
    overviewArea = { 16, 252, w - 32, 32 };

    titleLabel.setBounds (16, 8, w - 70, 24);
    closeButton.setBounds (w - 40, 8, 28, 24);
    messageLabel.setBounds (16, 30, w - 32, 16);

    startBackButton.setBounds (16, 294, 28, 24);
    startForwardButton.setBounds (46, 294, 28, 24);
    startLabel.setBounds (80, 294, 210, 24);
    endBackButton.setBounds (300, 294, 28, 24);
    endForwardButton.setBounds (330, 294, 28, 24);
    endLabel.setBounds (364, 294, 210, 24);

    bpmLabel.setBounds (8, 330, 40, 24);
    bpmEditor.setBounds (52, 330, 64, 24);
    useTempoButton.setBounds (120, 330, 42, 24);
    beatsLabel.setBounds (166, 330, 70, 24);
    beatsEditor.setBounds (240, 330, 36, 24);
    barsLabel.setBounds (278, 330, 40, 24);
    barsEditor.setBounds (322, 330, 36, 24);
    lockToggle.setBounds (372, 330, 180, 24);
    snapToggle.setBounds (556, 330, 196, 24);

    infoLabel.setBounds (16, 362, w - 32, 22);

    previewButton.setBounds (16, 394, 120, 32);
    zoomButton.setBounds (142, 394, 150, 32);
    showAllButton.setBounds (298, 394, 90, 32);
    sendToPadButton.setBounds (394, 394, 100, 32);
    cancelButton.setBounds (w - 260, 394, 96, 32);
    setLoopButton.setBounds (w - 156, 394, 140, 32);

    helpLabel.setBounds (16, 436, w - 32, 48);
}

//==============================================================================================
void SlicerComponent::useClicked()
{
    const int length = selectionEnd - selectionStart;

    if (length <= 0)
        return;

    const auto settings = processor.getSlicerSettings();
    const double tempo = SlicerRules::impliedTempo (settings.bars, settings.beatsPerBar, length, source->sampleRate);

    // A tempo outside the allowed range is dropped, not clamped, and the BPM box keeps its text.
    if (tempo < SlicerSettings::minBpm || tempo > SlicerSettings::maxBpm)
        return;

    // The box gets the tempo rounded to two decimals: 119.996 becomes 120.00.
    const juce::String text (tempo, 2);

    // The notification makes the entry's onTextChange apply the new tempo like typed text; equal
    // text is skipped, as there is nothing to apply.
    if (text != bpmEditor.getText())
        bpmEditor.setText (text, true);
}

void SlicerComponent::previewClicked()
{
    auto& preview = processor.getSlicePreview();
    // Toggles from the player's flag, not from what the button shows: if the preview has stopped
    // by itself since the last tick, this click starts it again.
    const bool was = preview.previewPlaying.load();
    updateInfo();
    preview.previewPlaying.exchange (! was);
    showPreviewState (! was);
}

// Changes the display only, never the playback. The remembered value is what followPreviewState()
// compares the player's flag with.
void SlicerComponent::showPreviewState (bool playing)
{
    previewShownPlaying = playing;
    previewButton.setButtonText (playing ? "STOP PREVIEW" : "PREVIEW");
    previewButton.setColour (juce::TextButton::buttonColourId,
                             playing ? SlicerColours::previewPlaying : SlicerColours::previewStopped);
}

void SlicerComponent::zoomToSelectionClicked()
{
    int length = selectionEnd - selectionStart;

    if (length < 2)
        length = 1;

    // Leaves 8 % of the length free on each side: a selection of 1000 to 2000 asks for a view of
    // 920 to 2080. Near the ends of the source the request reaches past it, so 0 to 1000 asks for
    // -80 to 1080.
    const double pad = length * 0.08;
    setView (selectionStart - pad, selectionEnd + pad);
}

void SlicerComponent::sendToPadClicked()
{
    // The length is checked first, so that nobody is asked to pick a pad for a selection that
    // cannot go on one. The panel only asks; the pad number comes in through sendToPad().
    if (checkPadLength() && onRequestPadPick != nullptr)
        onRequestPadPick();
}

void SlicerComponent::refreshFromSettings()
{
    const auto settings = processor.getSlicerSettings();
    // With false, filling the entries does not run applyTempoEntries(), which would send values
    // just read from the settings round again.
    bpmEditor.setText (SlicerRules::bpmText (settings.bpm), false);
    beatsEditor.setText (juce::String (settings.beatsPerBar), false);
    barsEditor.setText (juce::String (settings.bars), false);
    lockToggle.setToggleState (settings.lockToTempo, juce::dontSendNotification);
    snapToggle.setToggleState (settings.snapToZero, juce::dontSendNotification);
    applyTempoLock();
    updateInfo();
}

//==============================================================================================
void SlicerComponent::timerCallback()
{
    followPreviewState();
}

void SlicerComponent::followPreviewState()
{
    // Read once, so that the repaint and the button act on the same state even if the flag changes
    // in between.
    const bool playing = processor.getSlicePreview().previewPlaying.load();

    // The last frame after a stop still repaints, so that no play-head stays behind.
    if (playing || previewShownPlaying)
        repaint (waveformArea);

    // Has to follow the repaint test, because showPreviewState() overwrites previewShownPlaying.
    // On the first tick after a stop, playing is false and the shown state still true, which gives
    // the last repaint; later ticks do nothing.
    if (playing != previewShownPlaying)
        showPreviewState (playing);
}
