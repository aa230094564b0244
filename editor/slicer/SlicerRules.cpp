/*
 * Does the slicer's plain arithmetic and wording: tempo to length and back, step sizes, info
 * texts, pixel clamping and time display. The functions keep no state and depend on their
 * arguments alone, so they can be called in any order. Lengths are counted in samples, and the
 * texts divide them by the sample rate to show seconds.
 */
#include "editor/slicer/SlicerRules.h"

#include <cmath>
#include <limits>

namespace SlicerRules
{
    int tempoLockedLength (int bars, int beatsPerBar, double bpm, double sampleRate) noexcept
    {
        // Multiplied in 64 bits, where two ints cannot overflow. 4 bars of 4 beats at 120 BPM and
        // 48 kHz give 16 * 60 / 120 * 48000 = 384000 samples.
        const double beats = (double) ((juce::int64) bars * (juce::int64) beatsPerBar);
        const double length = beats * 60.0 / bpm * sampleRate;

        if (! (length > 0.0)) // also NaN
            return 0;

        return (int) std::llround (juce::jmin (length, (double) std::numeric_limits<int>::max()));
    }

    double impliedTempo (int bars, int beatsPerBar, int length, double sampleRate) noexcept
    {
        if (length <= 0)
            return 0.0;

        // The way back: 16 beats over 384000 samples at 48 kHz last 8 s, which makes 120 BPM.
        return (double) beatsPerBar * (double) bars * 60.0 / ((double) length / sampleRate);
    }

    int snapDistance (double sampleRate) noexcept
    {
        // Truncated, so 44.1 kHz gives 220 samples for 220.5.
        return (int) (sampleRate * 0.005);
    }

    int nudgeStep (double sampleRate, juce::ModifierKeys modifiers) noexcept
    {
        if (modifiers.isCtrlDown())
            return 1;

        const int millisecond = juce::roundToInt (sampleRate * 0.001);
        // Ten times the rounded step: 44.1 kHz gives 44 and 440, not 441.
        return modifiers.isShiftDown() ? millisecond * 10 : millisecond;
    }

    juce::String bpmText (double bpm)
    {
        // Zeros first and the point after, each on its own: trimming both in one pass would turn
        // 100 into 1.
        auto text = juce::String (bpm, 2).trimCharactersAtEnd ("0");
        return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
    }

    juce::String seamText (SliceSource::SeamMode seamMode)
    {
        switch (seamMode)
        {
            case SliceSource::blendAfterEnd:
                return "seam: blended with the audio after END";
            case SliceSource::blendBeforeStart:
                return "seam: blended with the audio before START";
            case SliceSource::bendEnd:
                // Leaves for the return after the switch, which also gives a text for a value
                // outside the enum.
                break;
        }

        return "seam: smoothed (no audio past either marker)";
    }

    juce::String infoLine (int length, double sampleRate, int bars, int beatsPerBar, double bpm,
                           SliceSource::SeamMode seamMode)
    {
        return "Length " + juce::String ((double) length / sampleRate, 3) + " s   =   " + juce::String (bars)
             + (bars == 1 ? " bar" : " bars") + " of " + juce::String (beatsPerBar) + " at " + juce::String (bpm, 2)
             + " BPM" + juce::String::repeatedString (" ", 6) + seamText (seamMode);
    }

    juce::String tooLongText (int maxLength, int length, double sampleRate)
    {
        return "Too long: a loop can be at most " + juce::String ((double) maxLength / sampleRate, 0) + " s.   ("
             + juce::String ((double) length / sampleRate, 2) + " s selected)";
    }

    int clampedPixel (double x, int lo, int hi) noexcept
    {
        // NaN fails the comparisons in jlimit and would come through it unchanged, with no int to
        // round to.
        if (std::isnan (x))
            return lo;

        return juce::roundToInt (juce::jlimit ((double) lo, (double) hi, x));
    }
}

juce::String formatSliceTime (int samples, double sampleRate)
{
    double t = (double) samples / sampleRate;

    if (! (t > 0.0))
        t = 0.0;

    // Rounded to whole milliseconds before the minutes are split off: 59.9996 s becomes 60000 ms
    // and reads 1:00.000, where splitting first would give 0:60.000.
    const auto milliseconds = (juce::int64) std::llround (t * 1000.0);
    const auto minutes = milliseconds / 60000;
    const double seconds = (double) (milliseconds - minutes * 60000) / 1000.0;

    return juce::String (minutes) + ":" + (seconds < 10.0 ? "0" : "") + juce::String (seconds, 3);
}
