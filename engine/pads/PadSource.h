#pragma once

#include "engine/looper/LooperLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** One pad's decoded file at the file's own rate: its first one or two channels. Kept so that a
    change of the engine rate can rebuild the playable sample from it. */
struct PadSource
{
    juce::AudioBuffer<float> audio;
    double sampleRate = LooperLimits::fallbackSampleRate;
};
