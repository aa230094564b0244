/*
 * Renders the editor off screen and checks single pixels of the lights, the faceplate, the
 * position display and the status text. Most tests write engine fields directly through
 * LoopEngineTestProbe, take harness.snapshot() and compare the colour at fixed points, so no audio
 * has to run. Time for the corner flash comes from harness.clock, which the tests advance by hand.
 * The points are pixels of the 800 by 800 faceplate picture, so moving something on the faceplate
 * means moving its point here too.
 */
#include "fixtures/EditorHarness.h"
#include "fixtures/LoopEngineTestProbe.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Point<int> stateLed { 161, 641 }, clearLed { 642, 456 };
    const juce::Point<int> midiLeds[] = { { 161, 456 }, { 320, 641 }, { 480, 641 }, { 642, 641 }, { 240, 456 }, { 385, 456 } };

    // The position diamond: centre (680, 260), 48 px to each vertex.
    const juce::Point<int> topVertex { 680, 212 }, rightBottomMidpoint { 704, 284 }, topRightMidpoint { 704, 236 };

    constexpr juce::uint32 green = 0xFF008000u, red = 0xFFFF0000u, white = 0xFFFFFFFFu;

    juce::uint32 argbAt (const juce::Image& image, juce::Point<int> p)
    {
        return image.getPixelAt (p.x, p.y).getARGB();
    }

    /** A loop of 44,100 samples playing at the given fraction of its length. */
    void playAt (EditorHarness& harness, double fraction)
    {
        LoopEngineTestProbe probe (harness.processor.getEngine());
        probe.setLoopLength (44100);
        // The cast truncates: 0.125 of 44,100 is 5,512.5 and becomes 5,512, which is still the
        // middle of the diamond's first side to within a pixel.
        probe.setPlayPosition ((int) (fraction * 44100.0));
        // A pending reset hides the position display, so it is cleared here or no dot would be
        // drawn.
        probe.setResetRequested (false);
        probe.setState (LoopEngine::playing);
    }

    /** A pixel well inside the dot that no corner mark covers. */
    juce::Point<int> insideDot (juce::Point<int> centre) { return centre.translated (5, 0); }
}

TEST (FaceplateDrawing, StateAndClearLightsFollowTheEngine)
{
    struct Case
    {
        int state;
        juce::uint32 stateColour;
        juce::uint32 clearColour;
    };
    // clang-format off
    const Case cases[] = {
        { LoopEngine::idle, 0xFF000000u, 0xFF0000FFu },        { LoopEngine::recording, 0xFFFF0000u, 0xFF000000u },
        { LoopEngine::playing, 0xFF008000u, 0xFF000000u },     { LoopEngine::overdubbing, 0xFFFFA500u, 0xFF000000u },
        { 7, 0xFF000000u, 0xFF000000u },
    };
    // clang-format on

    EditorHarness harness;

    // State 7 expects both lights black, whereas idle has the clear light blue. One harness serves
    // the whole loop, so a light that stayed on from the case before would show up.
    for (const auto& c : cases)
    {
        LoopEngineTestProbe (harness.processor.getEngine()).setState (c.state);
        const auto image = harness.snapshot();
        EXPECT_EQ (argbAt (image, stateLed), c.stateColour) << c.state;
        EXPECT_EQ (argbAt (image, clearLed), c.clearColour) << c.state;
    }

    // Kept out of the table because the state light is half-transparent blue here: the expected
    // colour depends on the picture underneath. It is computed by laying 0x800000FF over the
    // picture's own pixel, with a tolerance of 12 for rounding.
    LoopEngineTestProbe (harness.processor.getEngine()).setState (LoopEngine::echoStopping);
    const auto image = harness.snapshot();
    const auto socket = EditorHarness::faceplatePicture().getPixelAt (stateLed.x, stateLed.y);
    EXPECT_LE (colourDistance (image.getPixelAt (stateLed.x, stateLed.y), socket.overlaidWith (juce::Colour (0x800000FF))), 12);
    EXPECT_EQ (argbAt (image, clearLed), 0xFF0000FFu);
}

