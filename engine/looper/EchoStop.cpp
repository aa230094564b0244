#include "engine/looper/EchoStop.h"

#include "engine/realtime/AcceptedRace.h"

namespace
{
    constexpr double fadeSeconds = 0.25;

    /** A reverb output whose chunk peaks below this has died down. */
    constexpr float silence = 0.001f;

    /** Reads the loop while the audio thread may still play or overdub it: the copy takes what is
        there at the moment of the stop. */
    void copyLoopForEchoStop (juce::AudioBuffer<float>& echoSource, const juce::AudioBuffer<float>& loop, int length)
    {
        const AcceptedRace loopMayBePlaying;

        for (int c = 0; c < juce::jmin (loop.getNumChannels(), echoSource.getNumChannels()); ++c)
            echoSource.copyFrom (c, 0, loop, c, 0, length);
    }
}

void EchoStop::prepare (double sampleRate, int blockSize, int capacity, const std::function<void()>& beforeAllocatingCopy)
{
    if (source.getNumChannels() != 2 || source.getNumSamples() != capacity)
    {
        source = {};
        beforeAllocatingCopy();
        source.setSize (2, capacity, false, true);
    }

    // The reverb's gain smoothers jump to their targets when the rate is set but glide towards
    // them when parameters change, so the parameters go first: otherwise the first Echo Stop
    // lets the dry loop through while the dry gain glides down to 0.
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.8f;
    parameters.damping = 0.7f;
    parameters.wetLevel = 0.16f;
    parameters.dryLevel = 0.0f;
    parameters.width = 0.8f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
    reverb.setSampleRate (sampleRate);
    reverb.reset();

    if (wet.getNumChannels() != 2 || wet.getNumSamples() != blockSize)
        wet.setSize (2, blockSize);

    if (dry.getNumChannels() != 2 || dry.getNumSamples() != blockSize)
        dry.setSize (2, blockSize);

    gainStep = 1.0f / (float) (sampleRate * fadeSeconds);
}

void EchoStop::release() noexcept
{
    source = {};
}

void EchoStop::wrapReadPosition (int length) noexcept
{
    readPosition %= length;
}

void EchoStop::start (const juce::AudioBuffer<float>& loop, int length, int playPosition)
{
    copyLoopForEchoStop (source, loop, length);

    gain = 1.0f;
    fadeDone = false;
    readPosition = playPosition % length;
    reverbResetRequested.store (true);
}

void EchoStop::reset() noexcept
{
    readPosition = 0;
    gain = 0.0f;
    fadeDone = false;
    reverbResetRequested.store (true);
}

void EchoStop::render (const float* loopGains, int numChannels, int numSamples, int length) noexcept
{
    if (reverbResetRequested.exchange (false))
        reverb.reset();

    for (int c = 0; c < numChannels; ++c)
    {
        const float* from = source.getReadPointer (c);
        float* to = dry.getWritePointer (c);
        float g = gain;

        for (int k = 0; k < numSamples; ++k)
        {
            to[k] = from[(readPosition + k) % length] * loopGains[k] * g;
            g = juce::jmax (0.0f, g - gainStep);
        }
    }

    gain = juce::jmax (0.0f, gain - (float) numSamples * gainStep);

    if (gain == 0.0f)
        fadeDone = true;

    readPosition = (readPosition + numSamples) % length;

    for (int c = 0; c < numChannels; ++c)
        wet.copyFrom (c, 0, dry, c, 0, numSamples);

    if (numChannels >= 2)
        reverb.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), numSamples);
    else
        reverb.processMono (wet.getWritePointer (0), numSamples);
}

bool EchoStop::hasDiedDown (int numChannels, int numSamples) const noexcept
{
    if (gain != 0.0f || ! fadeDone)
        return false;

    float peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
        peak = juce::jmax (peak, wet.getMagnitude (c, 0, numSamples));

    return peak < silence;
}

void EchoStop::finish() noexcept
{
    reverb.reset();
    fadeDone = false;
    readPosition = 0;
}
