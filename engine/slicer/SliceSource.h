#pragma once

#include "engine/looper/LooperLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

/** The audio the slicer cuts from: a file, or a copy of the current loop. Built complete by one
    of the two factories below, then shared read-only between the slicer window and the preview
    player, so the audio thread may read it without a lock. */
struct SliceSource
{
    /** How the seam of a loop cut from a selection is treated. */
    enum SeamMode
    {
        blendAfterEnd = 0,    // the audio after END fades into the loop's start
        blendBeforeStart = 1, // the loop's end fades into the audio before START
        bendEnd = 2           // the loop's end bends toward its first sample
    };

    /** The seam a loop cut from [start, end) of `numSamples` samples gets: a blend with the audio
        after END where there is room for one (always, for audio that wraps), else with the audio
        before START, else a bend; and a bend too for a loop too short to blend at all. */
    static SeamMode seamModeFor (int start, int end, int numSamples, int seamLength, bool wraps) noexcept;

    /** Channel 0 or 1. Indices outside the audio wrap around for the current loop and read
        silence for a file. Safe on the audio thread. */
    float getSample (int channel, int index) const noexcept;

    /** Both channels added: the signal the zero-crossing snap looks at. */
    float sumAt (int index) const noexcept;

    /** The nearest p in 1 .. numSamples - 1 within maxDistance of position where the summed
        signal changes sign or touches zero between p - 1 and p; at equal distance the later one.
        position itself when none is found. */
    int findZeroCrossing (int position, int maxDistance) const noexcept;

    /** A one-hit of `length` samples from `start` with linear fades (each at most half the
        length) into a two-channel `out`. */
    void renderSlice (int start, int length, int fadeIn, int fadeOut, juce::AudioBuffer<float>& out) const;

    /** The selection as a loop with its seam treated by `seamMode` over `seamLength` samples
        into a two-channel `out`. */
    void renderLoop (int start, int length, int seamMode, int seamLength, juce::AudioBuffer<float>& out) const;

    /** Sample `k` of the loop that renderLoop builds from the same arguments, computed on its own
        so that the preview plays exactly what SET AS LOOP would cut. Safe on the audio thread. */
    float loopSampleAt (int channel, int start, int length, int seamMode, int seamLength, int k) const noexcept;

    /** The k in [first, end) for which loopSampleAt gives getSample (channel, start + k) as it
        is: the part of the loop that its seam leaves alone. */
    static void plainLoopRange (int length, int seamMode, int seamLength, int& first, int& end) noexcept;

    juce::AudioBuffer<float> audio;
    int numSamples = 0;
    double sampleRate = LooperLimits::fallbackSampleRate;
    juce::String name;
    juce::String path;
    bool wraps = false;
};

/** A copy of the first numSamples samples of the loop (its current length), wrapping; null for an
    empty loop. */
std::shared_ptr<SliceSource> makeCurrentLoopSource (const juce::AudioBuffer<float>& loop, int numSamples, double sampleRate);

/** Decodes at most the first five minutes of an audio file at targetRate (the file's own rate
    when targetRate is not above 0). Null on failure. `message` is written only for a failure or
    a cut to five minutes and otherwise left as passed. */
std::shared_ptr<SliceSource> loadSliceSourceFromFile (const juce::File& file, double targetRate, juce::String& message);