TEST (FaceplateDrawing, MidiLightsAreDarkWithoutMidi)
{
    EditorHarness harness;
    const auto image = harness.snapshot();

    for (auto led : midiLeds)
        EXPECT_EQ (argbAt (image, led), 0xFF000000u) << led.toString();
}

TEST (FaceplateDrawing, DrawsTheFaceplateOverTheBackground)
{
    EditorHarness harness;
    const auto picture = EditorHarness::faceplatePicture();
    // A scale of 1.0 keeps one image pixel per window pixel, so the same point can be read from
    // the window and from the picture.
    const auto window = harness.editor().createComponentSnapshot (harness.editor().getLocalBounds(), true, 1.0f);

    ASSERT_EQ (picture.getWidth(), 800);
    ASSERT_EQ (picture.getHeight(), 800);

    for (auto p : { juce::Point<int> (400, 352), { 20, 400 }, { 780, 780 }, { 5, 5 } })
        EXPECT_EQ (argbAt (window, p), picture.getPixelAt (p.x, p.y).getARGB()) << p.toString();

    // Below the faceplate the pad strip, whose shading ends in the window's own colour.
    EXPECT_LE (colourDistance (window.getPixelAt (400, 923), juce::Colour (0xFF0B0E13u)), 12);
}

TEST (FaceplateDrawing, PositionDisplayIsAbsentWithoutALoopToShow)
{
    EditorHarness harness;
    LoopEngineTestProbe probe (harness.processor.getEngine());
    const auto picture = EditorHarness::faceplatePicture();
    const auto empty = picture.getPixelAt (topRightMidpoint.x, topRightMidpoint.y).getARGB();

    struct Case
    {
        int state;
        int length;
        bool reset;
    };
    // Idle hides the display even with a loop in memory. In the other states listed, a length of 0
    // or a pending reset is enough to hide it.
    const Case cases[] = { { LoopEngine::idle, 44100, false }, { LoopEngine::playing, 0, false }, { LoopEngine::playing, 44100, true }, { LoopEngine::overdubbing, 0, false }, { LoopEngine::echoStopping, 44100, true } };

    for (const auto& c : cases)
    {
        probe.setState (c.state);
        probe.setLoopLength (c.length);
        // An eighth of 44,100, where the dot would cover the checked pixel if it were drawn. The
        // outline passes there too, so matching the bare picture rules out both.
        probe.setPlayPosition (5512);
        probe.setResetRequested (c.reset);
        EXPECT_EQ (argbAt (harness.snapshot(), topRightMidpoint), empty) << c.state << " " << c.length << " " << c.reset;
    }
}

// The position runs clockwise from the top, a quarter of the loop to a side: 0.125 is the middle
// of the first side and 0.375 the middle of the second. The point the dot is not on must show the
// grey outline, which also proves that the dot has moved away.
TEST (FaceplateDrawing, PositionDotGoesRoundTheDiamond)
{
    EditorHarness harness;

    playAt (harness, 0.125);
    auto image = harness.snapshot();
    EXPECT_EQ (argbAt (image, topRightMidpoint), green) << "an eighth of the way round";
    EXPECT_EQ (argbAt (image, rightBottomMidpoint), 0xFF555555u) << "the diamond's outline";

    playAt (harness, 0.375);
    image = harness.snapshot();
    EXPECT_EQ (argbAt (image, rightBottomMidpoint), green);
    EXPECT_EQ (argbAt (image, topRightMidpoint), 0xFF555555u);

    // A take sweeps the diamond once over the longest loop.
    auto& engine = harness.processor.getEngine();
    LoopEngineTestProbe probe (engine);
    probe.setState (LoopEngine::recording);
    probe.setLoopLength (0);
    // While recording, the fraction is the record position over the capacity. An eighth of the
    // capacity lands on the same pixel as 0.125 of a loop, in red, although the loop length is 0.
    probe.setRecordPosition (engine.status().capacity / 8);
    EXPECT_EQ (argbAt (harness.snapshot(), topRightMidpoint), red);
}

