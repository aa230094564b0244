/*
 * Compares the compiled-in faceplate picture with the rectangles of FaceplateLayout by sampling
 * brightness. Keys must be brighter just inside their edges than just outside, lights must sit on
 * dark spots, and the two display windows must be dark. Moving a rectangle or redrawing the
 * picture without the other makes these tests fail.
 */
#include "editor/window/EditorPictures.h"
#include "editor/faceplate/FaceplateLayout.h"
#include "fixtures/EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

// The picture behind the window must carry a printed part under every invisible control and a
// dark place for every light the window draws; these check the compiled-in picture against the
// window's layout.

namespace
{
    int brightness (juce::Colour c)
    {
        // The strongest channel decides, so a saturated blue counts as bright although its average
        // is low.
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    }

    double meanBrightnessAlong (const juce::Image& image, juce::Point<int> from, juce::Point<int> to)
    {
        // One step per pixel along the longer axis, both ends included. When both points are the
        // same, the division below uses 1 and the result is that single pixel.
        const auto steps = juce::jmax (std::abs (to.x - from.x), std::abs (to.y - from.y));
        double sum = 0.0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto p = from + (to - from) * i / juce::jmax (steps, 1);
            sum += brightness (image.getPixelAt (p.x, p.y));
        }

        return sum / (steps + 1);
    }

    struct Edge
    {
        // Both ends are included, and outward is a one-pixel step away from the rectangle, so a
        // multiple of it moves the whole line in or out.
        juce::Point<int> from, to, outward;
    };

    /** The middle three fifths of each side of a rectangle, away from its rounded corners. */
    std::vector<Edge> edgesOf (juce::Rectangle<int> r)
    {
        // A side 100 wide starting at x 10 is inset by 20 and runs from 30 to 89, which is 60
        // pixels. The extra 1 is there because getRight() and getBottom() lie one past the last
        // pixel.
        const auto insetX = r.getWidth() / 5, insetY = r.getHeight() / 5;
        return {
            { { r.getX() + insetX, r.getY() }, { r.getRight() - 1 - insetX, r.getY() }, { 0, -1 } },
            { { r.getX() + insetX, r.getBottom() - 1 }, { r.getRight() - 1 - insetX, r.getBottom() - 1 }, { 0, 1 } },
            { { r.getX(), r.getY() + insetY }, { r.getX(), r.getBottom() - 1 - insetY }, { -1, 0 } },
            { { r.getRight() - 1, r.getY() + insetY }, { r.getRight() - 1, r.getBottom() - 1 - insetY }, { 1, 0 } },
        };
    }
}

TEST (FaceplateLayout, PicturesAreCompiledInAtTheirSizes)
{
    const auto faceplate = EditorHarness::faceplatePicture();
    const auto icon = EditorPictures::programIcon();

    // Asserted rather than expected, since the checks after it mean nothing for a picture that
    // failed to load.
    ASSERT_TRUE (faceplate.isValid());
    EXPECT_EQ (faceplate.getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    EXPECT_FALSE (faceplate.hasAlphaChannel()) << "the faceplate is opaque";
    ASSERT_TRUE (icon.isValid());
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (0, 0, 512, 512));
}

TEST (FaceplateLayout, EveryTransportButtonSitsOnAPrintedKeyThatFillsIt)
{
    namespace Layout = FaceplateLayout;
    const auto faceplate = EditorHarness::faceplatePicture();
    const juce::Rectangle<int> keys[] = { Layout::recPlayButton, Layout::undoButton, Layout::redoButton,
                                          Layout::stopButton, Layout::back5Button, Layout::bringBackButton,
                                          Layout::clearButton };

    for (auto key : keys)
        for (const auto& edge : edgesOf (key))
        {
            // Three pixels to either side skips the edge line itself. A key drawn smaller than its
            // rectangle would put both lines on the same background and miss the margin of 15.
            const auto inside = meanBrightnessAlong (faceplate, edge.from - edge.outward * 3, edge.to - edge.outward * 3);
            const auto outside = meanBrightnessAlong (faceplate, edge.from + edge.outward * 3, edge.to + edge.outward * 3);
            EXPECT_GT (inside, outside + 15.0) << key.toString() << " edge " << edge.from.toString();
        }
}

TEST (FaceplateLayout, EveryLightSitsInADarkSocket)
{
    namespace Layout = FaceplateLayout;
    const auto faceplate = EditorHarness::faceplatePicture();
    std::vector<juce::Rectangle<float>> leds { Layout::stateLed, Layout::clearLed };
    leds.insert (leds.end(), std::begin (Layout::midiLeds), std::end (Layout::midiLeds));

    for (auto led : leds)
    {
        const auto centre = led.getCentre();

        // Just outside the 20 px light and at its centre.
        for (int step = 0; step < 16; ++step)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float) step / 16.0f;
            // The light's radius is 10, so 10.6 lands just beyond its rim; sixteen points lie 22.5
            // degrees apart. The rim may reach a brightness of 39, the centre below only 15.
            const auto x = (int) std::floor (centre.x + std::cos (angle) * 10.6f);
            const auto y = (int) std::floor (centre.y + std::sin (angle) * 10.6f);
            EXPECT_LT (brightness (faceplate.getPixelAt (x, y)), 40) << led.toString();
        }

        EXPECT_LT (brightness (faceplate.getPixelAt ((int) centre.x, (int) centre.y)), 16) << led.toString();
    }
}

TEST (FaceplateLayout, PositionAndStatusWindowsAreDarkAndEmpty)
{
    const auto faceplate = EditorHarness::faceplatePicture();
    // Leaves out two pixels on each side, so the window's border does not count as print.
    const auto position = FaceplateLayout::positionDisplay.toNearestInt().reduced (2);
    int darkest = 255, brightest = 0;

    for (int y = position.getY(); y < position.getBottom(); ++y)
        for (int x = position.getX(); x < position.getRight(); ++x)
        {
            const auto b = brightness (faceplate.getPixelAt (x, y));
            darkest = juce::jmin (darkest, b);
            brightest = juce::jmax (brightest, b);
        }

    EXPECT_LT (brightest, 24);
    // Darkness alone would let a faint dark print through; the small spread between the darkest
    // and brightest pixel rules that out.
    EXPECT_LE (brightest - darkest, 4) << "nothing printed in the window";

    const auto glass = FaceplateLayout::statusDisplay;
    int brightestGlass = 0;

    for (int y = glass.getY(); y < glass.getBottom(); ++y)
        for (int x = glass.getX(); x < glass.getRight(); ++x)
            brightestGlass = juce::jmax (brightestGlass, brightness (faceplate.getPixelAt (x, y)));

    EXPECT_LT (brightestGlass, 40) << "dim green text must stand out on the status glass";
}
