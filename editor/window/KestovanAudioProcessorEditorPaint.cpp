#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/faceplate/FaceplateLayout.h"
#include "editor/faceplate/FaceplatePalette.h"

#include <cmath>

//==============================================================================================
void KestovanAudioProcessorEditor::paint (juce::Graphics& g)
{
    paintBackground (g);

    if (! displayBackdrop.isValid())
        displayBackdrop = FaceplateFrame::drawDisplayBackdrop (displayArea, [this] (juce::Graphics& backdrop) {
            paintBackground (backdrop);
        });

    // A paint, whatever area it covers, draws the frame the timer last read, so that every
    // area it paints agrees with the areas it leaves alone.
    shownFrame.drawLeds (g);
    shownFrame.drawPositionDisplay (g, displayBackdrop);
}

void KestovanAudioProcessorEditor::paintBackground (juce::Graphics& g) const
{
    const juce::Rectangle<int> faceplateArea { FaceplateLayout::faceplateSize, FaceplateLayout::faceplateSize };
    const bool faceplateCoversItsArea = faceplate.isValid() && ! faceplate.hasAlphaChannel();

    {
        // Under an opaque picture the background would never show; filling it there every frame
        // would cost as much as drawing the picture itself.
        const juce::Graphics::ScopedSaveState keepClip (g);

        if (faceplateCoversItsArea)
            g.excludeClipRegion (faceplateArea);

        g.fillAll (FaceplatePalette::backdrop);
    }

    if (faceplate.isValid())
        drawFaceplatePicture (g, faceplateArea);
}

void KestovanAudioProcessorEditor::drawFaceplatePicture (juce::Graphics& g, juce::Rectangle<int> area) const
{
    if (faceplate.getBounds() != area)
    {
        g.drawImage (faceplate, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    // The renderer works through every row of the image it is given, whatever the clip, so a
    // picture drawn whole would cost a small repaint as much as a full one. A picture the size of
    // its area is drawn pixel for pixel; only the part under the clip is handed over.
    const auto visible = g.getClipBounds().getIntersection (area);

    if (! visible.isEmpty())
        g.drawImage (faceplate, visible.getX(), visible.getY(), visible.getWidth(), visible.getHeight(),
                     visible.getX(), visible.getY(), visible.getWidth(), visible.getHeight());
}

juce::RectangleList<int> KestovanAudioProcessorEditor::refreshFaceplate()
{
    // The audio thread moves the engine's values while we draw; one frame works from one reading.
    const auto next = FaceplateFrame::capture (audioProcessor.getEngine().status(), transport.isClearedLedLit(),
                                               midiHitMs, now(), displayArea, cornerFlashMs, lastCorner);
    auto changed = next.areasChangedSince (shownFrame);
    shownFrame = next;

    for (const auto& area : changed)
        repaint (area);

    return changed;
}

//==============================================================================================
void KestovanAudioProcessorEditor::applyDisplayBrightness()
{
    // A brightness that is not a number would give the text no defined colour; it shows at full.
    const auto stored = audioProcessor.getBrightness();
    const auto level = std::isfinite (stored) ? juce::jlimit (0.0f, 1.0f, stored) : 1.0f;

    statusDisplay.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.0f, level, 0.0f, 1.0f));
    statusDisplay.repaint();
}
