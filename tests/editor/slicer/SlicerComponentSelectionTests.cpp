/*
 * Checks the slicer's arithmetic: how a selection is clamped, locked to the tempo, nudged and
 * snapped, how the view is limited, and what the info line and labels say about the result. A test
 * makes its settings, opens a synthetic source whose length and rate keep the sums easy, and acts
 * through a probe. Settings live in the processor, so a tempo or lock changed while the slicer is
 * open reaches the selection only after refreshFromSettings. The tables hold values just inside
 * and just outside a limit, and some run in order, each row starting from what the one before
 * left.
 */
#include "editor/faceplate/FaceplatePalette.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);
}

TEST (SlicerComponentSelection, SetSelectionClampsOrdersAndNeverEmpties)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (1000, rate));
    auto probe = fixture.probe();

    // The two positions given, then the START and END expected. The pair is put in order, START is
    // kept within 0 to 999, and END is at least one sample later, so 2000 and 3000 become 999 and
    // 1000.
    const std::tuple<int, int, int, int> cases[] = {
        { 500, 100, 100, 500 },
        { -10, 0, 0, 1 },
        { 999, 999, 999, 1000 },
        { 2000, 3000, 999, 1000 },
        { 0, 5000, 0, 1000 },
        { 400, 400, 400, 401 },
    };

    for (const auto& [a, b, start, end] : cases)
    {
        probe.setSelection (a, b);
        EXPECT_EQ (probe.start(), start) << a << ", " << b;
        EXPECT_EQ (probe.end(), end) << a << ", " << b;
    }
}

// With the lock on, END is always worked out from START and the tempo, and START gives way only
// when the result wouldn't fit the source.
TEST (SlicerComponentSelection, TempoLockKeepsStartAndFitsTheSource)
{
    SlicerFixture fixture;
    // 2 beats at 120 BPM and 300 Hz: a locked length of 300.
    fixture.setSettings ([] (auto& s) { s.bars = 1; s.beatsPerBar = 2; s.bpm = 120.0; s.lockToTempo = true; });
    fixture.open (makeFileSource (1000, 300.0));
    auto probe = fixture.probe();
    EXPECT_EQ (probe.tempoLockedLength(), 300);

    probe.setSelection (100, 150);
    EXPECT_EQ (probe.start(), 100);
    EXPECT_EQ (probe.end(), 400);

    // 900 + 300 would pass the end at 1000, so START moves back to 700 and the length is kept.
    probe.setSelection (900, 950);
    EXPECT_EQ (probe.start(), 700);
    EXPECT_EQ (probe.end(), 1000);

    // Longer than the source: all of it.
    fixture.setSettings ([] (auto& s) { s.bars = 64; });
    fixture.slicer().refreshFromSettings();
    EXPECT_EQ (probe.start(), 0);
    EXPECT_EQ (probe.end(), 1000);
}

TEST (SlicerComponentSelection, LockedLengthAtTheDefaultTempo)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    // Two bars of 4 beats at 120 BPM are 4 s, or 176400 samples. The figure isn't cut to the
    // source, which is only one second long.
    EXPECT_EQ (fixture.probe().tempoLockedLength(), 176400);
}

// 1024 beats at 20 BPM last 3072 s, which at 768000 Hz is 2359296000 samples, more than an int can
// hold. The length must be limited before it becomes an int, or a negative value would shrink the
// selection.
TEST (SlicerComponentSelection, LockedLengthAtAnExtremeRateDoesNotWrapToATinySelection)
{
    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.bars = 64; s.beatsPerBar = 16; s.bpm = 20.0; s.lockToTempo = true; });
    fixture.open (makeFileSource (5000, 768000.0));
    auto probe = fixture.probe();
    EXPECT_GT (probe.tempoLockedLength(), 0);
    EXPECT_EQ (probe.start(), 0);
    EXPECT_EQ (probe.end(), 5000);
}

