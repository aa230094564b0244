/*
 * Drives the slicer with made-up mouse, wheel and key events and checks the gesture chosen, the
 * selection, the view and the cursor. The handlers are called directly, and posted messages are
 * delivered only where a result arrives later, as after a double click or a key. Most tests share
 * one scene in which a pixel covers 100 samples, so a sample's x is 16 plus a hundredth of it; a
 * test that changes the view has its own scale. A press, its drags and its release form one
 * gesture, so they must reach the same slicer in that order.
 */
#include "fixtures/EditorHarness.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double rate = 44100.0;
    // The waveform is thus 728 pixels wide, from x 16 to x 744.
    constexpr int wideSource = 72800; // 100 samples per pixel when it all shows

    // Holds only while the whole source shows. The division drops anything under 100 samples:
    // 42050 gives 16 + 420 = 436.
    int xOf (int sample) { return 16 + sample / 100; }

    /** The whole source in view, no snapping, the selection 20000 to 40000 (x 216 to 416). */
    struct PointerFixture : SlicerFixture
    {
        explicit PointerFixture (bool locked = false)
        {
            setSettings ([locked] (auto& s) {
                s.snapToZero = false;
                s.lockToTempo = locked;
                s.bars = 1;
                s.beatsPerBar = 1; // 0.5 s at 120 BPM: 22050 when locked
            });
            // Opened after the settings are made, so the slicer starts with the lock and snapping
            // the test asked for.
            open (makeFileSource (wideSource, rate));
            // With the lock on only START is taken from this: the selection runs from 20000 to
            // 20000 + 22050 = 42050.
            probe().setSelection (20000, 40000);
        }

        // Presses without releasing, so the test can look at the gesture while it is under way.
        void press (int x, bool inOverview = false)
        {
            slicer().mouseDown (eventAt ({ x, inOverview ? overviewY() : waveformY() },
                                         juce::ModifierKeys::leftButtonModifier));
        }
    };
}

TEST (SlicerComponentPointer, PressesPickTheirGestureByPlace)
{
    struct Case
    {
        const char* what;
        bool locked;
        int startSample, endSample; // the selection before the press
        int x;
        // The gesture expected: 1 drags START, 2 drags END, 3 moves the selection, 4 draws a new
        // one and 5 scrolls from the overview. 0 means none.
        int mode;
    };
    // A marker can be grabbed up to and including 6 pixels away. The 7-pixel case lies to the left
    // of START, outside the selection, and so gets 4; on the right it would move the selection. In
    // the case with both near, x 221 is exactly on END (20500) and 5 pixels from START, yet START
    // wins.
    const Case cases[] = {
        { "6 px from START grabs it", false, 20000, 40000, 216 + 6, 1 },
        { "7 px from START does not", false, 20000, 40000, 216 - 7, 4 },
        { "6 px from END grabs it", false, 20000, 40000, 416 - 6, 2 },
        { "START wins when both are near", false, 20000, 20500, 221, 1 },
        { "inside moves the selection", false, 20000, 40000, 300, 3 },
        { "outside draws a new one", false, 20000, 40000, 600, 4 },
        { "locked: END cannot be grabbed", true, 20000, 40000, xOf (42050), 3 },
        { "locked: START still can", true, 20000, 40000, 216, 1 },
        { "a press in the overview scrolls", false, 20000, 40000, 300, 5 },
    };

    for (const auto& c : cases)
    {
        PointerFixture fixture (c.locked);
        auto probe = fixture.probe();
        probe.setSelection (c.startSample, c.endSample);
        // Mode 5 also tells the helper to press in the overview rather than the waveform.
        fixture.press (c.x, c.mode == 5);
        EXPECT_EQ (probe.dragMode(), c.mode) << c.what;

        // The release is over the waveform even for the overview press: it ends the gesture
        // wherever it happens.
        fixture.slicer().mouseUp (fixture.eventAt ({ c.x, fixture.waveformY() }));
        EXPECT_EQ (probe.dragMode(), 0) << c.what;
    }
}

