/*
 * Draws a slider through the look-and-feel into an image at scale 1 and checks single pixels
 * against the knob's geometry. Each KnobPicture holds one finished snapshot for one value, so the
 * tests compare pictures and never touch a live window.
 */
#include "editor/controls/RotaryKnobLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    /** A 116 × 116 knob as the faceplate has them: a 110 px knob centred on (58, 58), R = 55. */
    struct KnobPicture
    {
        explicit KnobPicture (double value)
        {
            knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            knob.setRange (0.0, 1.0, 0.01);
            knob.setValue (value, juce::dontSendNotification);
            knob.setLookAndFeel (&lookAndFeel);
            knob.setBounds (0, 0, 116, 116);
            image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        }

        // The slider only borrows the look-and-feel, so it lets go of it before the members are
        // destroyed.
        ~KnobPicture() { knob.setLookAndFeel (nullptr); }

        juce::uint32 at (int x, int y) const { return image.getPixelAt (x, y).getARGB(); }

        RotaryKnobLookAndFeel lookAndFeel;
        juce::Slider knob;
        juce::Image image;
    };

    constexpr juce::uint32 accent = 0xFF5FC8FFu, body = 0xFF050505u, pointer = 0xFFFFFFFFu;
}

TEST (RotaryKnobLookAndFeel, DrawsBodyFaceArcAndPointerAtTheValue)
{
    KnobPicture halfway (0.5); // the value angle is 2π: straight up

    // The centre is at y 58, so y 25 is 33 pixels up, or 0.6 R, inside the pointer's 23.1 to 44; y
    // 10 is 48 up and past its tip.
    EXPECT_EQ (halfway.at (57, 25), pointer) << "pointer between 0.42 R and 0.8 R above the centre";
    EXPECT_NE (halfway.at (57, 10), pointer) << "the pointer stops at 0.8 R";
    EXPECT_EQ (halfway.at (7, 57), accent) << "the arc runs from the start through nine o'clock at R - 5";
    EXPECT_NE (halfway.at (108, 57), accent) << "and not past the value";
    // The pixel's middle, x 111.5, is 53.5 from the centre, between 52 and 55.
    EXPECT_EQ (halfway.at (111, 57), body) << "the body ring between R - 3 and R";
    EXPECT_EQ (halfway.at (2, 2), 0x00000000u) << "nothing outside the knob";

    const auto faceCentre = halfway.image.getPixelAt (70, 70);
    EXPECT_GT (faceCentre.getRed(), 0x0A);
    EXPECT_LT (faceCentre.getRed(), 0x3A);
    EXPECT_GT (halfway.image.getPixelAt (58, 12).getRed(), halfway.image.getPixelAt (58, 104).getRed())
        << "the face is lit from above";
}

TEST (RotaryKnobLookAndFeel, ArcAndPointerFollowTheValue)
{
    KnobPicture full (1.0); // 2.8π: the lower right end of the sweep
    // Angles run clockwise from the top, and 2.8π is one turn plus 144 degrees. At 0.6 R that
    // gives pixel (77, 84), right of and below the centre.
    const auto angle = juce::MathConstants<float>::pi * 2.8f;
    const auto along = [&] (float radius) {
        return juce::Point<int> ((int) std::floor (58.0f + std::sin (angle) * radius),
                                 (int) std::floor (58.0f - std::cos (angle) * radius));
    };

    const auto onPointer = along (0.6f * 55.0f);
    EXPECT_EQ (full.at (onPointer.x, onPointer.y), pointer);
    EXPECT_EQ (full.at (108, 57), accent) << "a full knob's arc passes three o'clock";

    KnobPicture empty (0.0);
    EXPECT_NE (empty.at (7, 57), accent);
    EXPECT_NE (empty.at (108, 57), accent);
}
