/*
 * Stamps each block with a time and a count for waitForAudioBlock.
 */
#include "LoopEngine.h"

void LoopEngine::process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*)
{
    // When this is over 500 ms old, waitForAudioBlock returns at once instead of waiting.
    lastBlockTime.store (juce::Time::getMillisecondCounter());
    blockCounter.fetch_add (1);
}

void LoopEngine::processChunk (float* const*, int, const float* const*, int) {}
float LoopEngine::readLoopSample (int, int, int) const noexcept { return 0.0f; }
void LoopEngine::blendTailIntoStart (int) noexcept {}
void LoopEngine::updateLevelRamps (int) noexcept {}