TEST (SlicerComponentSelection, TempoEntriesTakeOnlyValuesInRange)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (44100, rate));
    auto probe = fixture.probe();
    const auto bpm = [&] { return fixture.processor.getSlicerSettings().bpm; };

    // The rows run in order: a refused text leaves the setting of the row before, so the empty one
    // still finds 20. Both limits, 20 and 400, are themselves allowed.
    const std::pair<const char*, double> entries[] = {
        { "19.99", 120.0 },
        { "400.01", 120.0 },
        { "400", 400.0 },
        { "20", 20.0 },
        { "", 20.0 },
        { "97.5", 97.5 },
    };

    for (const auto& [text, expected] : entries)
    {
        // The change is only posted by setText, so the setting is read after the messages are
        // delivered.
        probe.bpm().setText (text, true);
        EditorHarness::deliverPostedMessages();
        EXPECT_EQ (bpm(), expected) << text;
        EXPECT_EQ (probe.bpm().getText(), juce::String (text)); // the typed text stays
    }

    // Typing 1, 2, 0 passes through 1 and 12 before 120 is taken.
    probe.bpm().setText ({}, false);
    for (const char* key : { "1", "2", "0" })
    {
        probe.bpm().insertTextAtCaret (key);
        EditorHarness::deliverPostedMessages();
    }
    EXPECT_EQ (bpm(), 120.0);

    // The last number picks the setting to read, 0 for bars and 1 for beats per bar. Values out of
    // range keep the earlier ones: 0 leaves the defaults 2 and 4, then 65 leaves 64 and 17 leaves
    // 16.
    const std::tuple<juce::TextEditor*, const char*, int, int> ints[] = {
        { &probe.bars(), "0", 2, 0 },
        { &probe.bars(), "64", 64, 0 },
        { &probe.bars(), "65", 64, 0 },
        { &probe.beats(), "0", 4, 1 },
        { &probe.beats(), "16", 16, 1 },
        { &probe.beats(), "17", 16, 1 },
    };

    for (const auto& [entry, text, expected, which] : ints)
    {
        entry->setText (text, true);
        EditorHarness::deliverPostedMessages();
        const auto settings = fixture.processor.getSlicerSettings();
        EXPECT_EQ (which == 0 ? settings.bars : settings.beatsPerBar, expected) << text;
    }
}

TEST (SlicerComponentSelection, NudgesMoveByMillisecondsTenfoldWithShiftAndBySamplesWithCtrl)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (100000, rate));
    auto probe = fixture.probe();

    // One millisecond is 44.1 samples and counts as 44. Shift multiplies that rounded step, so ten
    // milliseconds are 440 samples, not 441. Ctrl moves by one sample and wins when shift is held
    // too.
    const std::tuple<bool, int, juce::ModifierKeys, int, int> cases[] = {
        { true, +1, {}, 10044, 50000 },
        { true, -1, shift, 9560, 50000 },
        { true, +1, ctrl, 10001, 50000 },
        { true, +1, ctrl.withFlags (juce::ModifierKeys::shiftModifier), 10001, 50000 },
        { false, +1, {}, 10000, 50044 },
        { false, -1, shift, 10000, 49560 },
    };

    for (const auto& [moveStart, direction, mods, start, end] : cases)
    {
        probe.setSelection (10000, 50000);
        probe.nudge (moveStart, direction, mods);
        EXPECT_EQ (probe.start(), start);
        EXPECT_EQ (probe.end(), end);
    }

    // START nudged past END: the two change roles.
    probe.setSelection (100, 120);
    probe.nudge (true, +1);
    EXPECT_EQ (probe.start(), 120);
    EXPECT_EQ (probe.end(), 144);
}

TEST (SlicerComponentSelection, LockedNudgesMoveTheWholeSelectionAndLeaveEndAlone)
{
    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.lockToTempo = true; });
    // Long enough for the default locked length of 176400 to move without meeting the end of the
    // source.
    fixture.open (makeFileSource (400000, rate));
    auto probe = fixture.probe();
    probe.setSelection (1000, 1001);

    probe.nudge (true, +1);
    EXPECT_EQ (probe.start(), 1044);
    EXPECT_EQ (probe.end(), 1044 + 176400);

    // A locked END follows from START, so nudging it does nothing, with or without shift.
    probe.nudge (false, +1);
    probe.nudge (false, -1, shift);
    EXPECT_EQ (probe.start(), 1044);
    EXPECT_EQ (probe.end(), 1044 + 176400);
}

