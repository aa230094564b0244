#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

/** Echo Stop: a copy of the loop taken at the moment of the stop, fading out over a quarter of a
    second into a reverb whose tail rings on after it; only the reverb is heard.

    The message thread starts and resets it while the loop engine's state keeps the audio thread
    away from it, and hands it over with the state; the audio thread renders it chunk by chunk. The
    reverb itself is reset only on the audio thread, at the next chunk after a request. */
class EchoStop
{
public:
    EchoStop() = default;

    /** Sets the reverb up for the rate, sizes the chunk buffers and the copy of a loop of up to
        `capacity` samples. `beforeAllocatingCopy` runs just before a new copy is allocated, after
        the old one is let go, and may throw. No chunk may run meanwhile. */
    void prepare (double sampleRate, int blockSize, int capacity, const std::function<void()>& beforeAllocatingCopy);

    /** Lets the copy of the loop go, as an engine that could not be prepared does. */
    void release() noexcept;

    /** Keeps the ring-out's place within a loop of `length` samples that outlived a prepare. */
    void wrapReadPosition (int length) noexcept;

    /** Copies the first `length` samples of `loop` and rings them out from `playPosition`, at
        full gain, with a fresh reverb. Message thread, before the state hands Echo Stop over. */
    void start (const juce::AudioBuffer<float>& loop, int length, int playPosition);

    /** Forgets the ring-out in hand, for a new take or a loop put in place; the reverb is reset
        before it is next used. */
    void reset() noexcept;

    // ---- audio thread ------------------------------------------------------------------------
    /** The next `numSamples` samples of the fading copy of a loop of `length` samples, heard at
        `loopGains`, through the reverb; getWet then holds what they sound like. */
    void render (const float* loopGains, int numChannels, int numSamples, int length) noexcept;

    /** The reverb's output of the last chunk rendered. */
    const float* getWet (int channel) const noexcept { return wet.getReadPointer (channel); }

    /** True once the fade is over and the last chunk's reverb output has died down. */
    bool hasDiedDown (int numChannels, int numSamples) const noexcept;

    /** Ends the ring-out: the reverb is cleared and the next one starts from the loop's start. */
    void finish() noexcept;

private:
    friend struct LoopEngineTestProbe;

    juce::Reverb reverb;
    juce::AudioBuffer<float> wet;
    juce::AudioBuffer<float> source;
    float gain = 0.0f;
    float gainStep = 0.0f;
    bool fadeDone = false;
    int readPosition = 0;
    juce::AudioBuffer<float> dry;
    std::atomic<bool> reverbResetRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoStop)
};
