/*
 * Checks the arithmetic and wording behind the slicer with worked numbers: sample counts become
 * times, bars and a tempo become a length, and the sample rate sets the snap and nudge steps. The
 * functions are called directly, with no window or engine, and texts are compared character for
 * character.
 */
#include "editor/slicer/SlicerRules.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SlicerRules, BpmTextDropsTrailingZerosBeforeThePoint)
{
    // Zeros before the point carry value: 100 must not shrink to 1.
    const std::pair<double, const char*> cases[] = {
        { 120.0, "120" },
        { 97.5, "97.5" },
        { 100.0, "100" },
        { 20.25, "20.25" },
        { 400.0, "400" },
        { 60.1, "60.1" },
    };

    for (const auto& [bpm, text] : cases)
        EXPECT_EQ (SlicerRules::bpmText (bpm), juce::String (text)) << bpm;
}

TEST (SlicerRules, FormatSliceTimeRoundsToMillisecondsAndCarriesIntoMinutes)
{
    // Rounding comes before the split into minutes: 2645982 / 44100 is 59.9996 s, which rounds to
    // 60.000 and must read 1:00.000, not 0:60.000. A negative count reads as zero.
    const std::tuple<int, double, const char*> cases[] = {
        { 66150, 44100.0, "0:01.500" },
        { 2646000, 44100.0, "1:00.000" },
        { 440982, 44100.0, "0:10.000" },
        { 2645982, 44100.0, "1:00.000" },
        { 0, 44100.0, "0:00.000" },
        { -5, 44100.0, "0:00.000" },
        { 2877525, 44100.0, "1:05.250" },
        { 48000 * 605, 48000.0, "10:05.000" },
    };

    for (const auto& [samples, rate, text] : cases)
        EXPECT_EQ (formatSliceTime (samples, rate), juce::String (text)) << samples;
}

TEST (SlicerRules, TempoLockedLengthStaysInRangeAtExtremeRates)
{
    // 2 bars of 4 are 8 beats of 0.5 s at 120 BPM, so 4 s or 176400 samples.
    EXPECT_EQ (SlicerRules::tempoLockedLength (2, 4, 120.0, 44100.0), 176400);
    EXPECT_EQ (SlicerRules::tempoLockedLength (1, 1, 400.0, 44100.0), 6615);

    // 64 bars of 16 at 20 BPM is 3072 s: at 768 kHz that is beyond an int, which the framework's
    // rounding would wrap into a tiny or negative length.
    EXPECT_EQ (SlicerRules::tempoLockedLength (64, 16, 20.0, 768000.0), std::numeric_limits<int>::max());
    // A tempo of zero has no finite beat length and gives the largest int; zero bars give zero.
    EXPECT_EQ (SlicerRules::tempoLockedLength (2, 4, 0.0, 44100.0), std::numeric_limits<int>::max());
    EXPECT_EQ (SlicerRules::tempoLockedLength (0, 4, 120.0, 44100.0), 0);
}

TEST (SlicerRules, StepsAndSnapDistanceFollowTheRate)
{
    EXPECT_EQ (SlicerRules::snapDistance (44100.0), 220);
    EXPECT_EQ (SlicerRules::snapDistance (48000.0), 240);

    const juce::ModifierKeys none, shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier),
        both (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (SlicerRules::nudgeStep (44100.0, none), 44);
    // Shift multiplies the step after rounding: 10 * 44 is 440, though 10 ms would be 441 samples.
    EXPECT_EQ (SlicerRules::nudgeStep (44100.0, shift), 440);
    EXPECT_EQ (SlicerRules::nudgeStep (44100.0, ctrl), 1);
    // Ctrl wins over Shift.
    EXPECT_EQ (SlicerRules::nudgeStep (44100.0, both), 1);
    EXPECT_EQ (SlicerRules::nudgeStep (48000.0, none), 48);
}

TEST (SlicerRules, TextsOfTheInfoLine)
{
    EXPECT_EQ (SlicerRules::infoLine (176400, 44100.0, 2, 4, 120.0, SliceSource::blendAfterEnd),
               "Length 4.000 s   =   2 bars of 4 at 120.00 BPM      seam: blended with the audio after END");
    EXPECT_EQ (SlicerRules::infoLine (88200, 44100.0, 1, 3, 90.0, SliceSource::bendEnd),
               "Length 2.000 s   =   1 bar of 3 at 90.00 BPM      seam: smoothed (no audio past either marker)");
    EXPECT_EQ (SlicerRules::seamText (SliceSource::blendBeforeStart), "seam: blended with the audio before START");
    // One sample above the limit still prints as 60.00 s.
    EXPECT_EQ (SlicerRules::tooLongText (2646000, 2646001, 44100.0),
               "Too long: a loop can be at most 60 s.   (60.00 s selected)");
}
