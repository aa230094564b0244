/*
 * Tests the pad-pick overlay by itself, without the window around it. The drawing tests lay it
 * over a plain backdrop and read pixels from the rendered image; the input tests send keys and
 * mouse presses and collect what arrives at onPick. A pick is an index from 0 to 7 for a pad, or
 * -1 for cancel.
 */
#include "editor/window/PadPickOverlay.h"
#include "fixtures/ColourDistance.h"
#include "fixtures/MouseEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
    using Overlay = KestovanAudioProcessorEditor::PadPickOverlay;

    const juce::Colour background { 0xFF4080C0 };
    // The veil is black at 0xA8 of 0xFF, about two thirds, so the background's 64, 128 and 192
    // come down to about 22, 44 and 65.
    const juce::Colour veiled = background.overlaidWith (juce::Colour (0xA8000000));
    constexpr juce::uint32 arrowColour = 0xFF5FC8FFu;

    /** An opaque face of one colour with the overlay laid over all of it, as the faceplate lies
        under it in the window. */
    struct Backdrop : juce::Component
    {
        explicit Backdrop (int width, int height)
        {
            // The size has to be set first, since the overlay copies the local bounds on the next
            // line and would otherwise be empty.
            setSize (width, height);
            overlay.setBounds (getLocalBounds());
            addAndMakeVisible (overlay);
        }

        void paint (juce::Graphics& g) override { g.fillAll (background); }

        // A scale of 1 makes image pixels and component coordinates the same, which the fixed
        // positions in the tests rely on.
        juce::Image render() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

        Overlay overlay;
    };

    /** The box around the text: every pixel far brighter than the veil (the arrows are not). */
    std::optional<juce::Rectangle<int>> litArea (const juce::Image& image, int fromY, int toY)
    {
        std::optional<juce::Rectangle<int>> area;

        // Rows run from fromY up to but not including toY and are cut to the image, so a low
        // overlay can be searched with larger limits. A red above 128 picks out text only: the
        // veil has about 22 and the arrows 95. With nothing lit the result is empty.
        for (int y = juce::jmax (0, fromY); y < juce::jmin (toY, image.getHeight()); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 128)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    area = area ? area->getUnion (pixel) : pixel;
                }

        return area;
    }

    /** An overlay whose picks are written down. */
    struct RecordingOverlay
    {
        RecordingOverlay()
        {
            overlay.setSize (800, 800);
            // The callback holds this object's address, so the object has to stay where it was
            // built.
            overlay.onPick = [this] (int index) { picks.push_back (index); };
        }

        Overlay overlay;
        std::vector<int> picks;
    };
}

TEST (PadPickOverlay, VeilsTheFaceplateAndPointsAtTheEightPads)
{
    Backdrop backdrop (800, 800);
    const auto image = backdrop.render();

    for (auto p : { juce::Point<int> { 0, 0 }, { 400, 300 }, { 799, 700 }, { 10, 795 }, { 799, 799 } })
        EXPECT_LE (colourDistance (image.getPixelAt (p.x, p.y), veiled), 3) << p.toString();

    for (int i = 0; i < 8; ++i)
    {
        // One arrow per pad, 76 apart: the first is centred at 47, the last at 47 + 76 * 7 = 579.
        const int x = 47 + 76 * i;
        EXPECT_EQ (image.getPixelAt (x, 792).getARGB(), arrowColour) << i;

        // Wide at the top, narrowing to a tip that points down at the pad.
        EXPECT_EQ (image.getPixelAt (x - 5, 789).getARGB(), arrowColour) << i;
        EXPECT_EQ (image.getPixelAt (x + 5, 789).getARGB(), arrowColour) << i;
        // Five pixels off the centre is arrow at row 789 but veil at 795, which proves that the
        // shape narrows downwards. Rows 786 and 798 bound it above and below.
        EXPECT_LE (colourDistance (image.getPixelAt (x - 5, 795), veiled), 3) << i;
        EXPECT_LE (colourDistance (image.getPixelAt (x, 786), veiled), 3) << i;
        EXPECT_LE (colourDistance (image.getPixelAt (x, 798), veiled), 3) << i;
        EXPECT_LE (colourDistance (image.getPixelAt (x + 20, 792), veiled), 3) << i;
    }
}

TEST (PadPickOverlay, TellsThePlayerHowToPickInTwoCentredLinesAboveTheArrows)
{
    Backdrop backdrop (800, 800);
    const auto image = backdrop.render();

    const auto all = litArea (image, 0, 800);
    ASSERT_TRUE (all.has_value());
    EXPECT_GE (all->getY(), 722);
    EXPECT_LE (all->getBottom(), 772);

    // Row 752 parts the two lines: 30 rows for the first, centred at 737, and 20 for the second,
    // centred at 762. Glyphs do not fill their rows evenly, hence the tolerances below.
    const auto first = litArea (image, 722, 752);
    const auto second = litArea (image, 752, 772);
    ASSERT_TRUE (first.has_value());
    ASSERT_TRUE (second.has_value());

    EXPECT_NEAR (first->getCentreX(), 400, 3);
    EXPECT_NEAR (first->getCentreY(), 737, 4);
    EXPECT_NEAR (second->getCentreX(), 400, 3);
    EXPECT_NEAR (second->getCentreY(), 762, 4);

    // The first line is the large one in full white; the second is smaller and dimmed.
    const auto brightest = [&image] (juce::Rectangle<int> area) {
        int red = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                red = juce::jmax (red, (int) image.getPixelAt (x, y).getRed());

        return red;
    };

    EXPECT_GT (first->getHeight(), second->getHeight());
    EXPECT_GE (brightest (*first), 250);
    // The upper bound shows that the second line is dimmed, the lower one that it is still
    // readable over the veil.
    EXPECT_GT (brightest (*second), 160);
    EXPECT_LT (brightest (*second), 215);
}

