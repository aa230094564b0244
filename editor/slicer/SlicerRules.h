#pragma once

#include "engine/slicer/SliceSource.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The slicer's rules that need no window: tempo lengths, steps and the texts they turn into. */
namespace SlicerRules
{
    /** The peak cache's block of samples, and the column width from which drawing reads it. */
    constexpr int peakBlockSize = 256;

    /** Pointer distance in pixels within which a marker is grabbed. */
    constexpr int markerGrabPixels = 6;

    /** Pointer travel in samples below which a press outside the selection draws none. */
    constexpr int newSelectionThreshold = 2;

    /** The narrowest view in samples. */
    constexpr double minViewWidth = 64.0;

    /** bars × beats at bpm, in samples: computed in double and held within 0 … INT_MAX so that
        extreme tempos and rates cannot wrap around. */
    int tempoLockedLength (int bars, int beatsPerBar, double bpm, double sampleRate) noexcept;

    /** The tempo at which `length` samples hold bars × beats; 0 for an empty length. */
    double impliedTempo (int bars, int beatsPerBar, int length, double sampleRate) noexcept;

    /** How far the zero-crossing snap looks either side: 5 ms. */
    int snapDistance (double sampleRate) noexcept;

    /** One nudge: 1 ms, ten times that with Shift, one sample with Ctrl (Ctrl wins). */
    int nudgeStep (double sampleRate, juce::ModifierKeys modifiers) noexcept;

    /** The BPM entry's text: two decimals without trailing zeros, and without a point left over. */
    juce::String bpmText (double bpm);

    /** The info line's text for the seam mode. */
    juce::String seamText (SliceSource::SeamMode seamMode);

    /** The info line for a valid length. */
    juce::String infoLine (int length, double sampleRate, int bars, int beatsPerBar, double bpm,
                           SliceSource::SeamMode seamMode);

    /** The info line for a selection longer than the longest loop. */
    juce::String tooLongText (int maxLength, int length, double sampleRate);

    const juce::String tooShortText { "Too short to be a loop." };

    /** A pixel position, as a rounded double held within lo … hi, so that a far zoom cannot wrap
        it round into the visible area. */
    int clampedPixel (double x, int lo, int hi) noexcept;
}

/** A position as m:ss.mmm (whole minutes, then seconds with two digits and three decimals). */
juce::String formatSliceTime (int samples, double sampleRate);
