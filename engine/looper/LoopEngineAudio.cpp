#include "engine/looper/LoopEngine.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float halfPi = 3.1415927f / 2.0f;

    /** The live signal: the input at the input level plus the pads fed into the loop, if any. */
    inline float liveSample (const float* input, const float* pad, const float* inputGains, int k) noexcept
    {
        return input[k] * inputGains[k] + (pad != nullptr ? pad[k] : 0.0f);
    }

    // The runs below compute exactly what the per-sample code computes, operation for operation
    // (a sum in the other order is the same float), with the framework's vector operations.

    /** out × gains, in place. A ramp at rest gives one level for the whole run (`steady`), read
        once instead of from every entry; a level of exactly 1 leaves every sample as it is. */
    void scaleRun (float* out, const float* gains, const std::optional<float>& steady, int n) noexcept
    {
        if (! steady.has_value())
            juce::FloatVectorOperations::multiply (out, gains, n);
        else if (*steady != 1.0f)
            juce::FloatVectorOperations::multiply (out, *steady, n);
    }

    /** out = out × inputGains + pad: the live signal, in place. */
    void liveRun (float* out, const float* pad, const float* inputGains, const std::optional<float>& steadyInput,
                  int n) noexcept
    {
        scaleRun (out, inputGains, steadyInput, n);

        if (pad != nullptr)
            juce::FloatVectorOperations::add (out, pad, n);
    }

    /** Playback where the loop reads plainly: the loop at the loop level over the live signal. */
    void playPlainRun (float* out, const float* loop, const float* pad, const float* loopGains,
                       const std::optional<float>& steadyLoop, const float* inputGains,
                       const std::optional<float>& steadyInput, int n) noexcept
    {
        liveRun (out, pad, inputGains, steadyInput, n);

        if (steadyLoop.has_value())
            juce::FloatVectorOperations::addWithMultiply (out, loop, *steadyLoop, n);
        else
            juce::FloatVectorOperations::addWithMultiply (out, loop, loopGains, n);
    }

    /** Overdub outside the seam zones: the live signal goes into the loop, which is heard. */
    void overdubPlainRun (float* out, float* loop, const float* pad, const float* loopGains,
                          const std::optional<float>& steadyLoop, const float* inputGains,
                          const std::optional<float>& steadyInput, int n) noexcept
    {
        liveRun (out, pad, inputGains, steadyInput, n);
        juce::FloatVectorOperations::add (loop, out, n);

        if (steadyLoop.has_value())
            juce::FloatVectorOperations::multiply (out, loop, *steadyLoop, n);
        else
            juce::FloatVectorOperations::multiply (out, loop, loopGains, n);
    }

    /** The ramp's next `n` values into `gains`. A ramp at rest fills all of them once with its
        level and leaves them while it stays there; `held` keeps that level. */
    void fillRamp (juce::LinearSmoothedValue<float>& ramp, std::vector<float>& gains, std::optional<float>& held,
                   int n) noexcept
    {
        if (! ramp.isSmoothing())
        {
            const float level = ramp.getTargetValue();

            // Bit for bit: a level of -0 is not the level 0.
            if (! held.has_value() || std::memcmp (&level, &*held, sizeof (level)) != 0)
            {
                juce::FloatVectorOperations::fill (gains.data(), level, (int) gains.size());
                held = level;
            }

            return;
        }

        held.reset();

        for (int k = 0; k < n; ++k)
            gains[(size_t) k] = ramp.getNextValue();
    }
}

void LoopEngine::process (juce::AudioBuffer<float>& io, const juce::AudioBuffer<float>* padMix)
{
    const int numChannels = juce::jmin (io.getNumChannels(), loopBuffer.getNumChannels(), 2);
    const int numSamples = io.getNumSamples();

    if (numSamples > 0 && numChannels > 0 && blockSize > 0)
    {
        const int padChannels = padMix != nullptr ? juce::jmin (padMix->getNumChannels(), numChannels) : 0;
        const bool usePads = padChannels >= 1 && padMix->getNumSamples() >= numSamples;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int chunk = juce::jmin (blockSize, numSamples - start);
            float* channels[2] = {};
            const float* pads[2] = {};

            for (int c = 0; c < numChannels; ++c)
            {
                channels[c] = io.getWritePointer (c, start);

                if (usePads)
                    pads[c] = padMix->getReadPointer (juce::jmin (c, padChannels - 1), start);
            }

            processChunk (channels, numChannels, usePads ? pads : nullptr, chunk);
        }
    }

    lastBlockTime.store (clock.milliseconds());
    blockCounter.fetch_add (1);
}

