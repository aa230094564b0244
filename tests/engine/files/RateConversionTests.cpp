/*
 * Converts two pseudo-random signals at several rate pairs and requires the same bytes that
 * juce::LagrangeInterpolator produces. Each channel goes through the single-channel overload and,
 * along with the other, through the array overload, so both are held to one reference. One
 * conversion object serves all four comparisons of a case, so any state carried from one call to
 * the next would show up as a mismatch.
 */
#include "engine/files/RateConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST (RateConversion, ResamplesBitForBitAsTheFrameworksLagrangeInterpolator)
{
    struct Case
    {
        double from, to;
        int inLength, outLength;
    };

    // Up and down, far and near, from a single sample, and well past the input's end.
    const Case cases[] = {
        { 44100.0, 48000.0, 44100, 48000 },
        { 48000.0, 44100.0, 48000, 44100 },
        { 8000.0, 192000.0, 100, 2400 },
        { 192000.0, 8000.0, 2400, 100 },
        { 22050.5, 96000.0, 777, 3383 },
        { 44100.0, 48000.0, 1, 9 },
        { 96000.0, 44100.0, 4, 2 },
        { 44100.0, 48000.0, 1000, 5000 },
        { 48000.0, 47000.0, 6, 6 },
    };

    for (const auto& c : cases)
    {
        // Two channels of different signals, converted one at a time and together.
        std::vector<float> in[2] = { std::vector<float> ((size_t) c.inLength), std::vector<float> ((size_t) c.inLength) };

        for (size_t i = 0; i < (size_t) c.inLength; ++i)
        {
            // The residue runs from 0 to 1012, which puts samples between -0.5 and just under 0.5;
            // i = 1 gives 828 / 1013 - 0.5, about 0.317.
            in[0][i] = (float) ((i * 7919) % 1013) / 1013.0f - 0.5f;
            in[1][i] = (float) ((i * 104729) % 997) / 997.0f - 0.5f;
        }

        const RateConversion conversion (c.from, c.to);
        // Filled with 99, far outside the signal's range, so an output sample that convert()
        // leaves unwritten fails the comparison.
        std::vector<float> together[2] = { std::vector<float> ((size_t) c.outLength, 99.0f), std::vector<float> ((size_t) c.outLength, 99.0f) };
        const float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { together[0].data(), together[1].data() };
        conversion.convert (ins, 2, c.inLength, outs, c.outLength);

        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> expected ((size_t) c.outLength), alone ((size_t) c.outLength, 99.0f);
            juce::LagrangeInterpolator interpolator;
            // The ratio is input samples per output sample, 0.91875 for 44100 to 48000. With a
            // wrap of 0, input past the end counts as silence: 5000 outputs need about 4594 inputs
            // where that case has 1000.
            interpolator.process (c.from / c.to, in[channel].data(), expected.data(), c.outLength, c.inLength, 0);
            conversion.convert (in[channel].data(), c.inLength, alone.data(), c.outLength);

            const auto bytes = expected.size() * sizeof (float);
            EXPECT_EQ (std::memcmp (expected.data(), alone.data(), bytes), 0) << c.from << " -> " << c.to << ", " << c.inLength << " -> " << c.outLength;
            EXPECT_EQ (std::memcmp (expected.data(), together[channel].data(), bytes), 0) << c.from << " -> " << c.to << " together, channel " << channel;
        }
    }
}
