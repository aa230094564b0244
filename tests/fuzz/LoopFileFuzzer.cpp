#include "engine/files/LoopFileFormat.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    // Two engines: one converting from any rate, one at the common rate of saved files.
    const LoopTarget targets[] = { { 8000.0, 480000, 80, 2 }, { 44100.0, 2646000, 441, 2 } };
    constexpr juce::int64 historyCap = (juce::int64) 64 << 20;

    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void checkEntry (const juce::AudioBuffer<float>& audio, int length, const LoopTarget& target)
    {
        check (length >= 1 && length <= target.capacity);
        check (audio.getNumChannels() == target.numChannels && audio.getNumSamples() == length);
    }
}

/** Any bytes go to the loop file reader. Whatever it makes of them must fit the engine: the loop
    within the capacity and the histories within the cap, so memory stays bounded. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto& target = targets[size % 2];
    const auto loaded = LoopFileFormat::read (juce::MemoryBlock (data, size), target, historyCap);

    if (loaded)
    {
        checkEntry (loaded->audio, loaded->length, target);
        juce::int64 historyBytes = 0;

        for (auto* history : { &loaded->undo, &loaded->redo })
        {
            for (auto& entry : *history)
            {
                checkEntry (entry.audio, entry.length, target);
                historyBytes += (juce::int64) entry.length * target.numChannels * 4;
            }
        }

        check (historyBytes <= historyCap);
    }

    return 0;
}
