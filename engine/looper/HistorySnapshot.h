#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <type_traits>

/** One entry of the undo or redo history: a copy of a whole loop. Cheap to move. */
struct HistorySnapshot
{
    juce::AudioBuffer<float> audio; // as many channels as the loop buffer, `length` samples
    int length = 0;                 // loop length in samples
};

// The history walks move whole loops between the histories and vectors grow by moving their
// entries, so moving must neither copy audio nor be able to fail.
static_assert (std::is_nothrow_move_constructible_v<HistorySnapshot> && std::is_nothrow_move_assignable_v<HistorySnapshot>,
               "HistorySnapshot must move without copying its audio");
