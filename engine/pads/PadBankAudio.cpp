#include "engine/pads/PadBank.h"

// Everything here runs on the audio thread: fixed arrays only, no lock, no allocation.

namespace
{
    /** Asks memory for the samples a voice reads in the next block, while the other voices of
        this one are mixed. 32 voices spread over their samples read 64 streams, more than the
        processor's own prefetcher follows; without this every voice would wait on memory at the
        start of every block. */
    void prefetchNextBlock (const float* from, int count) noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        constexpr int floatsPerCacheLine = 64 / (int) sizeof (float);

        for (int i = 0; i < count; i += floatsPerCacheLine)
            __builtin_prefetch (from + i);
#else
        juce::ignoreUnused (from, count);
#endif
    }

    /** Adds `n` samples of a voice that neither fades nor ends, from `k` on: sample × (pad gain ×
        level), the same floats as the per-sample form (whose fade factor is 1 there), computed
        with the framework's vector operations. */
    void mixPlainRun (float* outLeft, float* outRight, const float* left, const float* right, int k, int n,
                      float padGain, const float* levelGains, float blockLevel) noexcept
    {
        constexpr int piece = 256;
        float gains[piece];

        for (int done = 0; done < n; done += piece)
        {
            const int count = juce::jmin (piece, n - done);
            const int at = k + done;

            // The level ramp is linear, so equal ends mean one level over the whole piece: the
            // usual case, which needs no buffer of gains.
            const bool oneLevel = levelGains == nullptr || levelGains[at] == levelGains[at + count - 1];

            if (oneLevel)
            {
                const float gain = padGain * (levelGains != nullptr ? levelGains[at] : blockLevel);

                if (outLeft != nullptr)
                    juce::FloatVectorOperations::addWithMultiply (outLeft + at, left + done, gain, count);

                if (outRight != nullptr)
                    juce::FloatVectorOperations::addWithMultiply (outRight + at, right + done, gain, count);

                continue;
            }

            juce::FloatVectorOperations::multiply (gains, levelGains + at, padGain, count);

            if (outLeft != nullptr)
                juce::FloatVectorOperations::addWithMultiply (outLeft + at, left + done, gains, count);

            if (outRight != nullptr)
                juce::FloatVectorOperations::addWithMultiply (outRight + at, right + done, gains, count);
        }
    }
}

void PadBank::queueHit (int pad, int offset) noexcept
{
    appendHit (pad, juce::jmax (0, offset));
}

void PadBank::appendHit (int pad, int offset) noexcept
{
    if (isPad (pad) && hitCount < maxHitsPerBlock)
        hits[(size_t) hitCount++] = { pad, offset };
}

bool PadBank::render (juce::AudioBuffer<float>& out, int numSamples) noexcept
{
    const int numChannels = juce::jmin (out.getNumChannels(), 2);
    const int n = juce::jmin (out.getNumSamples(), numSamples);

    if (n <= 0)
        return false;

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear (out.getWritePointer (channel), n);

    bool perSample = false;
    float blockLevel = 1.0f;
    advanceLevelRamp (n, perSample, blockLevel);

    takeOverPublishedSamples (n);
    collectTriggers();
    sortHits();

    for (int i = 0; i < hitCount; ++i)
        startVoice (hits[(size_t) i].pad, hits[(size_t) i].sampleOffset, n);

    hitCount = 0;

    std::array<float, numPads> gains;

    for (int pad = 0; pad < numPads; ++pad)
        gains[(size_t) pad] = padGains[(size_t) pad].load (std::memory_order_relaxed);

    std::array<bool, numPads> sounding {};
    bool mixedAny = false;

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        mixedAny = true;

        if (mixVoice (voice, out, numChannels, n, gains[(size_t) voice.pad], perSample, blockLevel))
            sounding[(size_t) voice.pad] = true;
    }

    // Every voice that held an older sample has stopped within this block, so the samples taken
    // over at its start can be acknowledged.
    for (int pad = 0; pad < numPads; ++pad)
    {
        slots[(size_t) pad].endBlock();
        padSounding[(size_t) pad].store (sounding[(size_t) pad], std::memory_order_relaxed);
    }

    return mixedAny;
}

void PadBank::advanceLevelRamp (int numSamples, bool& perSample, float& blockLevel) noexcept
{
    levelRamp.setTargetValue (padsLevel.load (std::memory_order_relaxed));
    blockLevel = levelRamp.getCurrentValue();

    // A ramp at rest is at its level for the whole block: every sample uses the block's level,
    // the same value a written-out block of gains would hold, without writing one.
    perSample = levelRamp.isSmoothing() && (int) levelGains.size() >= numSamples;

    if (perSample)
        for (int k = 0; k < numSamples; ++k)
            levelGains[(size_t) k] = levelRamp.getNextValue();
    else
        levelRamp.skip (numSamples);
}

