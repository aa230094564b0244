#include "IconArtwork.h"

#include "editor/faceplate/FaceplatePalette.h"

namespace
{
    constexpr int iconSize = 512;

    // clang-format off
    const juce::Colour tileTop    { 0xFF323842 };
    const juce::Colour tileBottom { 0xFF15181C };
    // clang-format on

    void drawTile (juce::Graphics& g, juce::Rectangle<float> tile)
    {
        g.setGradientFill (juce::ColourGradient::vertical (tileTop, tile.getY(), tileBottom, tile.getBottom()));
        g.fillRoundedRectangle (tile, 104.0f);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawRoundedRectangle (tile.reduced (4.0f), 100.0f, 6.0f);
    }

    /** A thick ring open at the top right, closed by an arrow head: the loop going round. */
    void drawLoopArrow (juce::Graphics& g, juce::Point<float> centre)
    {
        constexpr float radius = 150.0f;
        constexpr float thickness = 62.0f;
        constexpr float arcStart = 0.12f * juce::MathConstants<float>::twoPi;
        constexpr float arcEnd = 0.92f * juce::MathConstants<float>::twoPi;

        juce::Path ring;
        ring.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, arcStart, arcEnd, true);
        g.setColour (FaceplatePalette::accent);
        g.strokePath (ring, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        // The head points along the direction of travel at the arc's end.
        const juce::Point<float> end (centre.x + std::sin (arcEnd) * radius, centre.y - std::cos (arcEnd) * radius);
        const juce::Point<float> along (std::cos (arcEnd), std::sin (arcEnd));
        const juce::Point<float> outward (std::sin (arcEnd), -std::cos (arcEnd));

        // The head's base reaches back into the ring so the two shapes join without a seam.
        const auto base = end - along * 6.0f;
        juce::Path head;
        head.addTriangle (end + along * 68.0f,
                          base + outward * 60.0f,
                          base - outward * 60.0f);
        g.fillPath (head);
    }
}

juce::Image drawIcon()
{
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    juce::Graphics g (image);

    const auto tile = juce::Rectangle<float> (12.0f, 12.0f, iconSize - 24.0f, iconSize - 24.0f);
    drawTile (g, tile);

    const auto centre = tile.getCentre();
    drawLoopArrow (g, centre);

    g.setColour (FaceplatePalette::record);
    g.fillEllipse (juce::Rectangle<float> (128.0f, 128.0f).withCentre (centre));

    return image;
}
