#pragma once

#include "engine/looper/HistorySnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** What a loop brought in from outside has to fit: the engine's rate, its longest loop, its seam
    length and the loop buffer's channel count. */
struct LoopTarget
{
    double sampleRate = 0.0; // 0 or less: the loop keeps the rate it comes with
    int capacity = 0;
    int fadeLength = 0;
    int numChannels = 2;
};

/** A loop read from a file, converted to the target's rate and smoothed at its end, ready to be
    handed to LoopEngine::installLoop. */
struct LoadedLoop
{
    juce::AudioBuffer<float> audio; // LoopTarget::numChannels × length
    int length = 0;
    std::vector<HistorySnapshot> undo, redo;
};
