#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One entry of the undo or redo history: a copy of a whole loop. Cheap to move. */
struct HistorySnapshot
{
    juce::AudioBuffer<float> audio;  // as many channels as the loop buffer, `length` samples
    int length = 0;                  // loop length in samples
};
