/*
 * Turns mouse and key input into changes of the selection and the view, and into button clicks. A
 * press picks a drag mode from what lies under the pointer, later drag events act on that mode,
 * and the release clears it. Pixels become samples through xToSample(), and snapPosition() may
 * shift them before the selection takes them. setSelection() and setView() do the final clamping,
 * so the handlers may pass them positions beyond the source.
 */
#include "editor/slicer/SlicerComponent.h"

#include "editor/slicer/SlicerRules.h"

#include <cmath>

namespace
{
    // mouseDown() sets dragOffset along with moveSelection and dragAnchor along with
    // drawSelection; dragSelection() relies on that pairing.
    enum DragMode
    {
        noDrag = 0,
        dragStart = 1,
        dragEnd = 2,
        moveSelection = 3,
        drawSelection = 4,
        scrollOverview = 5
    };
}

bool SlicerComponent::isNearStart (int x) const noexcept
{
    // Compared in pixels, so the grab width is the same at any zoom. sampleToX() keeps a marker
    // that is far out of view well outside the area, where no pointer inside can be near it.
    return std::abs (x - sampleToX (selectionStart)) <= SlicerRules::markerGrabPixels;
}

bool SlicerComponent::isNearEnd (int x) const noexcept
{
    // Under tempo lock END follows from START and the tempo, so it cannot be grabbed.
    return ! processor.getSlicerSettings().lockToTempo
        && std::abs (x - sampleToX (selectionEnd)) <= SlicerRules::markerGrabPixels;
}

int SlicerComponent::pointerSample (int x) const noexcept
{
    // Truncated toward zero, held within the source before it becomes an int.
    return (int) juce::jlimit (0.0, (double) source->numSamples, xToSample (x));
}

//==============================================================================================
void SlicerComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();

    if (waveformArea.contains (point))
        setMouseCursor (isNearStart (point.x) || isNearEnd (point.x) ? juce::MouseCursor::LeftRightResizeCursor
                                                                     : juce::MouseCursor::IBeamCursor);
    else if (overviewArea.contains (point))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SlicerComponent::mouseDown (const juce::MouseEvent& e)
{
    takeKeyboardFocus();
    dragMode = noDrag;
    const auto point = e.getPosition();

    if (overviewArea.contains (point))
    {
        dragMode = scrollOverview;
        scrollByOverview (point.x);
        return;
    }

    if (! waveformArea.contains (point))
        return;

    const int p = (int) xToSample (point.x);
    const bool locked = processor.getSlicerSettings().lockToTempo;

    // START is tested first and wins where both markers are within reach, as in a selection a few
    // pixels wide.
    if (isNearStart (point.x))
    {
        dragMode = dragStart;
    }
    else if (isNearEnd (point.x))
    {
        dragMode = dragEnd;
    }
    else if (selectionStart < p && p < selectionEnd)
    {
        dragMode = moveSelection;
        // Keeps the grabbed sample under the pointer: pressed at 1300 with START at 1000 the
        // offset is 300, so a drag to 1500 asks for START at 1200, before snapping.
        dragOffset = p - selectionStart;
    }
    else if (locked)
    {
        dragMode = moveSelection;
        dragOffset = 0;
        const int q = snapPosition (p);
        // With the length fixed, a press outside the selection moves START there; near the end of
        // the source applyTempoLock() pulls it back to make room.
        setSelection (q, q + (selectionEnd - selectionStart));
    }
    else
    {
        dragMode = drawSelection;
        dragAnchor = snapPosition (p);
    }
}

void SlicerComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int x = e.getPosition().x;

    if (dragMode == scrollOverview)
        scrollByOverview (x);
    else
        dragSelection (x);
}

void SlicerComponent::dragSelection (int pointerX)
{
    const int p = pointerSample (pointerX);
    const int n = source->numSamples;

    switch (dragMode)
    {
        case dragStart:
            if (processor.getSlicerSettings().lockToTempo)
            {
                const int q = snapPosition (p);
                setSelection (q, q + (selectionEnd - selectionStart));
            }
            else
            {
                // Stops one sample short of END; beyond it setSelection() would swap the markers
                // and the drag would go on with the wrong one.
                setSelection (juce::jmin (snapPosition (p), selectionEnd - 1), selectionEnd);
            }
            break;

        case dragEnd:
            setSelection (selectionStart, juce::jmax (snapPosition (p), selectionStart + 1));
            break;

        case moveSelection:
        {
            const int length = selectionEnd - selectionStart;
            const int q = snapPosition (p - dragOffset);
            // Stops the whole block at either end: with 1000 samples and a length of 300, a target
            // of 900 gives 700 to 1000. setSelection() would first cut that to 900 to 1000, so the
            // fields are written here and its two follow-up calls made directly.
            const int start = q < 0 ? 0 : juce::jmin (q, n - length);
            selectionStart = start;
            selectionEnd = start + length;
            applyTempoLock();
            updateInfo();
            break;
        }

        case drawSelection:
            // A plain click leaves the old selection alone: from anchor 500, sample 502 changes
            // nothing and 503 starts drawing.
            if (std::abs (p - dragAnchor) > SlicerRules::newSelectionThreshold)
            {
                const int q = snapPosition (p);
                setSelection (juce::jmin (dragAnchor, q), juce::jmax (dragAnchor, q));
            }
            break;

        default:
            break;
    }
}

void SlicerComponent::scrollByOverview (int pointerX)
{
    const double centre = overviewXToSample (pointerX);
    const double half = (viewEnd - viewStart) * 0.5;
    setView (centre - half, centre + half);
}

void SlicerComponent::mouseUp (const juce::MouseEvent&)
{
    dragMode = noDrag;
}

void SlicerComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (waveformArea.contains (e.getPosition()))
        zoomButton.triggerClick();
}

void SlicerComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto point = e.getPosition();

    if (! waveformArea.contains (point) && ! overviewArea.contains (point))
        return;

    const double width = viewEnd - viewStart;
    const bool mostlySideways = std::abs (wheel.deltaX) > std::abs (wheel.deltaY);

    if (! e.mods.isShiftDown() && ! mostlySideways)
    {
        const double anchor = xToSample (point.x);
        const double newWidth = std::pow (2.0, -wheel.deltaY * 3.0) * width;
        // Keeps the sample at the pointer in place. A deltaY of one third halves the width: a view
        // of 0 to 1000 with the anchor at 250 becomes 125 to 625, and 250 is still a quarter of
        // the way in.
        const double newStart = anchor - (anchor - viewStart) / juce::jmax (width, 1.0) * newWidth;
        setView (newStart, newStart + newWidth);
        return;
    }

    const double d = mostlySideways ? wheel.deltaX : wheel.deltaY;
    const double shift = -d * width * 0.5;
    setView (viewStart + shift, viewEnd + shift);
}

bool SlicerComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return true;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::spaceKey)
        previewButton.triggerClick();
    else if (code == juce::KeyPress::returnKey)
        finish (true);
    else if (code == juce::KeyPress::escapeKey)
        finish (false);
    else if (code == juce::KeyPress::leftKey)
        nudge (true, -1, mods);
    else if (code == juce::KeyPress::rightKey)
        nudge (true, +1, mods);

    return true;
}