TEST (SlicerComponentPointer, DragsMoveMarkersAndSelections)
{
    struct Case
    {
        const char* what;
        bool locked;
        // The first x is the press, those after it are drags, and the release is at the last. A
        // single x is a click without a drag.
        std::vector<int> xs;
        int start, end;
    };
    // An x stands for (x - 16) * 100 samples, so 250 is 23400 and 500 is 48400. A moved selection
    // is stopped whole: at 900 it keeps its 20000 samples and ends at 72800. For the new selection
    // the anchor is 58400; the detour to 650 leaves no trace, and going back to 500 puts START
    // before the anchor. When locked, END follows START by 22050.
    const Case cases[] = {
        { "START to a new place", false, { 216, 250 }, 23400, 40000 },
        { "START past END stops one before it", false, { 216, 500 }, 39999, 40000 },
        { "END to a new place", false, { 416, 500 }, 20000, 48400 },
        { "END before START stops one after it", false, { 416, 100 }, 20000, 20001 },
        { "move keeps the length", false, { 300, 350 }, 25000, 45000 },
        { "move stops at the source's end", false, { 300, 900 }, wideSource - 20000, wideSource },
        { "move stops at its start", false, { 300, 0 }, 0, 20000 },
        { "a new selection from the anchor", false, { 600, 650, 500 }, 48400, 58400 },
        { "locked START drags the whole selection", true, { 216, 300 }, 28400, 28400 + 22050 },
        { "locked press outside jumps there", true, { 500 }, 48400, 48400 + 22050 },
    };

    for (const auto& c : cases)
    {
        PointerFixture fixture (c.locked);
        auto probe = fixture.probe();
        // The END given here is ignored under the lock and becomes 42050.
        if (c.locked)
            probe.setSelection (20000, 20001);

        const int y = fixture.waveformY();
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        fixture.slicer().mouseDown (fixture.eventAt ({ c.xs.front(), y }, held));
        for (size_t i = 1; i < c.xs.size(); ++i)
            fixture.slicer().mouseDrag (fixture.eventAt ({ c.xs[i], y }, held));
        fixture.slicer().mouseUp (fixture.eventAt ({ c.xs.back(), y }));

        EXPECT_EQ (probe.start(), c.start) << c.what;
        EXPECT_EQ (probe.end(), c.end) << c.what;
    }
}

TEST (SlicerComponentPointer, APressOutsideWithoutATravelOfMoreThanTwoSamplesKeepsTheSelection)
{
    PointerFixture fixture;
    auto probe = fixture.probe();
    // 728 samples over 728 pixels, so x 400 is sample 384.
    probe.setView (0.0, 728.0); // one sample per pixel
    probe.setSelection (100, 200);

    fixture.drag ({ 400 });
    EXPECT_EQ (probe.start(), 100);
    EXPECT_EQ (probe.end(), 200);

    // Two samples of travel, from 384 to 386, still count as a click. The next drag, with three,
    // replaces the selection by 384 to 387.
    fixture.drag ({ 400, 402 });
    EXPECT_EQ (probe.start(), 100);
    EXPECT_EQ (probe.end(), 200);

    fixture.drag ({ 400, 403 });
    EXPECT_EQ (probe.start(), 384);
    EXPECT_EQ (probe.end(), 387);
}

TEST (SlicerComponentPointer, DragsSnapToZeroCrossings)
{
    PointerFixture fixture;
    // The fixture turned snapping off, so it is switched on before the new source is opened.
    fixture.setSettings ([] (auto& s) { s.snapToZero = true; });
    // A square wave that changes sign at multiples of 5000. START and END begin on such crossings,
    // at 20000 and 40000.
    fixture.open (makeFileSource (wideSource, rate, [] (int i) { return (i / 5000) % 2 == 0 ? 0.5f : -0.5f; }));
    auto probe = fixture.probe();
    probe.setSelection (20000, 40000);

    fixture.drag ({ 216, xOf (25100) }); // 100 samples from the crossing at 25000
    EXPECT_EQ (probe.start(), 25000);
}

