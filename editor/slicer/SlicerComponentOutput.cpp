/*
 * Takes the selection out of the panel, either as the engine's loop or as a slice file loaded onto
 * a pad. finish() closes the panel once a loop is installed or the user gives up, while
 * sendToPad() leaves it open for further slices. Both work from selectionStart, selectionEnd and
 * source, and report through showOutcome() into the info line. A failed install or save leaves its
 * reason there and the panel open.
 */
#include "editor/slicer/SlicerComponent.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/slicer/SlicerRules.h"

#include <new>

namespace
{
    const juce::String couldNotSetLoop ("Couldn't set the loop.");
    const juce::String noMemoryForLoop ("Not enough memory to build the loop.");
    const juce::String noMemoryForSlice ("Not enough memory for that slice.");
    const juce::String couldNotWriteSlice ("Couldn't write the slice file to ");
}

//==============================================================================================
void SlicerComponent::finish (bool set)
{
    if (finished)
        return;

    auto& preview = processor.getSlicePreview();
    // Read before installSelectionAsLoop() stops the preview; read afterwards it would be false
    // and the new loop would not start playing.
    const bool wasPreviewing = preview.previewPlaying.load();

    if (set)
    {
        const int length = selectionEnd - selectionStart;

        // SET AS LOOP is disabled then; only the Return key gets here with such a length.
        if (length < minLoopSamples || length > maxLoopSamples)
            return;

        // A loop that was not installed keeps the panel open, with the reason in the info line.
        if (! installSelectionAsLoop (wasPreviewing))
            return;
    }

    // Set before the callback, so that a finish() called from within onClose returns at once.
    // onClose comes last, and no member is used after it.
    finished = true;
    preview.previewPlaying.exchange (false);
    preview.closeRequested.exchange (true);

    if (onClose != nullptr)
        onClose (set);
}

bool SlicerComponent::installSelectionAsLoop (bool wasPreviewing)
{
    const int length = selectionEnd - selectionStart;

    try
    {
        if (loopAboutToBeBuilt != nullptr)
            loopAboutToBeBuilt();

        // Allocation and rendering come before the preview is stopped, so a bad_alloc from either
        // leaves it playing. The hook above is inside the try too, so an allocation failure there
        // gives the same message.
        juce::AudioBuffer<float> loop (2, length);
        source->renderLoop (selectionStart, length, seamModeOfSelection(), seamLength, loop);
        processor.getSlicePreview().previewPlaying.exchange (false);

        // The rate is tested first, so setLoop() is not called with samples of another rate.
        if (! isSourceRateOfEngine() || ! processor.getEngine().setLoop (loop, length))
        {
            showOutcome (couldNotSetLoop);
            return false;
        }

        if (wasPreviewing)
            processor.getEngine().play();

        return true;
    }
    catch (const std::bad_alloc&)
    {
        showOutcome (noMemoryForLoop);
        return false;
    }
}

bool SlicerComponent::isSourceRateOfEngine() const
{
    // The host may have prepared the engine again while the panel was open, at another rate at
    // which this selection would play at the wrong speed; the engine itself checks its new limits.
    return processor.getEngine().status().sampleRate == source->sampleRate;
}

//==============================================================================================
bool SlicerComponent::checkPadLength()
{
    const int length = selectionEnd - selectionStart;
    const double sr = source->sampleRate;
    juce::String problem;

    // Both limits are inclusive, and they depend on the source's rate because length counts
    // samples.
    if (length < PadSliceFile::getMinimumLength (sr))
        problem = "Selection too short for a pad (under " + juce::String (juce::roundToInt (PadSliceFile::minimumMilliseconds))
                + " ms).";
    else if (length > PadSliceFile::getMaximumLength (sr))
        problem = "Too long for a pad: one-hits can be up to "
                + juce::String (juce::roundToInt (PadSliceFile::maximumMilliseconds / 1000.0)) + " s.";

    if (problem.isEmpty())
        return true;

    showOutcome (problem, FaceplatePalette::errorText);
    return false;
}

bool SlicerComponent::sendToPad (int pad)
{
    if (! juce::isPositiveAndBelow (pad, PadBank::numPads) || ! checkPadLength())
        return false;

    const int length = selectionEnd - selectionStart;
    const double sr = source->sampleRate;
    PadSliceFile slice;

    if (padSliceAboutToBeSaved != nullptr)
        padSliceAboutToBeSaved (slice);

    // Only a written file goes on to the pad bank, so a failed save loads nothing. The start
    // position goes along as text: sample 72000 at 48 kHz becomes 0:01.500.
    switch (slice.save (*source, selectionStart, length, formatSliceTime (selectionStart, sr)))
    {
        case PadSliceFile::Result::written:
            processor.getPads().loadPad (pad, slice.getFile().getFullPathName());
            // pad counts from zero, the text from one: 24000 samples at 48 kHz for pad 3 read
            // "Sent 0.500 s to pad 4".
            showOutcome ("Sent " + juce::String ((double) length / sr, 3) + " s to pad " + juce::String (pad + 1)
                             + "   (" + slice.getFile().getFileName() + ")",
                         FaceplatePalette::successText);
            return true;

        case PadSliceFile::Result::outOfMemory:
            showOutcome (noMemoryForSlice);
            return false;

        case PadSliceFile::Result::couldNotWrite:
            break;
    }

    showOutcome (couldNotWriteSlice + slice.getFolder().getFullPathName());
    return false;
}

//==============================================================================================
void SlicerComponent::showOutcome (const juce::String& text)
{
    // The line keeps the colour of what it said before: white, red or the green of a "Sent" line.
    infoLabel.setText (text, juce::dontSendNotification);
}

// The colour outlasts this message; updateInfo() sets its own at the next selection change.
void SlicerComponent::showOutcome (const juce::String& text, juce::Colour colour)
{
    showOutcome (text);
    infoLabel.setColour (juce::Label::textColourId, colour);
}
