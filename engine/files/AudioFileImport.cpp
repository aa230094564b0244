/*
 * Loads a whole audio file as a loop in the target's format, giving up with an empty result at the
 * first check that fails. The stated length is tested before decoding and the decoded count after
 * it; only then is the audio converted and its end smoothed.
 */
#include "engine/files/AudioFileImport.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/RateConversion.h"

#include <vector>

namespace
{
    juce::AudioBuffer<float> convertToTarget (const juce::AudioBuffer<float>& source, int count,
                                              const RateConversion& conversion, int numChannels, int length)
    {
        juce::AudioBuffer<float> loop (numChannels, length);
        std::vector<const float*> ins;

        // Decoding yields at most two channels, so higher target channels repeat the last one:
        // mono fills them all.
        for (int c = 0; c < numChannels; ++c)
            ins.push_back (source.getReadPointer (juce::jmin (c, source.getNumChannels() - 1)));

        conversion.convert (ins.data(), numChannels, count, loop.getArrayOfWritePointers(), length);
        return loop;
    }
}

std::optional<LoadedLoop> AudioFileImport::read (const juce::File& file, const LoopTarget& target)
{
    if (target.numChannels < 1)
        return {};

    auto reader = AudioFileReading::openReader (file);

    if (reader == nullptr)
        return {};

    const auto statedLength = reader->lengthInSamples;

    // openReader has already refused rates that are not positive, so this division is sound.
    if ((double) statedLength / reader->sampleRate > maxSeconds)
        return {};

    const RateConversion conversion (reader->sampleRate, target.sampleRate);

    // Refused before anything is decoded; the count actually read is checked again below.
    if (conversion.convertLength (statedLength, target.capacity) > target.capacity)
        return {};

    juce::AudioBuffer<float> fileAudio;
    // A read that fails part-way returns fewer frames than stated, so everything below uses count.
    const int count = readReaderIntoBuffer (*reader, fileAudio, statedLength);
    // Nothing more is read, so the reader is freed before the converted copy is allocated.
    reader.reset();

    if (count <= 0)
        return {};

    const auto length = conversion.convertLength (count, target.capacity);

    if (length < 1 || length > target.capacity)
        return {};

    LoadedLoop loaded;
    // The capacity check above has to come first, as it keeps the cast to int in range.
    loaded.length = (int) length;
    loaded.audio = convertToTarget (fileAudio, count, conversion, target.numChannels, loaded.length);
    // Runs after conversion because fadeLength counts samples of the finished loop; at most half
    // the loop is bent, and under 4 samples none.
    smoothLoopEnd (loaded.audio, loaded.length, target.fadeLength);
    return loaded;
}