TEST (SlicerComponentPointer, OverviewPressCentresTheViewAndKeepsTheZoom)
{
    PointerFixture fixture;
    auto probe = fixture.probe();
    // A tenth of the source, leaving room to scroll both ways.
    probe.setView (0.0, 7280.0);

    fixture.press (16 + 364, true); // the middle of the overview: sample 36400
    EXPECT_DOUBLE_EQ (probe.viewStart(), 36400.0 - 3640.0);
    EXPECT_DOUBLE_EQ (probe.viewEnd(), 36400.0 + 3640.0);

    // Continues the press above, which was never released. At the right edge the centre would be
    // 72800 and the view would end at 76440, so it is pushed back to the source's end without
    // getting narrower.
    fixture.slicer().mouseDrag (fixture.eventAt ({ 744, fixture.overviewY() }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (probe.viewEnd(), (double) wideSource);
    EXPECT_DOUBLE_EQ (probe.viewEnd() - probe.viewStart(), 7280.0);
}

TEST (SlicerComponentPointer, DoubleClickInTheWaveformZoomsToTheSelection)
{
    PointerFixture fixture;
    auto probe = fixture.probe();
    // The last argument is the number of clicks. The view gets a margin of 8 % of the selection on
    // each side: 0.08 * 20000 = 1600.
    fixture.slicer().mouseDoubleClick (fixture.eventAt ({ 300, fixture.waveformY() }, {}, 2));
    EditorHarness::deliverPostedMessages();
    EXPECT_DOUBLE_EQ (probe.viewStart(), 20000.0 - 1600.0);
    EXPECT_DOUBLE_EQ (probe.viewEnd(), 40000.0 + 1600.0);

    fixture.slicer().mouseDoubleClick (fixture.eventAt ({ 300, 10 }, {}, 2));
    EditorHarness::deliverPostedMessages();
    EXPECT_DOUBLE_EQ (probe.viewStart(), 20000.0 - 1600.0);
}

TEST (SlicerComponentPointer, WheelZoomsAroundThePointerAndScrollsWithShiftOrSideways)
{
    struct Case
    {
        const char* what;
        float dx, dy;
        bool shift;
        double start, end;
    };
    // The view 10000 to 30000; the pointer at x 198, over sample 15000, a quarter into it.
    const Case cases[] = {
        { "up zooms in by 2^(3/3)", 0.0f, 1.0f / 3.0f, false, 15000.0 - 5000.0 * 0.5, 15000.0 + 15000.0 * 0.5 },
        { "down zooms out", 0.0f, -1.0f / 3.0f, false, 15000.0 - 5000.0 * 2.0, 15000.0 + 15000.0 * 2.0 },
        { "shift scrolls by half the width", 0.0f, 0.5f, true, 5000.0, 25000.0 },
        { "sideways scrolls", -1.0f, 0.2f, false, 20000.0, 40000.0 },
    };

    for (const auto& c : cases)
    {
        PointerFixture fixture;
        auto probe = fixture.probe();
        probe.setView (10000.0, 30000.0);
        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        juce::MouseWheelDetails wheel { c.dx, c.dy, false, false, false };
        fixture.slicer().mouseWheelMove (fixture.eventAt ({ 198, fixture.waveformY() }, mods), wheel);
        EXPECT_NEAR (probe.viewStart(), c.start, 0.01) << c.what; // the wheel delta is a float
        EXPECT_NEAR (probe.viewEnd(), c.end, 0.01) << c.what;
    }

    // Outside the waveform the wheel does nothing. Over it, a delta of 1 would zoom in eightfold
    // and bring the end of the view far below 72800.
    PointerFixture outside;
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    outside.slicer().mouseWheelMove (outside.eventAt ({ 300, 400 }), wheel);
    EXPECT_EQ (outside.probe().viewEnd(), (double) wideSource);
}

TEST (SlicerComponentPointer, CursorShowsWhatAPressWouldDo)
{
    PointerFixture fixture;
    auto& slicer = fixture.slicer();
    // The resize cursor appears at the same 6 pixels at which a press grabs a marker, so the two
    // distances have to change together. The last point lies outside both the waveform and the
    // overview.
    const std::pair<juce::Point<int>, juce::MouseCursor::StandardCursorType> cases[] = {
        { { 216 + 6, fixture.waveformY() }, juce::MouseCursor::LeftRightResizeCursor },
        { { 416 - 6, fixture.waveformY() }, juce::MouseCursor::LeftRightResizeCursor },
        { { 300, fixture.waveformY() }, juce::MouseCursor::IBeamCursor },
        { { 300, fixture.overviewY() }, juce::MouseCursor::PointingHandCursor },
        { { 300, 470 }, juce::MouseCursor::NormalCursor },
    };

    for (const auto& [point, cursor] : cases)
    {
        slicer.mouseMove (fixture.eventAt (point));
        EXPECT_TRUE (slicer.getMouseCursor() == cursor) << point.toString();
    }

    PointerFixture locked (true);
    locked.probe().setSelection (20000, 20001);
    // The pointer is exactly on END, at x 436, but a locked END can't be dragged, so the cursor is
    // that of the inside of the selection.
    locked.slicer().mouseMove (locked.eventAt ({ xOf (42050), locked.waveformY() }));
    EXPECT_TRUE (locked.slicer().getMouseCursor() == juce::MouseCursor::IBeamCursor);
}

TEST (SlicerComponentPointer, KeysActWithoutModifiersAndAreAllConsumed)
{
    PointerFixture fixture;
    auto& slicer = fixture.slicer();
    auto probe = fixture.probe();
    auto& preview = fixture.processor.getSlicePreview();
    std::vector<bool> closes;
    slicer.onClose = [&] (bool set) { closes.push_back (set); };
    // Expects keyPressed to return true for every key sent, including those that do nothing, so
    // that none travels on to a parent component.
    const auto press = [&] (int code, juce::ModifierKeys mods = {}) {
        EXPECT_TRUE (slicer.keyPressed (juce::KeyPress (code, mods, 0)));
        EditorHarness::deliverPostedMessages();
    };

    // A step is 1 ms, 44 samples at this rate: 20000 to 20044, back to 20000, then 19956. With
    // shift the arrow key is consumed but moves nothing.
    press (juce::KeyPress::rightKey);
    EXPECT_EQ (probe.start(), 20044);
    press (juce::KeyPress::leftKey);
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (probe.start(), 19956);
    press (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (probe.start(), 19956);

    press (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (preview.previewPlaying.load());
    press (juce::KeyPress::spaceKey);
    EXPECT_TRUE (preview.previewPlaying.load());
    EXPECT_EQ (probe.preview().getButtonText(), "STOP PREVIEW");

    // Keys without a function are consumed too, and don't close the panel.
    press ('a');
    press (juce::KeyPress::F5Key);
    EXPECT_TRUE (closes.empty());

    press (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier);
    EXPECT_TRUE (closes.empty());
    press (juce::KeyPress::escapeKey);
    // Only the plain Escape closes, once and with false, and it stops the preview as well.
    EXPECT_EQ (closes, std::vector<bool> { false });
    EXPECT_FALSE (preview.previewPlaying.load());
}
