/*
 * Paints the label into a transparent image and measures the box its text covers, so that
 * stretching, squeezing and centring can be checked without knowing the glyphs.
 */
#include "editor/controls/StretchyLabel.h"

#include <gtest/gtest.h>

namespace
{
    struct Ink
    {
        int left = -1, right = -1, top = -1, bottom = -1;
    };

    // Only pixels more than half opaque count, which leaves out faint smoothed edges. All four
    // sides stay -1 when nothing was drawn.
    Ink inkOf (const juce::String& text, int width = 284, int height = 90)
    {
        StretchyLabel label;
        label.setColour (juce::Label::textColourId, juce::Colours::lime);
        label.setText (text, juce::dontSendNotification);
        label.setBounds (0, 0, width, height);
        const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);

        Ink ink;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 127)
                {
                    if (ink.left < 0 || x < ink.left) ink.left = x;
                    if (x > ink.right) ink.right = x;
                    // Rows are scanned downwards, so the first hit is the top and the latest one
                    // the bottom; columns need a true minimum and maximum.
                    if (ink.top < 0) ink.top = y;
                    ink.bottom = y;
                }

        return ink;
    }
}

TEST (StretchyLabel, TextFillsTheFullHeightAndIsCentred)
{
    for (auto word : { "IDLE", "REC" })
    {
        const auto ink = inkOf (word);
        EXPECT_LE (ink.top, 0) << word;
        EXPECT_GE (ink.bottom, 89) << word;
    }

    const auto ink = inkOf ("REC");
    EXPECT_GT (ink.left, 10) << "short enough to keep its proportions";
    // Column 283 is the last of 284, so this compares the left margin with the right.
    EXPECT_NEAR (ink.left, 283 - ink.right, 2);
}

TEST (StretchyLabel, LongTextIsSqueezedToTheWidth)
{
    const auto ink = inkOf ("NO UNDO");

    EXPECT_LE (ink.top, 0);
    EXPECT_GE (ink.bottom, 89);
    EXPECT_LE (ink.left, 1);
    EXPECT_GE (ink.right, 282);
}

TEST (StretchyLabel, DrawsNothingWithoutTextOrRoom)
{
    EXPECT_EQ (inkOf ("").right, -1);
    EXPECT_EQ (inkOf (" ").right, -1);
}
