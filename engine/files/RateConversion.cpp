#include "engine/files/RateConversion.h"

#include "engine/looper/LooperLimits.h"

RateConversion::RateConversion (double source, double engineRate) noexcept
    : sourceRate (source),
      targetRate (engineRate > 0.0 ? engineRate : source),
      resampling (std::abs (source - targetRate) > LooperLimits::sampleRateTolerance)
{
}

juce::int64 RateConversion::convertLength (juce::int64 sourceLength, int limit) const noexcept
{
    const auto tooLong = (juce::int64) limit + 1;

    if (! resampling)
        return juce::jmin (sourceLength, tooLong);

    const double scaled = targetRate / sourceRate * (double) sourceLength;

    if (! (scaled < (double) tooLong))
        return tooLong;

    return juce::roundToInt (scaled);
}

void RateConversion::convert (const float* in, int inLength, float* out, int outLength) const noexcept
{
    if (resampling)
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process (sourceRate / targetRate, in, out, outLength, inLength, 0);
        return;
    }

    const int copied = juce::jmin (inLength, outLength);
    juce::FloatVectorOperations::copy (out, in, copied);
    juce::FloatVectorOperations::clear (out + copied, outLength - copied);
}
