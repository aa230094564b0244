#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The change of sample rate from a source (an audio or loop file) to the engine. Rates closer
    than LooperLimits::sampleRateTolerance count as equal, so the audio is then copied rather than
    resampled. */
class RateConversion
{
public:
    /** An engineRate of 0 or less keeps the source's rate. */
    RateConversion (double sourceRate, double engineRate) noexcept;

    double getTargetRate() const noexcept { return targetRate; }

    /** False when the rates count as equal and convert only copies. */
    bool isResampling() const noexcept { return resampling; }

    /** The source length at the target rate, rounded as juce::roundToInt does. Computed in 64 bits:
        any length beyond `limit` comes back as limit + 1, however large the claim. */
    juce::int64 convertLength (juce::int64 sourceLength, int limit) const noexcept;

    /** Produces outLength samples from inLength source samples with a fresh Lagrange interpolator
        (or copies them when the rates match); past the source's end it reads silence. */
    void convert (const float* in, int inLength, float* out, int outLength) const noexcept;

    /** The same for several channels of one source at once, which share the interpolation
        positions; an input may serve several outputs. */
    void convert (const float* const* ins, int numChannels, int inLength, float* const* outs, int outLength) const noexcept;

private:
    double sourceRate, targetRate;
    bool resampling;
};
