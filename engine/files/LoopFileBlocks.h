#pragma once

#include "engine/files/RateConversion.h"
#include "engine/looper/LoadedLoop.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The rules by which a loop file's header and its blocks of audio are accepted and turned into
    a loop for the engine. Both readers of the format (the document reader and the one-pass
    reader) follow them from here, so that they can never come to different verdicts or
    samples. */
namespace LoopFileBlocks
{
    /** A file may claim at most this many channels; only the first two are read. */
    constexpr int maxFileChannels = 8;
    constexpr int decodedFileChannels = 2;

    /** The most bytes that all the blocks of a file of `numBytes` bytes may claim together. */
    juce::int64 textByteBudget (juce::int64 numBytes) noexcept;

    /** Whether the root's loop length, rate and channel count are ones a loop can be read from. */
    bool isAcceptedHeader (juce::int64 loopLength, double fileRate, juce::int64 numChannels) noexcept;

    /** A block of `frames` frames' length at the target's rate; nothing when it has no frames,
        more than an int counts, or does not fit `capacity` once converted. */
    std::optional<int> lengthAtTarget (juce::int64 frames, const RateConversion& conversion, int capacity) noexcept;

    /** Whether a block's claimed byte count covers its frames of `numChannels` channels and stays
        within what is left of the budget. */
    bool isAcceptedCount (juce::int64 claimed, juce::int64 frames, int numChannels, juce::int64 budget) noexcept;

    /** How many of a file's channels are decoded. */
    int channelsRead (int numChannels) noexcept;

    /** Moves `count` frames of little-endian float words, `numChannels` to a frame, from `raw`
        into the first channels of `audio` from frame `first` on. */
    void deinterleave (const juce::uint8* raw, int numChannels, int count, juce::AudioBuffer<float>& audio, int first);

    /** The channels of `audio` beyond the file's first `fileChannels`: a one-channel file fills
        every channel, a wider one leaves them silent. */
    void fillChannelsBeyondFile (juce::AudioBuffer<float>& audio, int fileChannels, int length);

    /** The decoded channels converted to the target's rate and channel count. */
    juce::AudioBuffer<float> toTarget (const juce::AudioBuffer<float>& fileAudio, const RateConversion& conversion,
                                       int targetChannels, int outLength);

    /** The bytes a history entry of `length` samples takes at the target, for the history cap. */
    juce::int64 bytesAtTarget (int targetChannels, int length) noexcept;

    /** Smooths the ends of the loop and of every history entry, as a loaded loop is handed over. */
    void smoothLoopEnds (LoadedLoop& loaded, int fadeLength);
}