void PadBank::takeOverPublishedSamples (int numSamples) noexcept
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto* published = slots[(size_t) pad].beginBlock();

        if (published == audioCurrent[(size_t) pad])
            continue;

        // The old sample may be freed once this block is acknowledged, so its voices fade out
        // and end within this block, overriding any fade they had.
        for (auto& voice : voices)
        {
            if (voice.active && voice.pad == pad)
            {
                voice.releaseStart = 0;
                voice.releaseRemaining = voice.releaseLength = juce::jmin (numSamples, handOverFade);
                voice.stopAtBlockEnd = true;
            }
        }

        audioCurrent[(size_t) pad] = published;
    }
}

void PadBank::collectTriggers() noexcept
{
    const auto scope = triggerFifo.read (triggerFifo.getNumReady());
    scope.forEach ([this] (int index) { appendHit (triggerPads[(size_t) index], 0); });
}

void PadBank::sortHits() noexcept
{
    // Stable, so that at equal offsets MIDI hits stay ahead of the clicks and keys queued after them.
    for (int i = 1; i < hitCount; ++i)
    {
        const auto hit = hits[(size_t) i];
        int j = i;

        for (; j > 0 && hits[(size_t) (j - 1)].sampleOffset > hit.sampleOffset; --j)
            hits[(size_t) j] = hits[(size_t) (j - 1)];

        hits[(size_t) j] = hit;
    }
}

void PadBank::startVoice (int pad, int offset, int numSamples) noexcept
{
    const auto* sample = audioCurrent[(size_t) pad];

    if (sample == nullptr || sample->length <= 0)
        return;

    const int start = juce::jlimit (0, numSamples - 1, offset);

    if (retriggerMode.load (std::memory_order_relaxed))
        for (auto& voice : voices)
            if (voice.pad == pad && voice.isUnreleased())
                voice.startRelease (juce::jmax (voice.startOffset, start), juce::jmax (1, retriggerFade));

    PadVoice* oldest = nullptr;
    int unreleased = 0;

    for (auto& voice : voices)
    {
        if (voice.pad == pad && voice.isUnreleased())
        {
            ++unreleased;

            if (oldest == nullptr || voice.sequence < oldest->sequence)
                oldest = &voice;
        }
    }

    if (unreleased >= maxUnreleasedVoicesPerPad)
        oldest->startRelease (start, voiceCapFade);

    auto& voice = chooseVoice();
    voice = {};
    voice.sample = sample;
    voice.pad = pad;
    voice.startOffset = start;
    voice.sequence = ++voiceSequence;
    voice.active = true;

    triggerCounts[(size_t) pad].fetch_add (1, std::memory_order_relaxed);
}

PadVoice& PadBank::chooseVoice() noexcept
{
    for (auto& voice : voices)
        if (! voice.active)
            return voice;

    // All busy: the oldest fading voice goes first, else the oldest of all; cut without a fade.
    PadVoice* stolen = &voices[0];

    for (auto& voice : voices)
    {
        const bool preferred = voice.isReleasing() && ! stolen->isReleasing();
        const bool sameKindButOlder = voice.isReleasing() == stolen->isReleasing() && voice.sequence < stolen->sequence;

        if (preferred || sameKindButOlder)
            stolen = &voice;
    }

    return *stolen;
}

bool PadBank::mixVoice (PadVoice& voice, juce::AudioBuffer<float>& out, int numChannels, int numSamples,
                        float padGain, bool perSample, float blockLevel) noexcept
{
    const auto& audio = voice.sample->audio;
    const float* left = audio.getReadPointer (0);
    const float* right = audio.getReadPointer (1);
    float* outLeft = numChannels > 0 ? out.getWritePointer (0) : nullptr;
    float* outRight = numChannels > 1 ? out.getWritePointer (1) : nullptr;
    const int length = voice.sample->length;

    for (int k = voice.startOffset; k < numSamples;)
    {
        if (voice.position >= length)
        {
            voice.active = false;
            break;
        }

        const bool releasing = voice.releaseStart >= 0 && k >= voice.releaseStart;

        if (! releasing)
        {
            // Up to the sample's end or the fade's start, every sample has the same form.
            int end = juce::jmin (numSamples, k + (length - voice.position));

            if (voice.releaseStart >= 0)
                end = juce::jmin (end, voice.releaseStart);

            mixPlainRun (outLeft, outRight, left + voice.position, right + voice.position, k, end - k,
                         padGain, perSample ? levelGains.data() : nullptr, blockLevel);
            voice.position += end - k;
            k = end;
            continue;
        }

        if (voice.releaseRemaining < 1)
        {
            voice.active = false;
            break;
        }

        const float release = (float) voice.releaseRemaining / (float) voice.releaseLength;
        --voice.releaseRemaining;

        const float gain = release * padGain * (perSample ? levelGains[(size_t) k] : blockLevel);
        if (outLeft != nullptr)
            outLeft[k] += gain * left[voice.position];

        if (outRight != nullptr)
            outRight[k] += gain * right[voice.position];

        ++voice.position;
        ++k;
    }

    voice.startOffset = 0;

    if (voice.releaseStart > 0)
        voice.releaseStart = 0;

    if (voice.stopAtBlockEnd)
        voice.active = false;

    if (voice.active)
    {
        const int ahead = juce::jmin (numSamples, length - voice.position);
        prefetchNextBlock (left + voice.position, ahead);
        prefetchNextBlock (right + voice.position, ahead);
    }

    return voice.active;
}
