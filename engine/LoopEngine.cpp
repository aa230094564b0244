/*
 * Sets the rate and the limits the engine works within.
 */
#include "LoopEngine.h"

LoopEngine::LoopEngine() = default;
LoopEngine::~LoopEngine() = default;

void LoopEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    blockSize = juce::jmax (1, newBlockSize);
    // Sixty seconds of samples: 2646000 at 44100 Hz.
    capacity = (int) (sampleRate * 60.0);
    prepared = true;
}
