/*
 * Checks the sizes a loop file claims against bounds and turns its interleaved samples into
 * buffers for the target. deinterleave fills a buffer with the file's own frames, which toTarget
 * then converts, filling the channels the file doesn't have. No state is kept between calls, so
 * the caller has to pass in what is left of the byte budget.
 */
#include "engine/files/LoopFileBlocks.h"

#include "engine/files/AudioFileReading.h"

#include <cstring>
#include <limits>

// Dividing first rounds down, and the 3 added makes up for it: 10 bytes give 2 * 3 + 3 = 9, above
// the exact 7.5.
juce::int64 LoopFileBlocks::textByteBudget (juce::int64 numBytes) noexcept
{
    // Every character of base-64 text carries six bits, so together the blocks' byte counts
    // can't honestly claim more than three quarters of the file.
    return numBytes / 4 * 3 + 3;
}

bool LoopFileBlocks::isAcceptedHeader (juce::int64 loopLength, double fileRate, juce::int64 numChannels) noexcept
{
    return loopLength >= 1 && AudioFileReading::isAcceptedSampleRate (fileRate) && numChannels >= 1 && numChannels <= maxFileChannels;
}

std::optional<int> LoopFileBlocks::lengthAtTarget (juce::int64 frames, const RateConversion& conversion, int capacity) noexcept
{
    if (frames < 1 || frames > std::numeric_limits<int>::max())
        return {};

    const auto outLength = conversion.convertLength (frames, capacity);

    if (outLength < 1 || outLength > capacity)
        return {};

    return (int) outLength;
}

bool LoopFileBlocks::isAcceptedCount (juce::int64 claimed, juce::int64 frames, int numChannels, juce::int64 budget) noexcept
{
    // Two channels of 100 frames need 800 bytes; a larger claim passes too, as long as the budget
    // covers it.
    return claimed >= frames * numChannels * (juce::int64) sizeof (float) && claimed <= budget;
}

int LoopFileBlocks::channelsRead (int numChannels) noexcept
{
    return juce::jmin (decodedFileChannels, numChannels);
}

void LoopFileBlocks::deinterleave (const juce::uint8* raw, int numChannels, int count, juce::AudioBuffer<float>& audio, int first)
{
    const int channels = juce::jmin (channelsRead (numChannels), audio.getNumChannels());
    // The stride spans all the file's channels, including those that are not decoded: with 3
    // channels a frame is 12 bytes, and channel 1 of frame 2 starts at byte 4 + 24 = 28.
    const size_t frameBytes = (size_t) numChannels * sizeof (float);

    for (int c = 0; c < channels; ++c)
    {
        float* samples = audio.getWritePointer (c, first);
        const auto* bytes = raw + (size_t) c * sizeof (float);

        for (int frame = 0; frame < count; ++frame)
        {
            const auto word = juce::ByteOrder::littleEndianInt (bytes + (size_t) frame * frameBytes);
            // Copies the bit pattern; a plain assignment would convert the integer's value to a
            // float.
            std::memcpy (samples + frame, &word, sizeof (float));
        }
    }
}

void LoopFileBlocks::fillChannelsBeyondFile (juce::AudioBuffer<float>& audio, int fileChannels, int length)
{
    for (int c = fileChannels; c < audio.getNumChannels(); ++c)
    {
        if (fileChannels == 1)
            audio.copyFrom (c, 0, audio, 0, 0, length);
        else
            audio.clear (c, 0, length);
    }
}

juce::AudioBuffer<float> LoopFileBlocks::toTarget (const juce::AudioBuffer<float>& fileAudio, const RateConversion& conversion,
                                                   int targetChannels, int outLength)
{
    // The new buffer's samples are not initialised, so convert and fillChannelsBeyondFile must
    // between them write every channel.
    juce::AudioBuffer<float> out (targetChannels, outLength);
    const int converted = juce::jmin (fileAudio.getNumChannels(), targetChannels);
    conversion.convert (fileAudio.getArrayOfReadPointers(), converted, fileAudio.getNumSamples(), out.getArrayOfWritePointers(), outLength);
    fillChannelsBeyondFile (out, converted, outLength);
    return out;
}

juce::int64 LoopFileBlocks::bytesAtTarget (int targetChannels, int length) noexcept
{
    // The cast comes first so that the whole product is worked out in 64 bits.
    return (juce::int64) targetChannels * length * (juce::int64) sizeof (float);
}

void LoopFileBlocks::smoothLoopEnds (LoadedLoop& loaded, int fadeLength)
{
    smoothLoopEnd (loaded.audio, loaded.length, fadeLength);

    for (auto* history : { &loaded.undo, &loaded.redo })
        for (auto& entry : *history)
            smoothLoopEnd (entry.audio, entry.length, fadeLength);
}
