/*
 * Checks makePadSample, which turns a PadSource at its own rate into a two-channel sample at the
 * engine's rate, or into null when no frame would result. A table runs through rates, channel
 * counts and lengths on constant audio, and a second test demands an exact copy when the rates
 * match.
 */
#include "engine/pads/PadSample.h"

#include <gtest/gtest.h>

namespace
{
    // Left and right get different constants, so swapped or merged channels show up. setSize
    // leaves new samples undefined, hence the loop over all of them.
    PadSource makeSource (int numChannels, int length, double rate)
    {
        PadSource source;
        source.sampleRate = rate;
        source.audio.setSize (numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int k = 0; k < length; ++k)
                source.audio.setSample (c, k, c == 0 ? 0.5f : -0.25f);

        return source;
    }
}

TEST (PadSample, IsBuiltAtTheEngineRateOrNotAtAll)
{
    const struct
    {
        int channels, length;
        double sourceRate, engineRate;
        // 0 stands for a null result and not for an empty sample, so the loop checks it first and
        // skips the rest.
        int expectedLength;
    } cases[] = {
        { 2, 4410, 44100.0, 44100.0, 4410 },
        { 2, 4410, 44100.0, 44100.5, 4410 }, // within 0.5 Hz: copied, not resampled
        { 2, 4410, 44100.0, 48000.0, 4800 },
        { 1, 1000, 48000.0, 44100.0, 919 }, // 918.75 rounds up
        { 2, 1, 96000.0, 44100.0, 0 },      // rounds to no sample at all
        { 2, 4410, 44100.0, 0.0, 0 },
        { 2, 4410, 44100.0, -1.0, 0 },
        { 2, 0, 44100.0, 44100.0, 0 },
        { 0, 0, 44100.0, 44100.0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto sample = makePadSample (makeSource (c.channels, c.length, c.sourceRate), c.engineRate);
        SCOPED_TRACE (juce::String (c.sourceRate) + " -> " + juce::String (c.engineRate));

        if (c.expectedLength == 0)
        {
            EXPECT_EQ (sample, nullptr);
            continue;
        }

        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->length, c.expectedLength);
        EXPECT_EQ (sample->audio.getNumChannels(), 2);
        EXPECT_EQ (sample->audio.getNumSamples(), c.expectedLength);

        // A mono source plays on both sides; away from the ends, resampling keeps a constant.
        const float right = c.channels == 1 ? 0.5f : -0.25f;
        EXPECT_NEAR (sample->audio.getSample (0, c.expectedLength / 2), 0.5f, 1.0e-5f);
        EXPECT_NEAR (sample->audio.getSample (1, c.expectedLength / 2), right, 1.0e-5f);
    }
}

TEST (PadSample, CopiesExactlyWhenTheRatesMatch)
{
    auto source = makeSource (2, 100, 48000.0);
    // A marker in the last frame shows that the copy runs to the very end.
    source.audio.setSample (0, 99, 1.0f);

    const auto copy = makePadSample (source, 48000.0);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->audio.getSample (0, 99), 1.0f);
    EXPECT_EQ (copy->audio.getSample (1, 0), -0.25f);

    // Silence with a length is still a sound: it must give a sample, unlike a source without
    // frames.
    source.audio.clear();
    const auto silent = makePadSample (source, 48000.0);
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->audio.getMagnitude (0, 100), 0.0f);
}