TEST (FaceplateDrawing, RecordingWithNoRoomPutsTheDotOnTheTop)
{
    EditorHarness harness;
    LoopEngineTestProbe probe (harness.processor.getEngine());
    probe.setState (LoopEngine::recording);
    probe.setRecordPosition (1000);
    // With a capacity of 0 the fraction would divide by zero. The display has to fall back to
    // position 0, the top vertex, whatever the record position is.
    probe.setCapacity (0);

    // The dot is still white 1,000 ms after the state was set, so the flash is not timed from the
    // engine's change.
    harness.clock.advance (1000);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (topVertex)), white) << "the top is a corner: it flashes";

    harness.clock.advance (200);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (topVertex)), red);
}

TEST (FaceplateDrawing, EachCornerFlashesTheDotWhiteForTwoHundredMilliseconds)
{
    EditorHarness harness;
    const auto right = juce::Point<int> (728, 260), bottom = juce::Point<int> (680, 308);

    playAt (harness, 0.25);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (right)), white);
    // The flash covers 0 to 199 ms: still white at 199, back to the state's colour at exactly 200.
    harness.clock.advance (199);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (right)), white);
    harness.clock.advance (1);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (right)), green);

    // The same corner again does not flash until another corner has.
    playAt (harness, 0.26);
    // 0.26 lies 4% along the second side, about 2 px left of and 2 px below the right corner,
    // hence (726, 262). This snapshot is the first since the move, so a second flash would begin
    // now and show white despite the 500 ms.
    harness.clock.advance (500);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot ({ 726, 262 })), green);

    playAt (harness, 0.5);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (bottom)), white);

    // Just short of the top is not the top.
    harness.clock.advance (500);
    // 0.995 is 2% of a side short of the top, about 1 px away, so the dot still covers the checked
    // pixel. The last corner to flash was the bottom, so the rule against repeating a corner is
    // not what keeps the dot green.
    playAt (harness, 0.995);
    EXPECT_EQ (argbAt (harness.snapshot(), insideDot (topVertex)), green);
}

TEST (FaceplateDrawing, StatusTextFollowsTheBrightnessKnob)
{
    EditorHarness harness;
    auto& knob = harness.knob (2);
    const auto textColour = [&] { return harness.statusDisplay().findColour (juce::Label::textColourId).getARGB(); };

    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (textColour(), 0xFF008000u);

    knob.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (textColour(), 0xFF000000u);

    struct Case
    {
        float stored;
        juce::uint32 colour;
    };
    // These values bypass the knob and go straight to the processor. Anything outside 0 to 1 is
    // limited when it is applied: 1.5 gives the same colour as 1.0, and -1.0 gives black.
    for (const auto& c : { Case { 1.5f, 0xFF00FF00u }, Case { -1.0f, 0xFF000000u }, Case { 1.0f, 0xFF00FF00u } })
    {
        harness.processor.setBrightness (c.stored);
        harness.editor().applyDisplayBrightness();
        EXPECT_EQ (textColour(), c.colour) << c.stored;
    }

    // The text on screen is drawn in that colour.
    knob.setValue (0.5, juce::sendNotificationSync);
    const auto image = harness.snapshot();
    int brightestGreen = 0;

    // Smoothed glyph edges are dimmer than the strokes, so the maximum over the text area is the
    // full text colour. A brightness of 0.5 gives green 0x80, which is 128, and nothing else in
    // the area may be brighter.
    for (int y = 211; y < 301; ++y)
        for (int x = 256; x < 540; ++x)
            brightestGreen = juce::jmax (brightestGreen, (int) image.getPixelAt (x, y).getGreen());

    EXPECT_EQ (brightestGreen, 128);
}
