/*
 * Holds the state of eight pads: display data in infos, and gains, level and retrigger mode in
 * atomics. Methods that take a pad number check it first, so a bad one changes nothing or reads a
 * default. infos has no lock, so its readers and writers must not overlap on different threads.
 */
#pragma once

#include "PadHit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** What the pad strip shows of one pad. */
struct PadInfo
{
    /* loadPad and markMissing fill these fields by position, so changing their order means
       changing those braces too. */
    juce::String name, path, status;
    double lengthSeconds = 0.0;
    bool hasSample = false;
    bool loading = false;
};

/** The eight one-hit pads. (Placeholder until the pad bank lands: it renders silence.) */
class PadBank
{
public:
    static constexpr int numPads = 8;

    PadBank()
    {
        /* Before C++20 a default-constructed atomic holds no defined value, so each gain needs
           this store before getPadGain reads it. */
        for (auto& g : padGains)
            g.store (1.0f);
    }

    void prepare (double, int) {}
    void queueHit (int, int) noexcept {}
    void render (juce::AudioBuffer<float>& out, int numSamples) noexcept
    {
        for (int c = 0; c < juce::jmin (2, out.getNumChannels()); ++c)
            juce::FloatVectorOperations::clear (out.getWritePointer (c), numSamples);
    }
    void releaseRetired() {}

    void loadPad (int pad, const juce::String& path)    { if (isPad (pad)) infos[(size_t) pad] = { {}, path, {}, 0.0, false, true }; }
    void clearPad (int pad)                             { if (isPad (pad)) infos[(size_t) pad] = {}; }
    void markMissing (int pad, const juce::String& path) { if (isPad (pad)) infos[(size_t) pad] = { {}, path, "missing", 0.0, false, false }; }
    PadInfo getPadInfo (int pad) const                  { return isPad (pad) ? infos[(size_t) pad] : PadInfo {}; }
    /* Gains are clamped on entry: 2.5 is stored as 2.0 and -1 as 0. */
    void setPadGain (int pad, float gain)               { if (isPad (pad)) padGains[(size_t) pad].store (juce::jlimit (0.0f, 2.0f, gain)); }
    float getPadGain (int pad) const                    { return isPad (pad) ? padGains[(size_t) pad].load() : 1.0f; }

    std::array<std::atomic<float>, numPads> padGains;
    std::atomic<float> padsLevel { 1.0f };
    std::atomic<bool> retriggerMode { false };

private:
    /* Must run before the cast to size_t, which would turn -1 into a huge index. */
    static bool isPad (int pad) { return pad >= 0 && pad < numPads; }
    std::array<PadInfo, numPads> infos;
};
