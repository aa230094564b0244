#include "engine/slicer/SlicePreviewPlayer.h"

namespace
{
    constexpr std::uint64_t lengthMask = (std::uint64_t (1) << 30) - 1;
    constexpr std::uint64_t seamModeMask = 3;
}

std::uint64_t SlicePreviewPlayer::packRegion (int start, int length, int seamMode) noexcept
{
    const auto packedStart = (std::uint64_t) (std::uint32_t) juce::jmax (0, start);
    const auto packedLength = (std::uint64_t) juce::jmax (0, length) & lengthMask;
    const auto packedMode = (std::uint64_t) (std::uint32_t) seamMode & seamModeMask;
    return (packedStart << 32) | (packedLength << 2) | packedMode;
}

SlicePreviewPlayer::Region SlicePreviewPlayer::unpackRegion (std::uint64_t word) noexcept
{
    return { (int) (std::uint32_t) (word >> 32), (int) ((word >> 2) & lengthMask), (int) (word & seamModeMask) };
}

void SlicePreviewPlayer::setRegion (int start, int length, int seamMode) noexcept
{
    previewRegion.store (packRegion (start, length, seamMode));
}

void SlicePreviewPlayer::setSource (std::shared_ptr<SliceSource> source)
{
    previewPlaying.store (false);
    closeRequested.store (false);
    sourceSlot.publish (source != nullptr ? std::make_unique<SourceHolder> (std::move (source)) : nullptr);
}

void SlicePreviewPlayer::prepare (double sampleRate, int newSeamLength)
{
    seamLength = juce::jmax (1, newSeamLength);
    gainStep = 1.0f / (float) juce::jmax (1.0, sampleRate * 0.005);
    position = 0;
    gain = 0.0f;
    sourceSlot.resync();
}

void SlicePreviewPlayer::releaseRetired()
{
    // Publishing null only once the fade-out has finished keeps the stop click-free; the holder
    // itself goes on a later tick, after a block has acknowledged the null.
    if (closeRequested.load() && previewSilent.load())
    {
        closeRequested.store (false);
        sourceSlot.publish (nullptr);
    }

    sourceSlot.releaseRetired();
}

void SlicePreviewPlayer::render (juce::AudioBuffer<float>& out, int numSamples) noexcept
{
    const auto* holder = sourceSlot.beginBlock();
    const SliceSource* source = holder != nullptr ? holder->get() : nullptr;
    const bool active = previewPlaying.load (std::memory_order_relaxed) && source != nullptr;

    if (! active && gain <= 0.0f)
    {
        position = 0;
        previewSilent.store (true);
        sourceSlot.endBlock();
        return;
    }

    const auto region = unpackRegion (previewRegion.load());

    // A vanished source or an empty region cuts the sound at once: there is nothing to fade.
    if (source == nullptr || region.length == 0)
        gain = 0.0f;
    else
        addLoopedRegion (*source, region, active, out, juce::jmin (numSamples, out.getNumSamples()));

    if (! active && gain <= 0.0f)
        position = 0;

    previewSilent.store (gain <= 0.0f);
    sourceSlot.endBlock();
}

void SlicePreviewPlayer::addLoopedRegion (const SliceSource& source, const Region& region, bool active,
                                          juce::AudioBuffer<float>& out, int numSamples) noexcept
{
    const int numChannels = juce::jmin (2, out.getNumChannels());
    float* channels[2] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = out.getWritePointer (c);

    // The region may have shrunk under the play head since the last block.
    if (position >= region.length)
        position = 0;

    int plainFirst = 0, plainEnd = 0;
    SliceSource::plainLoopRange (region.length, region.seamMode, seamLength, plainFirst, plainEnd);
    const bool hasAllChannels = source.audio.getNumChannels() >= numChannels;

    for (int k = 0; k < numSamples;)
    {
        // At full level and away from the seam each sample is the source's own, times a gain
        // that stays exactly 1: whole runs of them are added at once.
        if (active && gain == 1.0f && hasAllChannels && position >= plainFirst && position < plainEnd)
        {
            const int first = region.start + position;
            const int run = juce::jmin (numSamples - k, plainEnd - position, source.numSamples - first);

            if (run > 0)
            {
                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::add (channels[c] + k, source.audio.getReadPointer (c, first), run);

                k += run;

                if ((position += run) >= region.length)
                    position = 0;

                continue;
            }
        }

        gain = active ? juce::jmin (1.0f, gain + gainStep) : juce::jmax (0.0f, gain - gainStep);

        for (int c = 0; c < numChannels; ++c)
            channels[c][k] += source.loopSampleAt (c, region.start, region.length, region.seamMode, seamLength, position) * gain;

        if (++position >= region.length)
            position = 0;

        ++k;
    }

    playheadPosition.store (region.start + position);
}
