#pragma once

#include "PadHit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The eight one-hit pads. (Placeholder until the pad bank lands: it renders silence.) */
class PadBank
{
public:
    static constexpr int numPads = 8;

    void prepare (double, int) {}
    void queueHit (int, int) noexcept {}
    void render (juce::AudioBuffer<float>& out, int numSamples) noexcept
    {
        for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
            juce::FloatVectorOperations::clear (out.getWritePointer (c), numSamples);
    }
    void releaseRetired() {}
};
