/*
 * Turns a pad's decoded source into a two-channel PadSample at the engine rate, or returns null
 * when no usable length results.
 */
#include "engine/pads/PadSample.h"

#include "engine/files/RateConversion.h"

#include <limits>

std::unique_ptr<PadSample> makePadSample (const PadSource& source, double sampleRate)
{
    const int sourceLength = source.audio.getNumSamples();
    const int sourceChannels = source.audio.getNumChannels();

    // Written as negated comparisons so that a NaN rate is refused too.
    if (! (sampleRate > 0.0) || sourceLength <= 0 || sourceChannels <= 0 || ! (source.sampleRate > 0.0))
        return nullptr;

    const RateConversion conversion (source.sampleRate, sampleRate);
    const auto converted = conversion.convertLength (sourceLength, std::numeric_limits<int>::max() - 1);

    // The length must fit the int that the buffer and PadSample::length use.
    if (converted < 1 || converted >= std::numeric_limits<int>::max())
        return nullptr;

    const int length = (int) converted;

    auto sample = std::make_unique<PadSample>();
    sample->audio.setSize (2, length);
    sample->length = length;

    // A buffer still flagged as cleared holds only silence, so resampling is skipped.
    if (source.audio.hasBeenCleared())
    {
        sample->audio.clear();
    }
    else
    {
        // With one channel jmin gives 0, so both pointers read channel 0.
        const float* ins[2] = { source.audio.getReadPointer (0), source.audio.getReadPointer (juce::jmin (1, sourceChannels - 1)) };
        conversion.convert (ins, 2, sourceLength, sample->audio.getArrayOfWritePointers(), length);
    }

    return sample;
}
