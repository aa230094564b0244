/*
 * Keeps the selection and the view within the source and passes changes on to the preview and the
 * labels. setSelection() orders and clamps the markers, lets applyTempoLock() override the length,
 * then calls updateInfo(). Under tempo lock START decides and END follows from the stored
 * settings. Code that writes selectionStart or selectionEnd itself has to make those last two
 * calls in the same order, or the preview and labels keep the old region.
 */
#include "editor/slicer/SlicerComponent.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/slicer/SlicerColours.h"
#include "editor/slicer/SlicerRules.h"

SliceSource::SeamMode SlicerComponent::seamModeOfSelection() const noexcept
{
    // Worked out from the current markers for the preview, the info line and the built loop alike,
    // so that all three use the same seam.
    return SliceSource::seamModeFor (selectionStart, selectionEnd, source->numSamples, seamLength, source->wraps);
}

void SlicerComponent::setSelection (int a, int b)
{
    const int n = source->numSamples;
    int start = juce::jlimit (0, n - 1, a);
    // With the two steps below, a source that is not empty yields at least one sample, in order:
    // for n = 1000, (500, 200) becomes 200 to 500, (300, 300) becomes 300 to 301 and (1200, 1200)
    // becomes 999 to 1000.
    int end = b < 1 ? 1 : juce::jmin (b, n);

    if (start > end)
        std::swap (start, end);

    if (start == end)
        end = start + 1 < n ? start + 1 : n;

    selectionStart = start;
    selectionEnd = end;
    applyTempoLock();
    updateInfo();
}

int SlicerComponent::getTempoLockedLength() const
{
    const auto settings = processor.getSlicerSettings();
    return SlicerRules::tempoLockedLength (settings.bars, settings.beatsPerBar, settings.bpm, source->sampleRate);
}

void SlicerComponent::applyTempoLock()
{
    if (! processor.getSlicerSettings().lockToTempo)
        return;

    const int n = source->numSamples;
    int length = getTempoLockedLength();
    length = length < 1 ? 1 : juce::jmin (length, n);

    int start = selectionStart;

    // A length that runs over the end moves START back: with n = 1000, length 400 and START 800
    // the result is 600 to 1000.
    if (start + length > n)
        start = n - length;

    start = juce::jmax (start, 0);
    // Written straight to the fields, since setSelection() calls this method and would recurse.
    selectionStart = start;
    selectionEnd = start + length;
}

void SlicerComponent::applyTempoEntries()
{
    const double bpm = bpmEditor.getText().getDoubleValue();
    const int beats = beatsEditor.getText().getIntValue();
    const int bars = barsEditor.getText().getIntValue();

    auto settings = processor.getSlicerSettings();

    // Each entry is judged alone: one out of range leaves its stored value, while the others still
    // take effect.
    if (bpm >= SlicerSettings::minBpm && bpm <= SlicerSettings::maxBpm)
        settings.bpm = bpm;

    if (beats >= SlicerSettings::minBeatsPerBar && beats <= SlicerSettings::maxBeatsPerBar)
        settings.beatsPerBar = beats;

    if (bars >= SlicerSettings::minBars && bars <= SlicerSettings::maxBars)
        settings.bars = bars;

    // Stored before the lock is applied, because getTempoLockedLength() reads the settings back
    // from the processor.
    processor.setSlicerSettings (settings);
    applyTempoLock();
    updateInfo();
}

int SlicerComponent::snapPosition (int position) const
{
    if (! processor.getSlicerSettings().snapToZero)
        return position;

    return source->findZeroCrossing (position, SlicerRules::snapDistance (source->sampleRate));
}

void SlicerComponent::nudge (bool moveStart, int direction, juce::ModifierKeys modifiers)
{
    const int step = SlicerRules::nudgeStep (source->sampleRate, modifiers) * direction;
    const bool locked = processor.getSlicerSettings().lockToTempo;

    // Unlocked, a nudge can carry START past END, and setSelection() then swaps them: START 100,
    // END 120 and a step of 44 give 120 to 144. Locked, START takes END along and a nudge of END
    // does nothing.
    if (moveStart)
        setSelection (selectionStart + step, locked ? selectionEnd + step : selectionEnd);
    else if (! locked)
        setSelection (selectionStart, selectionEnd + step);
}

void SlicerComponent::setView (double start, double end)
{
    const double n = (double) source->numSamples;
    double width = end - start;

    if (! (width >= SlicerRules::minViewWidth)) // also NaN
        width = SlicerRules::minViewWidth;
    else
        width = juce::jmin (width, n);

    // Shifts the view instead of cutting it: 900 to 1100 over 1000 samples becomes 800 to 1000.
    viewStart = start < 0.0 ? 0.0 : juce::jmin (juce::jmax (n - width, 0.0), start);
    viewEnd = viewStart + width;
    repaint();
}

void SlicerComponent::updateInfo()
{
    const auto settings = processor.getSlicerSettings();
    const double sr = source->sampleRate;
    const int length = selectionEnd - selectionStart;
    const auto seamMode = seamModeOfSelection();

    processor.getSlicePreview().setRegion (juce::jmax (selectionStart, 0), juce::jmax (length, 0), seamMode);

    startLabel.setText ("START  " + formatSliceTime (selectionStart, sr), juce::dontSendNotification);
    startLabel.setColour (juce::Label::textColourId, SlicerColours::startMarker);

    endLabel.setText ("END  " + formatSliceTime (selectionEnd, sr), juce::dontSendNotification);
    endLabel.setColour (juce::Label::textColourId, settings.lockToTempo
                                                       ? SlicerColours::endMarker.withAlpha (SlicerColours::lockedAlpha)
                                                       : SlicerColours::endMarker);

    endBackButton.setEnabled (! settings.lockToTempo);
    endForwardButton.setEnabled (! settings.lockToTempo);

    if (length > maxLoopSamples)
    {
        infoLabel.setText (SlicerRules::tooLongText (maxLoopSamples, length, sr), juce::dontSendNotification);
        infoLabel.setColour (juce::Label::textColourId, FaceplatePalette::errorText);
        setLoopButton.setEnabled (false);
    }
    else if (length < minLoopSamples)
    {
        infoLabel.setText (SlicerRules::tooShortText, juce::dontSendNotification);
        infoLabel.setColour (juce::Label::textColourId, FaceplatePalette::errorText);
        setLoopButton.setEnabled (false);
    }
    else
    {
        const double tempo = settings.lockToTempo
                               ? settings.bpm
                               : SlicerRules::impliedTempo (settings.bars, settings.beatsPerBar, length, sr);
        infoLabel.setText (SlicerRules::infoLine (length, sr, settings.bars, settings.beatsPerBar, tempo, seamMode),
                           juce::dontSendNotification);
        infoLabel.setColour (juce::Label::textColourId, SlicerColours::labelText);
        setLoopButton.setEnabled (true);
    }

    repaint (waveformArea.getUnion (overviewArea));
}
