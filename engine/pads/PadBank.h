#pragma once

#include "engine/realtime/HandoverSlot.h"
#include "engine/pads/PadHit.h"
#include "engine/pads/PadInfo.h"
#include "engine/pads/PadLoadJob.h"
#include "engine/pads/PadSample.h"
#include "engine/pads/PadSource.h"
#include "engine/pads/PadVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The eight one-hit pads: loading sound files into them on a thread pool, handing the playable
    samples to the audio thread, and playing them on 32 shared voices.

    Threads: loadPad, clearPad, getPadInfo, the gains, trigger and releaseRetired are called from
    the message thread (loads also from others, never the audio thread); the load jobs run on the
    bank's pool; queueHit and render run on the audio thread, which takes no lock and reaches the
    samples only through the slots; prepare runs while the audio thread does not render. */
class PadBank
{
public:
    static constexpr int numPads = 8;
    static constexpr int numVoices = 32;
    static constexpr int maxHitsPerBlock = 256;
    static constexpr int triggerQueueCapacity = 128;
    static constexpr int maxUnreleasedVoicesPerPad = 4;
    static constexpr int voiceCapFade = 64;
    static constexpr int handOverFade = 64;

    PadBank();
    ~PadBank();

    // ---- loading (any thread but the audio thread) --------------------------------------------
    void loadPad (int pad, const juce::String& path);
    void clearPad (int pad);

    /** Leaves the pad empty but keeps its path and shows `status` ("missing" or "can't read"):
        for a saved path that names nothing a pad can open, so that it is kept for the next save. */
    void markUnplayable (int pad, const juce::String& path, const juce::String& status);

    PadInfo getPadInfo (int pad) const;

    /** The name a pad shows for a path: its last component without the extension. Paths saved on
        another system may use backslashes, so either separator ends a folder. */
    static juce::String displayNameFromPath (const juce::String& path);

    // ---- settings (message thread) -------------------------------------------------------------
    void setPadGain (int pad, float gain);
    float getPadGain (int pad) const;

    /** Asks the audio thread to start the pad at the beginning of its next block; dropped when
        127 triggers are already waiting. */
    void trigger (int pad);

    // ---- audio thread ----------------------------------------------------------------------------
    void queueHit (int pad, int offset) noexcept;
    /** Replaces the first numSamples of out with the pads' mix; false when no voice sounded, so
        that out holds silence the caller need not add. */
    bool render (juce::AudioBuffer<float>& out, int numSamples) noexcept;

    // ---- set-up and housekeeping -----------------------------------------------------------------
    void prepare (double newSampleRate, int blockSize);
    void releaseRetired();

    // ---- read by the pad strip and the plug-in state ---------------------------------------------
    std::array<std::atomic<float>, numPads> padGains;
    std::atomic<float> padsLevel { 1.0f };
    std::atomic<bool> retriggerMode { false };
    std::array<std::atomic<int>, numPads> triggerCounts;
    std::array<std::atomic<bool>, numPads> padSounding;

    // ---- inspection while the audio thread does not render ---------------------------------------
    const PadVoice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    const PadSample* getPublishedSample (int pad) const noexcept;

    /** Seam for tests: told of every step of every load job, on the pool thread. It may block
        (to hold a job at a step) or throw std::bad_alloc at `decoding` or `committing`. Set it
        before the first load. */
    std::function<void (PadLoadStage, const PadLoadJob&)> loadObserver;

private:
    friend struct PadLoadJob;

    static bool isPad (int pad) noexcept { return pad >= 0 && pad < numPads; }

    // loading
    bool isCurrentLoad (int pad, int jobGeneration) const;
    void commitLoad (const PadLoadJob& job, PadLoadResult& result);
    void applyLoaded (int pad, std::unique_ptr<PadSource> source, const juce::String& status);
    void applyFailed (int pad, const juce::String& status);
    void notifyLoadStage (PadLoadStage stage, const PadLoadJob& job) const;
    void rebuildSamples (double newSampleRate);

    // audio
    void advanceLevelRamp (int numSamples, bool& perSample, float& blockLevel) noexcept;
    void takeOverPublishedSamples (int numSamples) noexcept;
    void collectTriggers() noexcept;
    void appendHit (int pad, int offset) noexcept;
    void sortHits() noexcept;
    void startVoice (int pad, int offset, int numSamples) noexcept;
    PadVoice& chooseVoice() noexcept;
    bool mixVoice (PadVoice& voice, juce::AudioBuffer<float>& out, int numChannels, int numSamples,
                   float padGain, bool perSample, float blockLevel) noexcept;

    juce::CriticalSection lock;
    std::array<std::unique_ptr<PadSource>, numPads> sources;
    std::array<PadInfo, numPads> infos;
    std::array<int, numPads> generation {};
    std::atomic<double> sampleRate { 0.0 };
    juce::ThreadPool pool; // one thread per CPU
    std::array<HandoverSlot<PadSample>, numPads> slots;

    juce::AbstractFifo triggerFifo { triggerQueueCapacity };
    std::array<int, triggerQueueCapacity> triggerPads {};
    std::array<const PadSample*, numPads> audioCurrent {};
    std::array<PadVoice, numVoices> voices {};
    juce::int64 voiceSequence = 0;
    std::array<PadHit, maxHitsPerBlock> hits {};
    int hitCount = 0;
    juce::LinearSmoothedValue<float> levelRamp;
    int retriggerFade = 96;
    std::vector<float> levelGains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadBank)
};
