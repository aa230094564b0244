/*
 * Turns an audio file or a loop buffer into a two-channel SliceSource and cuts faded one-shots and
 * seam-treated loops from it. Both factories fill in the audio, its length and the wrap flag
 * before they hand the source out; the const methods then only read it. Rendering reads through
 * getSample, which settles indices outside the audio by wrapping or silence. renderLoop is
 * loopSampleAt run for each k, and seamModeFor, plainLoopRange and loopSampleAt share hasNoSeam,
 * so a change to that test moves all three together.
 */
#include "engine/slicer/SliceSource.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/RateConversion.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
    // Single precision throughout, so that the preview and a cut loop agree sample for sample.
    constexpr float pi = 3.1415927f;
    constexpr float halfPi = pi / 2.0f;
    constexpr double maxSeconds = 300.0;

    /** A loop that two seams would cover whole keeps its audio as it is. */
    bool hasNoSeam (juce::int64 length, int seamLength) noexcept
    {
        // Widened before doubling so that a long seam cannot overflow int. A length of 100 has no
        // seam at seamLength 50 (100 >= 100) but has one at 49.
        return 2 * (juce::int64) seamLength >= length;
    }

    std::shared_ptr<SliceSource> readSliceSource (const juce::File& file, double targetRate, juce::String& message)
    {
        const juce::String unreadable ("Can't read this file.");
        auto reader = AudioFileReading::openReader (file);

        if (reader == nullptr)
        {
            message = unreadable;
            return {};
        }

        const double fileRate = reader->sampleRate;
        const RateConversion conversion (fileRate, targetRate);
        auto maxSamples = reader->lengthInSamples;

        // At 44100 Hz the cap is 13,230,000 samples. The note is written before decoding, so a
        // later failure replaces it with its own message.
        if ((double) reader->lengthInSamples / fileRate > maxSeconds)
        {
            maxSamples = (juce::int64) (fileRate * maxSeconds);
            message = "Only the first 5 minutes were loaded.";
        }

        juce::AudioBuffer<float> read;
        const int count = readReaderIntoBuffer (*reader, read, maxSamples);

        if (count <= 0)
        {
            message = unreadable;
            return {};
        }

        const auto converted = conversion.convertLength (count, std::numeric_limits<int>::max() - 1);

        // A few samples at a high rate can shrink to nothing at a low one.
        if (converted < 1 || converted >= std::numeric_limits<int>::max())
        {
            message = unreadable;
            return {};
        }

        const int length = (int) converted;
        auto source = std::make_shared<SliceSource>();
        source->sampleRate = conversion.getTargetRate();
        source->name = AudioFileReading::fileNameFromPath (file.getFullPathName());
        source->path = file.getFullPathName();
        source->wraps = false;
        source->audio.setSize (2, length, false, true, false);
        source->numSamples = length;

        // A mono file feeds its one channel to both sides; channels past the second are dropped.
        const int lastReadChannel = read.getNumChannels() - 1;

        for (int channel = 0; channel < 2; ++channel)
            conversion.convert (read.getReadPointer (juce::jmin (channel, lastReadChannel)), count,
                                source->audio.getWritePointer (channel), length);

        return source;
    }
}

//==============================================================================
float SliceSource::getSample (int channel, int index) const noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    if (index >= 0 && index < numSamples)
        return audio.getSample (channel, index);

    if (! wraps)
        return 0.0f;

    // The remainder keeps the sign of a negative index, hence the second step: with 10 samples,
    // index -3 gives -3, then 7. The early return for an empty source also keeps this from
    // dividing by zero.
    return audio.getSample (channel, ((index % numSamples) + numSamples) % numSamples);
}

float SliceSource::sumAt (int index) const noexcept
{
    return getSample (0, index) + getSample (1, index);
}

int SliceSource::findZeroCrossing (int position, int maxDistance) const noexcept
{
    // Works in 64 bits because position plus distance may pass the int range. Position 0 is out
    // because the test needs the sample before it, and plain silence counts as a crossing.
    const auto crossesAt = [this] (juce::int64 p) {
        if (p <= 0 || p >= numSamples)
            return false;

        const float a = sumAt ((int) p - 1);
        const float b = sumAt ((int) p);
        return (a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f);
    };

    for (juce::int64 d = 0; d <= maxDistance; ++d)
    {
        // Past both ends of the audio no farther candidate can count.
        if (position + d >= numSamples && position - d <= 0)
            break;

        if (crossesAt (position + d))
            return (int) (position + d);

        if (crossesAt (position - d))
            return (int) (position - d);
    }

    return position;
}

