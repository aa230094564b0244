/*
 * Turns decoded audio of any channel count into a two-channel sample at the requested rate, or
 * returns null when the input or the resulting length is unusable. The output length is settled
 * first, then each channel is resampled, cleared or copied to exactly that length.
 */
#include "PadSample.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double rateTolerance = 0.5;

    void resampleChannel (const float* input, int numInput, float* output, int numOutput, double speedRatio)
    {
        // Past the end of the input the interpolator reads silence, never the start again.
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (speedRatio, input, output, numOutput, numInput, 0);
    }
}

std::unique_ptr<PadSample> makePadSample (const PadSource& source, double sampleRate)
{
    const int sourceLength = source.audio.getNumSamples();
    const int sourceChannels = source.audio.getNumChannels();

    // The negated comparisons also reject a NaN rate, which a plain <= 0 test would let through.
    if (! (sampleRate > 0.0) || sourceLength <= 0 || sourceChannels <= 0 || ! (source.sampleRate > 0.0))
        return nullptr;

    // Rates at most 0.5 Hz apart count as equal, so 44100.3 against 44100 is copied unchanged.
    const bool resample = std::abs (source.sampleRate - sampleRate) > rateTolerance;
    int length = sourceLength;

    if (resample)
    {
        // 22050 frames at 44100 Hz become 24000 at 48000 Hz. One frame going from 96000 to 44100
        // Hz rounds to 0 and is refused.
        const auto exact = std::round ((double) sourceLength * sampleRate / source.sampleRate);

        if (! (exact >= 1.0) || exact > (double) std::numeric_limits<int>::max())
            return nullptr;

        length = (int) exact;
    }

    auto sample = std::make_unique<PadSample>();
    sample->audio.setSize (2, length);
    sample->length = length;

    for (int channel = 0; channel < 2; ++channel)
    {
        // A mono source feeds both outputs, since min(1, 0) is 0; source channels past the second
        // are ignored.
        const int from = juce::jmin (channel, sourceChannels - 1);
        auto* output = sample->audio.getWritePointer (channel);

        // setSize left the memory unset, so every branch has to write all length samples.
        if (resample)
            resampleChannel (source.audio.getReadPointer (from), sourceLength, output, length,
                             source.sampleRate / sampleRate);
        else if (source.audio.hasBeenCleared())
            juce::FloatVectorOperations::clear (output, length);
        else
            juce::FloatVectorOperations::copy (output, source.audio.getReadPointer (from), length);
    }

    return sample;
}