void LoopEngine::processChunk (float* const* channels, int numChannels, const float* const* pad, int numSamples)
{
    // The state is read before the reset request is consumed. The message thread raises the
    // request before it changes the state (a new take, a clear), so a chunk that sees the new
    // state has always seen its reset too; the other order could record a fresh take at the old
    // loop's positions, even close it there, before the reset arrives one chunk later.
    const int current = state.load();

    if (betweenStateAndResetRead)
        betweenStateAndResetRead();

    consumeResetRequest();

    updateLevelRamps (numSamples);

    const int length = loopLength.load();

    if ((current == playing || current == overdubbing || current == echoStopping) && length <= 0)
    {
        int expected = current;
        state.compare_exchange_strong (expected, idle);
        outputLiveSignal (channels, numChannels, pad, 0, numSamples);
        return;
    }

    switch (current)
    {
        case recording: processRecording (channels, numChannels, pad, numSamples); break;
        case playing: processPlaying (channels, numChannels, pad, numSamples, length); break;
        case overdubbing: processOverdubbing (channels, numChannels, pad, numSamples, length); break;
        case echoStopping: processEchoStop (channels, numChannels, pad, numSamples, length); break;
        case idle:
        default: outputLiveSignal (channels, numChannels, pad, 0, numSamples); break;
    }
}

void LoopEngine::consumeResetRequest() noexcept
{
    if (resetRequested.exchange (false))
        resetTakeFields (0, false);
}

void LoopEngine::outputLiveSignal (float* const* channels, int numChannels, const float* const* pad,
                                   int from, int to) const noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        if (to > from)
            liveRun (channels[c] + from, pad != nullptr ? pad[c] + from : nullptr, inputGains.data() + from,
                     inputGainsHeld, to - from);
    }
}

void LoopEngine::recordLiveSignal (float* const* channels, int numChannels, const float* const* pad,
                                   int from, int to, int loopStart) noexcept
{
    outputLiveSignal (channels, numChannels, pad, from, to);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (loopChannel (c) + loopStart, channels[c] + from, to - from);
}

void LoopEngine::processRecording (float* const* channels, int numChannels, const float* const* pad, int numSamples)
{
    const int limit = juce::jmax (1, juce::jmin (capacity, maxLoopLength.load()));
    int r = recordPosition.load();

    if (pendingLoopLength == 0)
    {
        if (finishRequested.load() && r >= minLoopLength)
            pendingLoopLength = r;
        else if (r + numSamples > limit)
            pendingLoopLength = limit;

        if (pendingLoopLength != 0)
            loopLength.store (pendingLoopLength);
    }

    if (pendingLoopLength == 0)
    {
        recordLiveSignal (channels, numChannels, pad, 0, numSamples, r);
        recordPosition.store (r + numSamples);
        loopLength.store (r + numSamples);
        return;
    }

    const int end = pendingLoopLength;
    const int tailEnd = end + fadeLength;
    int used = 0;

    if (r < end)
    {
        const int take = juce::jmin (end - r, numSamples);
        recordLiveSignal (channels, numChannels, pad, 0, take, r);
        r += take;
        used = take;
    }

    if (r >= end && r < tailEnd)
    {
        const int tail = juce::jmin (tailEnd - r, numSamples - used);
        recordLiveSignal (channels, numChannels, pad, used, used + tail, r);
        r += tail;
        used += tail;
    }

    if (r < tailEnd)
    {
        outputLiveSignal (channels, numChannels, pad, used, numSamples);
        recordPosition.store (r);
        return;
    }

    loopLength.store (end);

    if (end > 2 * fadeLength)
        blendTailIntoStart (end);

    pendingLoopLength = 0;
    finishRequested.store (false);
    changeCount.fetch_add (1);

    int expected = recording;

    if (state.compare_exchange_strong (expected, playing))
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float* padChannel = pad != nullptr ? pad[c] : nullptr;

            for (int k = used; k < numSamples; ++k)
                channels[c][k] = readLoopSample (c, k - used, end) * loopGains[(size_t) k]
                               + liveSample (channels[c], padChannel, inputGains.data(), k);
        }

        playPosition.store ((numSamples - used) % end);
    }
    else
    {
        outputLiveSignal (channels, numChannels, pad, used, numSamples);
        playPosition.store (0);
    }

    recordPosition.store (r);
}

void LoopEngine::processPlaying (float* const* channels, int numChannels, const float* const* pad,
                                 int numSamples, int length) noexcept
{
    const int offset = juce::jmax (0, playPosition.load() % length);

    // Only the last fadeLength samples of an unblended loop are read through the crossfade.
    const int plainEnd = (! startBlended && 2 * fadeLength < length) ? length - fadeLength : length;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* padChannel = pad != nullptr ? pad[c] : nullptr;
        const float* loop = loopBuffer.getReadPointer (c);
        float* out = channels[c];

        for (int k = 0; k < numSamples;)
        {
            const int i = (offset + k) % length;

            if (i < plainEnd)
            {
                const int run = juce::jmin (numSamples - k, plainEnd - i);

                playPlainRun (out + k, loop + i, padChannel != nullptr ? padChannel + k : nullptr,
                              loopGains.data() + k, loopGainsHeld, inputGains.data() + k, inputGainsHeld, run);

                k += run;
                continue;
            }

            const int end = k + juce::jmin (numSamples - k, length - i);

            for (; k < end; ++k)
                out[k] = readLoopSample (c, offset + k, length) * loopGains[(size_t) k]
                       + liveSample (out, padChannel, inputGains.data(), k);
        }
    }

    playPosition.store ((offset + numSamples) % length);
}

