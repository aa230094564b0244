#include "engine/pads/PadSample.h"

#include "engine/files/RateConversion.h"

#include <limits>

std::unique_ptr<PadSample> makePadSample (const PadSource& source, double sampleRate)
{
    const int sourceLength = source.audio.getNumSamples();
    const int sourceChannels = source.audio.getNumChannels();

    if (! (sampleRate > 0.0) || sourceLength <= 0 || sourceChannels <= 0 || ! (source.sampleRate > 0.0))
        return nullptr;

    const RateConversion conversion (source.sampleRate, sampleRate);
    const auto converted = conversion.convertLength (sourceLength, std::numeric_limits<int>::max() - 1);

    if (converted < 1 || converted >= std::numeric_limits<int>::max())
        return nullptr;

    const int length = (int) converted;

    auto sample = std::make_unique<PadSample>();
    sample->audio.setSize (2, length);
    sample->length = length;

    for (int channel = 0; channel < 2; ++channel)
    {
        const int from = juce::jmin (channel, sourceChannels - 1);
        auto* output = sample->audio.getWritePointer (channel);

        if (source.audio.hasBeenCleared())
            juce::FloatVectorOperations::clear (output, length);
        else
            conversion.convert (source.audio.getReadPointer (from), sourceLength, output, length);
    }

    return sample;
}