TEST (PadPickOverlay, ALowOverlayGivesTheTextOnlyTheRoomItHas)
{
    struct Case
    {
        int height;
        std::optional<int> firstLineCentreY; // none: no text at all
    };
    // The values fit 14 rows at the bottom being kept from the text. A height of 50 leaves 36,
    // enough for the 30 rows of the first line, centred at 15; 30 leaves 16, centred at 8; 14 and
    // 10 leave nothing.
    const Case cases[] = { { 50, 15 }, { 30, 8 }, { 14, std::nullopt }, { 10, std::nullopt } };

    for (const auto& c : cases)
    {
        Backdrop backdrop (800, c.height);
        const auto image = backdrop.render();
        // Looks at the first 30 rows only, so that a second line squeezed in below cannot shift
        // the measured centre. Where no text is expected, the whole height is searched.
        const auto lit = litArea (image, 0, c.firstLineCentreY ? juce::jmin (c.height, 30) : c.height);

        if (! c.firstLineCentreY)
        {
            EXPECT_FALSE (lit.has_value()) << c.height;
            continue;
        }

        ASSERT_TRUE (lit.has_value()) << c.height;
        EXPECT_NEAR (lit->getCentreY(), *c.firstLineCentreY, 4) << c.height;
        EXPECT_NEAR (lit->getCentreX(), 400, 3) << c.height;
    }
}

TEST (PadPickOverlay, KeysOneToEightPickPadsAndEscapeCancels)
{
    struct Case
    {
        juce::KeyPress key;
        std::optional<int> pick;
    };
    const auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier,
               alt = juce::ModifierKeys::altModifier;
    // Gives the digit both as key code and as typed character. Ctrl and Alt do not stop a digit
    // from picking, whereas Escape cancels only without modifiers.
    const auto digit = [] (char c, juce::ModifierKeys modifiers = {}) { return juce::KeyPress (c, modifiers, c); };
    const auto escape = [] (juce::ModifierKeys modifiers) { return juce::KeyPress (juce::KeyPress::escapeKey, modifiers, 27); };

    // clang-format off
    const Case cases[] = {
        { digit ('1'), 0 }, { digit ('2'), 1 }, { digit ('3'), 2 }, { digit ('4'), 3 },
        { digit ('5'), 4 }, { digit ('6'), 5 }, { digit ('7'), 6 }, { digit ('8'), 7 },
        { digit ('3', ctrl), 2 }, { digit ('8', alt), 7 },
        { escape ({}), -1 },
        { escape (shift), std::nullopt }, { escape (ctrl), std::nullopt }, { escape (alt), std::nullopt },
        { digit ('9'), std::nullopt }, { digit ('0'), std::nullopt }, { digit ('a'), std::nullopt },
        { juce::KeyPress (juce::KeyPress::returnKey), std::nullopt }, { juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), std::nullopt },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        RecordingOverlay recording;
        // True is expected for ignored keys as well: the overlay swallows them, so they do not
        // travel on to the components behind it.
        EXPECT_TRUE (recording.overlay.keyPressed (c.key)) << c.key.getTextDescription();

        if (c.pick)
            EXPECT_EQ (recording.picks, std::vector<int> { *c.pick }) << c.key.getTextDescription();
        else
            EXPECT_TRUE (recording.picks.empty()) << c.key.getTextDescription();
    }
}

TEST (PadPickOverlay, AnyPressAnywhereOnItCancels)
{
    // Open veil, the first text line, the first arrow and the bottom right corner. Even a press on
    // an arrow cancels and does not pick its pad.
    const juce::Point<float> places[] = { { 400.0f, 100.0f }, { 400.0f, 737.0f }, { 47.0f, 792.0f }, { 799.0f, 799.0f } };
    const juce::ModifierKeys buttons[] = { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                           juce::ModifierKeys::middleButtonModifier };

    for (auto place : places)
        for (auto button : buttons)
        {
            RecordingOverlay recording;
            recording.overlay.mouseDown (MouseEvents::at (recording.overlay, place, button));
            EXPECT_EQ (recording.picks, std::vector<int> { -1 }) << place.toString() << " " << button.getRawFlags();
        }
}

TEST (PadPickOverlay, WithoutAReceiverKeysAndClicksDoNothing)
{
    // onPick stays empty here. Calling an empty std::function throws, so each path to a pick has
    // to check for a receiver first.
    Overlay overlay;
    overlay.setSize (800, 800);

    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress ('3', {}, '3')));
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay.mouseDown (MouseEvents::at (overlay, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    overlay.pick (4);
}

TEST (PadPickOverlay, TheReceiverMayDeleteTheOverlayWhileItIsCalled)
{
    auto overlay = std::make_unique<Overlay>();
    std::vector<int> picks;
    auto shared = std::make_shared<int> (0); // held by the receiver: gone if the receiver is

    // Resetting the overlay also destroys its onPick, the very function that is running. The
    // captures used on the next line survive only if the overlay calls a copy of it.
    overlay->onPick = [&overlay, &picks, shared] (int index) {
        overlay.reset();
        picks.push_back (index + *shared);
    };
    // Leaves the callback as the only owner of the number, so its lifetime depends on the callback
    // alone.
    shared.reset();

    // The overlay is gone before keyPressed returns, so it may not touch a member after the pick.
    // Key 5 gives index 4, and adding the shared 0 keeps it at 4.
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress ('5', {}, '5')));
    EXPECT_EQ (overlay, nullptr);
    EXPECT_EQ (picks, std::vector<int> { 4 });
}