TEST (SlicerComponentSelection, SetViewKeepsAMinimumWidthInsideTheSource)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (10000, rate));
    auto probe = fixture.probe();

    // The view is at least 64 samples wide, so 100 to 110 becomes 100 to 164, and a reversed pair
    // also gets 64 from its first value. A view reaching past an end is moved, not cut: 9000 to
    // 12000 keeps its 3000 samples and becomes 7000 to 10000. One wider than the source shows just
    // the source.
    const std::tuple<double, double, double, double> cases[] = {
        { 100.0, 110.0, 100.0, 164.0 },
        { -50.0, 1000.0, 0.0, 1050.0 },
        { 9000.0, 12000.0, 7000.0, 10000.0 },
        { -5000.0, 50000.0, 0.0, 10000.0 },
        { 500.0, 400.0, 500.0, 564.0 },
    };

    for (const auto& [a, b, start, end] : cases)
    {
        probe.setView (a, b);
        EXPECT_EQ (probe.viewStart(), start) << a << ", " << b;
        EXPECT_EQ (probe.viewEnd(), end) << a << ", " << b;
    }

    // The minimum width wins over the source's length: 40 samples are shown in a view of 64, which
    // runs past their end.
    SlicerFixture tiny;
    tiny.open (makeFileSource (40, rate));
    tiny.probe().showAll().triggerClick();
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (tiny.probe().viewStart(), 0.0);
    EXPECT_EQ (tiny.probe().viewEnd(), 64.0);
}

TEST (SlicerComponentSelection, ZoomToSelectionPadsTheSelection)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (100000, rate));
    auto probe = fixture.probe();
    probe.setSelection (10000, 20000);
    probe.zoom().triggerClick();
    EditorHarness::deliverPostedMessages();
    // The margin is 8 % of the selected 10000 samples on each side, 800.
    EXPECT_DOUBLE_EQ (probe.viewStart(), 9200.0);
    EXPECT_DOUBLE_EQ (probe.viewEnd(), 20800.0);
}

TEST (SlicerComponentSelection, SnapFindsTheNearestZeroCrossingWithinFiveMilliseconds)
{
    // A square wave of period 2000 changes sign at multiples of 1000.
    const auto square = [] (int i) { return (i / 1000) % 2 == 0 ? 0.5f : -0.5f; };

    for (const double sourceRate : { 44100.0, 48000.0 })
    {
        // Truncated like the reach it is compared with: 220.5 becomes 220. A position exactly this
        // far from a crossing still snaps; one sample further it is returned unchanged.
        const int reach = (int) (sourceRate * 0.005); // 220 or 240
        SlicerFixture fixture (sourceRate);
        fixture.open (makeFileSource (10000, sourceRate, square));
        auto probe = fixture.probe();

        EXPECT_EQ (probe.snapPosition (3000 + reach), 3000) << sourceRate;
        EXPECT_EQ (probe.snapPosition (3000 - reach), 3000) << sourceRate;
        EXPECT_EQ (probe.snapPosition (3000 + reach + 1), 3000 + reach + 1) << sourceRate;

        // This setting is read at each call, so no refresh is needed before 3010 stays where it
        // is.
        fixture.setSettings ([] (auto& s) { s.snapToZero = false; });
        EXPECT_EQ (probe.snapPosition (3010), 3010);
    }
}