void LoopEngine::processOverdubbing (float* const* channels, int numChannels, const float* const* pad,
                                     int numSamples, int length) noexcept
{
    const int offset = juce::jmax (0, playPosition.load() % length);
    const bool hasSeamZone = fadeLength < length;

    // The seam zones hold the crossfade of the loop's ends; writing there would break it, so
    // input that falls into them is heard but not recorded. They are [0, startZoneEnd) and
    // [endZoneStart, length).
    const int startZoneEnd = hasSeamZone && startBlended ? fadeLength : 0;
    const int endZoneStart = hasSeamZone ? length - fadeLength : length;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* padChannel = pad != nullptr ? pad[c] : nullptr;
        float* loop = loopChannel (c);
        float* out = channels[c];

        for (int k = 0; k < numSamples;)
        {
            const int index = (offset + k) % length;

            if (index >= startZoneEnd && index < endZoneStart)
            {
                const int run = juce::jmin (numSamples - k, endZoneStart - index);

                overdubPlainRun (out + k, loop + index, padChannel != nullptr ? padChannel + k : nullptr,
                                 loopGains.data() + k, loopGainsHeld, inputGains.data() + k, inputGainsHeld, run);

                k += run;
                continue;
            }

            const int zoneEnd = index < startZoneEnd ? startZoneEnd : length;
            const int end = k + juce::jmin (numSamples - k, zoneEnd - index);

            for (; k < end; ++k)
            {
                const float live = liveSample (out, padChannel, inputGains.data(), k);
                out[k] = (readLoopSample (c, offset + k, length) + live) * loopGains[(size_t) k];
            }
        }
    }

    playPosition.store ((offset + numSamples) % length);
}

void LoopEngine::processEchoStop (float* const* channels, int numChannels, const float* const* pad,
                                  int numSamples, int length) noexcept
{
    if (! echoStopActive.load())
    {
        int expected = echoStopping;
        state.compare_exchange_strong (expected, idle);
        playPosition.store (0);
        outputLiveSignal (channels, numChannels, pad, 0, numSamples);
        return;
    }

    echoStop.render (loopGains.data(), numChannels, numSamples, length);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* padChannel = pad != nullptr ? pad[c] : nullptr;
        const float* wet = echoStop.getWet (c);

        for (int k = 0; k < numSamples; ++k)
            channels[c][k] = liveSample (channels[c], padChannel, inputGains.data(), k) + wet[k];
    }

    if (echoStop.hasDiedDown (numChannels, numSamples))
    {
        int expected = echoStopping;
        state.compare_exchange_strong (expected, idle);
        echoStop.finish();
    }
}

float LoopEngine::readLoopSample (int channel, int position, int length) const noexcept
{
    const float* loop = loopBuffer.getReadPointer (channel);
    const int i = position % length;

    if (! startBlended && 2 * fadeLength < length && i >= length - fadeLength)
    {
        const int j = i + fadeLength - length;
        const float angle = (float) j / (float) fadeLength * halfPi;
        return std::sin (angle) * loop[j] + std::cos (angle) * loop[i];
    }

    return loop[i];
}

void LoopEngine::blendTailIntoStart (int length) noexcept
{
    if (2 * fadeLength >= length)
        return;

    for (int c = 0; c < loopBuffer.getNumChannels(); ++c)
    {
        float* loop = loopChannel (c);

        for (int k = 0; k < fadeLength; ++k)
        {
            const float angle = (float) k / (float) fadeLength * halfPi;
            loop[k] = std::cos (angle) * loop[length + k] + std::sin (angle) * loop[k];
        }
    }

    startBlended = true;
}

void LoopEngine::updateLevelRamps (int numSamples) noexcept
{
    loopLevelRamp.setTargetValue (loopLevel.load());
    inputLevelRamp.setTargetValue (inputLevel.load());

    fillRamp (inputLevelRamp, inputGains, inputGainsHeld, numSamples);
    fillRamp (loopLevelRamp, loopGains, loopGainsHeld, numSamples);
}

float* LoopEngine::loopChannel (int channel) const noexcept
{
    // The buffer stays marked as holding data from prepare on; writing through the read pointer
    // leaves its clear flag alone, which the message thread consults while the audio thread runs.
    return const_cast<float*> (loopBuffer.getReadPointer (channel));
}
