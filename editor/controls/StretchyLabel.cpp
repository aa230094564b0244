/*
 * Draws the label's text as a filled outline, scaled by its inked bounds and not by the font's
 * line height.
 */
#include "editor/controls/StretchyLabel.h"

void StretchyLabel::paint (juce::Graphics& g)
{
    const auto text = getText();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    if (text.isEmpty() || width <= 0.0f || height <= 0.0f)
        return;

    juce::GlyphArrangement glyphs;
    // The height of 100 only sets the outline's resolution, since the scaling below replaces it.
    glyphs.addLineOfText (juce::Font (juce::Font::getDefaultSansSerifFontName(), 100.0f, juce::Font::bold), text, 0.0f, 0.0f);

    juce::Path ink;
    glyphs.createPath (ink);

    const auto bounds = ink.getBounds();

    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // In a 284 × 90 box, ink of 100 × 75 scales by 1.2 both ways; ink of 400 × 75 keeps 1.2 in
    // height but gets 0.71 in width.
    const auto scaleY = height / bounds.getHeight();
    const auto scaleX = juce::jmin (scaleY, width / bounds.getWidth());

    g.setColour (findColour (juce::Label::textColourId));
    g.fillPath (ink, juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                         .scaled (scaleX, scaleY)
                         .translated ((width - bounds.getWidth() * scaleX) / 2.0f, 0.0f));
}