TEST (SlicerComponentSelection, SeamModeOfTheSelection)
{
    SlicerFixture fixture;
    // 10 ms at 44100 Hz. The cases below are chosen around this length.
    const int seam = fixture.processor.getEngine().status().fadeLength;
    ASSERT_EQ (seam, 441);

    fixture.open (makeFileSource (10000, rate));
    auto probe = fixture.probe();
    // Mode 0 needs 441 samples after END, as 9000 has. At 9900 only 100 are left, so mode 1 is
    // used when there is enough before START, and mode 2 when there isn't, as with START at 200.
    // The first case has plenty after END, but its 882 samples are just two seams long, and it
    // gets mode 2 as well.
    const std::tuple<int, int, int> cases[] = { { 0, 882, 2 }, { 1000, 9900, 1 }, { 200, 9900, 2 }, { 1000, 9000, 0 } };

    for (const auto& [start, end, mode] : cases)
    {
        probe.setSelection (start, end);
        EXPECT_EQ (probe.seamMode(), mode) << start << ".." << end;
        // The preview must play the same seam as the one shown, so the mode travels in the packed
        // region too.
        EXPECT_EQ (SlicePreviewPlayer::unpackRegion (fixture.processor.getSlicePreview().previewRegion.load()).seamMode, mode);
    }

    fixture.open (makeLoopSource (10000, rate));
    auto loop = fixture.probe();
    // Only one sample is left after END, but a source that is the current loop still gets mode 0.
    loop.setSelection (5000, 9999);
    EXPECT_EQ (loop.seamMode(), 0);
}

TEST (SlicerComponentSelection, InfoLineLabelsAndLimits)
{
    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.lockToTempo = true; });
    fixture.open (makeLoopSource (6 * 44100, rate));
    auto probe = fixture.probe();
    // START is 1.5 s and the default lock adds 4 s, so END is at 5.5 s whatever is passed here.
    // Half a second remains after it for the seam.
    probe.setSelection (66150, 66151);

    EXPECT_EQ (probe.info().getText(),
               "Length 4.000 s   =   2 bars of 4 at 120.00 BPM      seam: blended with the audio after END");
    EXPECT_EQ (probe.info().findColour (juce::Label::textColourId), juce::Colour (0xE6FFFFFF));
    EXPECT_EQ (probe.startLabel().getText(), "START  0:01.500");
    EXPECT_EQ (probe.endLabel().getText(), "END  0:05.500");
    EXPECT_EQ (probe.startLabel().findColour (juce::Label::textColourId), juce::Colour (0xFF4CD964));

    fixture.setSettings ([] (auto& s) { s.bars = 1; s.lockToTempo = false; });
    fixture.slicer().refreshFromSettings();
    // Two seconds are exactly one bar of 4 at 120 BPM, which also tests the singular "bar".
    probe.setSelection (0, 88200);
    EXPECT_EQ (probe.info().getText(),
               "Length 2.000 s   =   1 bar of 4 at 120.00 BPM      seam: blended with the audio after END");

    SlicerFixture longFile;
    // The extra 100 samples let the selection of 2646001 exist without being clamped to an allowed
    // length.
    longFile.open (makeFileSource (2646001 + 100, rate));
    auto limits = longFile.probe();
    // A loop lasts from 50 ms (2205 samples) to 60 s (2646000), both included. A null text marks a
    // valid length. One sample too many still reads as 60.00 s because the text has two decimals.
    const std::tuple<int, const char*, bool> cases[] = {
        { 2204, "Too short to be a loop.", false },
        { 2205, nullptr, true },
        { 2646000, nullptr, true },
        { 2646001, "Too long: a loop can be at most 60 s.   (60.00 s selected)", false },
    };

    for (const auto& [length, text, valid] : cases)
    {
        limits.setSelection (0, length);
        if (text != nullptr)
        {
            EXPECT_EQ (limits.info().getText(), juce::String (text));
            EXPECT_EQ (limits.info().findColour (juce::Label::textColourId), FaceplatePalette::errorText);
        }
        else
        {
            EXPECT_TRUE (limits.info().getText().startsWith ("Length ")) << length;
        }
        EXPECT_EQ (limits.setLoop().isEnabled(), valid) << length;
    }
}

// 1000 samples are below the 2205 a loop needs. The length is checked before anything else
// happens, so the preview plays on and the panel stays open.
TEST (SlicerComponentSelection, ReturnWithAnInvalidLengthChangesNothing)
{
    SlicerFixture fixture;
    auto& slicer = fixture.open (makeLoopSource (44100, rate));
    auto probe = fixture.probe();
    int closes = 0;
    slicer.onClose = [&] (bool) { ++closes; };
    probe.setSelection (0, 1000);
    fixture.processor.getSlicePreview().previewPlaying.store (true);

    slicer.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (fixture.processor.getSlicePreview().previewPlaying.load());
    EXPECT_EQ (probe.end(), 1000);
}