void SliceSource::renderSlice (int start, int length, int fadeIn, int fadeOut, juce::AudioBuffer<float>& out) const
{
    out.setSize (2, length);

    // Halving keeps the fades from overlapping: length 5 with fades of 10 gives 2 each, so the
    // gains are 0, 0.5, 1, 0.5, 0. A fade of 0 never reaches its division.
    const int fi = fadeIn < 0 ? 0 : juce::jmin (fadeIn, length / 2);
    const int fo = fadeOut < 0 ? 0 : juce::jmin (fadeOut, length / 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* dest = out.getWritePointer (c);

        for (int k = 0; k < length; ++k)
        {
            float gain = 1.0f;

            if (k < fi)
                gain = (float) k / (float) fi;
            else if (k >= length - fo)
                gain = (float) (length - 1 - k) / (float) fo;

            dest[k] = getSample (c, start + k) * gain;
        }
    }
}

void SliceSource::renderLoop (int start, int length, int seamMode, int seamLength, juce::AudioBuffer<float>& out) const
{
    out.setSize (2, length);

    for (int c = 0; c < 2; ++c)
    {
        auto* dest = out.getWritePointer (c);

        for (int k = 0; k < length; ++k)
            dest[k] = loopSampleAt (c, start, length, seamMode, seamLength, k);
    }
}

SliceSource::SeamMode SliceSource::seamModeFor (int start, int end, int numSamples, int seamLength, bool wraps) noexcept
{
    if (hasNoSeam ((juce::int64) end - start, seamLength))
        return bendEnd;

    // With 1000 samples and a seam of 100, a selection 200..950 lacks room after its end (1050 >
    // 1000) and blends before the start; 50..950 has room on neither side and bends.
    if (wraps || (juce::int64) end + seamLength <= numSamples)
        return blendAfterEnd;

    return start < seamLength ? bendEnd : blendBeforeStart;
}

void SliceSource::plainLoopRange (int length, int seamMode, int seamLength, int& first, int& end) noexcept
{
    first = 0;
    end = juce::jmax (0, length);

    if (hasNoSeam (length, seamLength))
        return;

    // Must mirror the branches of loopSampleAt. Length 1000 with a seam of 100 leaves 100..999
    // plain when blending after the end, else 0..899.
    if (seamMode == blendAfterEnd)
        first = seamLength;
    else if (seamMode == blendBeforeStart || seamMode == bendEnd)
        end = length - seamLength;
}

float SliceSource::loopSampleAt (int channel, int start, int length, int seamMode, int seamLength, int k) const noexcept
{
    const int j = start + k;
    const float plain = getSample (channel, j);

    if (hasNoSeam (length, seamLength))
        return plain;

    if (seamMode == blendAfterEnd && k < seamLength)
    {
        // Squared gains sum to 1, which holds the power level through the blend. At k = 0 only the
        // sample just past the end is heard, so the jump back to the start carries on as the
        // source did.
        const float a = (float) k / (float) seamLength * halfPi;
        return getSample (channel, j + length) * std::cos (a) + plain * std::sin (a);
    }

    if (k < length - seamLength)
        return plain;

    // Runs from 1 to seamLength, so the last loop sample gets the full effect; when blending
    // before the start, that is the sample at start - 1.
    const int d = k - (length - seamLength) + 1;

    if (seamMode == blendBeforeStart)
    {
        const float a = (float) d / (float) seamLength * halfPi;
        return getSample (channel, j - length) * std::sin (a) + plain * std::cos (a);
    }

    if (seamMode == bendEnd)
    {
        // The weight rises smoothly to 1 at the last sample. The line through the last two samples
        // is carried one step on and shifted to meet the first: with 0.4, 0.5 and a first sample
        // of 0, the shift is -0.6, the loop ends at -0.1, and the same step of 0.1 lands on 0.
        const float w = 0.5f - 0.5f * std::cos ((float) d * pi / (float) seamLength);
        const float first = getSample (channel, start);
        const float last = getSample (channel, start + length - 1);
        const float secondLast = getSample (channel, start + length - 2);
        return plain + w * (first - (2.0f * last - secondLast));
    }

    return plain;
}

//==============================================================================
std::shared_ptr<SliceSource> makeCurrentLoopSource (const juce::AudioBuffer<float>& loop, int numSamples, double sampleRate)
{
    // The length may come from a counter that ran ahead of the buffer; never copy past its end.
    const int length = juce::jmin (numSamples, loop.getNumSamples());

    if (length <= 0 || loop.getNumChannels() < 1)
        return {};

    auto source = std::make_shared<SliceSource>();
    source->audio.setSize (2, length, false, true, false);

    for (int channel = 0; channel < 2; ++channel)
        source->audio.copyFrom (channel, 0, loop, juce::jmin (channel, loop.getNumChannels() - 1), 0, length);

    source->numSamples = length;
    source->sampleRate = sampleRate;
    source->name = "Current loop";
    source->wraps = true;
    return source;
}

std::shared_ptr<SliceSource> loadSliceSourceFromFile (const juce::File& file, double targetRate, juce::String& message)
{
    // A failed allocation anywhere in the read unwinds to here, frees the half-built source and
    // replaces a message already written.
    try
    {
        return readSliceSource (file, targetRate, message);
    }
    catch (const std::bad_alloc&)
    {
        message = "Not enough memory for this file.";
        return {};
    }
}
