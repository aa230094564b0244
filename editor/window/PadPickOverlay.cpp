/*
 * Draws the veil, the instructions and the arrows of a pending pick, and turns a key or a click
 * into a single number for onPick. Mouse and keyboard both end in pick; the overlay does not close
 * itself but leaves that to the receiver. All drawing is worked out from the current size,
 * measured up from the bottom edge.
 */
#include "editor/window/PadPickOverlay.h"

#include "editor/faceplate/FaceplatePalette.h"

namespace
{
    // ARGB values: black at alpha 168 of 255, about two thirds opaque, and white at 178 of 255 for
    // the quieter second line.
    const juce::Colour veil { 0xA8000000 };
    const juce::Colour secondLineColour { 0xB2FFFFFF };

    // At full height the band leaves 78 - 14 = 64 pixels of room. The lines take 30 and 20 of it
    // and end 28 pixels above the bottom, clear of the arrows, which begin at 12.
    constexpr int textBandHeight = 78;
    constexpr int textBandMargin = 14;
    constexpr int firstLineHeight = 30;
    constexpr int secondLineHeight = 20;

    constexpr float arrowHalfWidth = 8.0f;
    constexpr float arrowTopAboveBottom = 12.0f;
    constexpr float arrowTipAboveBottom = 3.0f;
}

KestovanAudioProcessorEditor::PadPickOverlay::PadPickOverlay()
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KestovanAudioProcessorEditor::PadPickOverlay::paint (juce::Graphics& g)
{
    g.fillAll (veil);
    drawTextLines (g);
    drawArrows (g);
}

void KestovanAudioProcessorEditor::PadPickOverlay::drawTextLines (juce::Graphics& g) const
{
    const int width = getWidth();
    // A low overlay shrinks the text from the bottom up: a height of 40 leaves 26 pixels of room,
    // all for the first line, so the second gets 0 and is not drawn.
    const int band = juce::jmin (getHeight(), textBandHeight);
    const int top = getHeight() - band;
    const int room = juce::jmax (band - textBandMargin, 0);
    const int firstHeight = juce::jmin (room, firstLineHeight);
    const int secondHeight = juce::jmin (room - firstHeight, secondLineHeight);

    if (firstHeight > 0)
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText ("Click a pad to send the slice", 0, top, width, firstHeight, juce::Justification::centred, true);
    }

    if (secondHeight > 0)
    {
        g.setColour (secondLineColour);
        g.setFont (juce::Font (13.0f, juce::Font::plain));
        g.drawText ("or press 1 to 8.   Esc, or click up here, to cancel.", 0, top + firstHeight, width, secondHeight,
                    juce::Justification::centred, true);
    }
}

void KestovanAudioProcessorEditor::PadPickOverlay::drawArrows (juce::Graphics& g) const
{
    const auto bottom = (float) getHeight();
    g.setColour (FaceplatePalette::accent);

    // Each arrow stands over the centre of its pad in the strip below.
    for (int i = 0; i < PadBank::numPads; ++i)
    {
        // Used without conversion, so the pad bounds and this overlay must count x from the same
        // left edge.
        const auto x = (float) PadStrip::getPadBounds (i).getCentreX();
        juce::Path arrow;
        arrow.addTriangle (x - arrowHalfWidth, bottom - arrowTopAboveBottom,
                           x + arrowHalfWidth, bottom - arrowTopAboveBottom,
                           x, bottom - arrowTipAboveBottom);
        g.fillPath (arrow);
    }
}

void KestovanAudioProcessorEditor::PadPickOverlay::mouseDown (const juce::MouseEvent&)
{
    pick (-1);
}

bool KestovanAudioProcessorEditor::PadPickOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Escape with Shift, Ctrl or Alt does not cancel, yet it is still consumed by the return
    // below.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()))
    {
        pick (-1);
    }
    else if (const auto character = key.getTextCharacter(); character >= '1' && character <= '8')
    {
        // The typed character decides, not the key's position: '1' gives 0 and '8' gives 7.
        pick ((int) (character - '1'));
    }

    return true;
}

void KestovanAudioProcessorEditor::PadPickOverlay::pick (int index)
{
    // The receiver may delete this overlay, and onPick with it, before it returns: the call runs
    // on a copy that outlives it.
    const auto receiver = onPick;

    // With no receiver set the pick is dropped.
    if (receiver)
        receiver (index);
}
