#pragma once

#include "engine/pads/PadSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** One pad's playable sample at the engine rate: always two channels. Never written again once it
    has been handed to the audio thread. */
struct PadSample
{
    juce::AudioBuffer<float> audio;
    int length = 0;
};

/** Builds the playable form of a decoded file at the engine rate, resampling when the rates differ
    by more than LooperLimits::sampleRateTolerance; a mono source plays on both sides. Null when
    there is nothing to build. Throws std::bad_alloc when the buffer cannot be had. */
std::unique_ptr<PadSample> makePadSample (const PadSource& source, double sampleRate);
