#include "engine/files/RateConversion.h"

#include "engine/looper/LooperLimits.h"

#include <cstring>

RateConversion::RateConversion (double source, double engineRate) noexcept
    : sourceRate (source),
      targetRate (engineRate > 0.0 ? engineRate : source),
      resampling (std::abs (source - targetRate) > LooperLimits::sampleRateTolerance)
{
}

juce::int64 RateConversion::convertLength (juce::int64 sourceLength, int limit) const noexcept
{
    const auto tooLong = (juce::int64) limit + 1;

    if (! resampling)
        return juce::jmin (sourceLength, tooLong);

    const double scaled = targetRate / sourceRate * (double) sourceLength;

    if (! (scaled < (double) tooLong))
        return tooLong;

    return juce::roundToInt (scaled);
}

namespace
{
    /** Four lanes of floats: every operation on them is the scalar one four times over, to the
        bit, so the framework's arithmetic can run four outputs at a time. */
    typedef float Lanes __attribute__ ((vector_size (16)));

    /** One Lagrange term as the framework's interpolator computes it: the sample times, for every
        other point j of the five, (j - 2 - offset) * (1 / (j - k)), multiplied in the same order
        in floats, so that the results agree to the bit. */
    template <int k, typename Value>
    forcedinline Value lagrangeTerm (Value sample, const Value (&distance)[5]) noexcept
    {
        if (k != 0) sample *= distance[0] * (1.0f / (float) (0 - k));
        if (k != 1) sample *= distance[1] * (1.0f / (float) (1 - k));
        if (k != 2) sample *= distance[2] * (1.0f / (float) (2 - k));
        if (k != 3) sample *= distance[3] * (1.0f / (float) (3 - k));
        if (k != 4) sample *= distance[4] * (1.0f / (float) (4 - k));
        return sample;
    }

    /** The value between five samples, oldest first, at `offset`, summed term by term from 0 as
        the framework does. */
    template <typename Value>
    forcedinline Value lagrangeValue (const Value (&samples)[5], Value offset) noexcept
    {
        const Value zero = offset - offset;
        const Value distance[5] = { (zero - 2.0f) - offset, (zero - 1.0f) - offset, (zero + 0.0f) - offset,
                                    (zero + 1.0f) - offset, (zero + 2.0f) - offset };
        Value result = zero * 0.0f;
        result += lagrangeTerm<0> (samples[0], distance);
        result += lagrangeTerm<1> (samples[1], distance);
        result += lagrangeTerm<2> (samples[2], distance);
        result += lagrangeTerm<3> (samples[3], distance);
        result += lagrangeTerm<4> (samples[4], distance);
        return result;
    }

    /** What a fresh juce::LagrangeInterpolator produces from each input at `speedRatio`, with
        silence past the input's end, without its ring of the last five samples: a batch of
        positions is stepped exactly as it steps them, once for all the channels, and each
        channel's values are then computed four at a time. */
    void lagrangeResample (double speedRatio, const float* const* ins, int numChannels, int inLength,
                           float* const* outs, int outLength) noexcept
    {
        constexpr int batch = 64;

        double position = 1.0;
        juce::int64 pushed = 0; // samples taken in so far; the five before this count are in use
        juce::int64 oldest[batch];
        alignas (16) float offsets[batch], values[batch];

        for (int first = 0; first < outLength; first += batch)
        {
            const int count = juce::jmin (batch, outLength - first);

            for (int i = 0; i < count; ++i)
            {
                if (speedRatio <= 1.0)
                {
                    // At most one step, taken without a branch: x - 0.0 is x.
                    const bool step = position >= 1.0;
                    pushed += step ? 1 : 0;
                    position -= step ? 1.0 : 0.0;
                }
                else
                {
                    while (position >= 1.0)
                    {
                        ++pushed;
                        position -= 1.0;
                    }
                }

                oldest[i] = pushed - 5;
                offsets[i] = (float) position;
                position += speedRatio;
            }

            // The last group of a short batch repeats its last position; its extra values are
            // never copied out.
            for (int i = count; i < (count + 3) / 4 * 4; ++i)
            {
                oldest[i] = oldest[count - 1];
                offsets[i] = offsets[count - 1];
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const float* in = ins[c];

                for (int i = 0; i < count; i += 4)
                {
                    const juce::int64* from = oldest + i;
                    Lanes lanes[5], offset;

                    // Positions only grow, so the first and last of the four bound them all.
                    if (from[0] >= 0 && from[3] + 5 <= inLength)
                    {
                        for (int k = 0; k < 5; ++k)
                            lanes[k] = Lanes { in[from[0] + k], in[from[1] + k], in[from[2] + k], in[from[3] + k] };
                    }
                    else
                    {
                        // The interpolator starts with five zeros behind it and reads zeros past
                        // the end.
                        for (int k = 0; k < 5; ++k)
                            for (int lane = 0; lane < 4; ++lane)
                                lanes[k][lane] = (from[lane] + k >= 0 && from[lane] + k < inLength) ? in[from[lane] + k] : 0.0f;
                    }

                    std::memcpy (&offset, &offsets[i], sizeof (Lanes));
                    const Lanes value = lagrangeValue (lanes, offset);
                    std::memcpy (&values[i], &value, sizeof (Lanes));
                }

                std::memcpy (outs[c] + first, values, (size_t) count * sizeof (float));
            }
        }
    }
}

void RateConversion::convert (const float* in, int inLength, float* out, int outLength) const noexcept
{
    convert (&in, 1, inLength, &out, outLength);
}

void RateConversion::convert (const float* const* ins, int numChannels, int inLength, float* const* outs, int outLength) const noexcept
{
    if (resampling)
    {
        lagrangeResample (sourceRate / targetRate, ins, numChannels, inLength, outs, outLength);
        return;
    }

    const int copied = juce::jmin (inLength, outLength);

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::copy (outs[c], ins[c], copied);
        juce::FloatVectorOperations::clear (outs[c] + copied, outLength - copied);
    }
}
