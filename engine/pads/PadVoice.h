#pragma once

#include "engine/pads/PadSample.h"

#include <juce_core/juce_core.h>

/** One of the bank's voices: plays one pad's sample once, possibly fading out. Audio thread only. */
struct PadVoice
{
    const PadSample* sample = nullptr; // kept for the voice's life, even once the pad has a new one
    int pad = -1;
    int position = 0;      // next sample index to play
    int startOffset = 0;   // where in the current block the voice begins; 0 afterwards
    int releaseStart = -1; // -1: not releasing; else where in the current block the fade begins
    int releaseRemaining = 0;
    int releaseLength = 1;
    juce::int64 sequence = 0; // smaller is older
    bool active = false;
    bool stopAtBlockEnd = false; // ends with the current block, whatever its fade

    bool isReleasing() const noexcept { return releaseStart >= 0; }
    bool isUnreleased() const noexcept { return active && releaseStart < 0; }

    /** Starts a fade over `length` samples at `offset` in the current block; a voice that already
        fades keeps its fade. */
    void startRelease (int offset, int length) noexcept
    {
        if (isReleasing())
            return;

        releaseStart = offset;
        releaseLength = releaseRemaining = juce::jmax (1, length);
    }
};
