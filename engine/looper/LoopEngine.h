#pragma once

#include "engine/looper/EchoStop.h"
#include "engine/looper/HistorySnapshot.h"
#include "engine/looper/LoadedLoop.h"
#include "engine/looper/LoopHistory.h"
#include "engine/looper/LooperLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

/** The looper core: one stereo loop of at most 60 seconds plus a recorded tail, the five-state
    machine that records, plays, overdubs and rings a loop out through Echo Stop, and the undo and
    redo history.

    The audio thread calls prepare (while no block runs) and process; every other operation runs
    on the message thread and coordinates with the audio thread only through the engine's atomics. */
class LoopEngine
{
public:
    enum State
    {
        idle = 0,
        recording = 1,
        playing = 2,
        overdubbing = 3,
        echoStopping = 4
    };

    /** Where the engine takes its time from: the millisecond clock that stamps every block, the
        high-resolution clock that times a wait, and the sleep between two looks. Tests and the
        benchmark replace them so that the waiting rules are decided without sleeping. */
    struct Clock
    {
        std::function<uint32_t()> milliseconds = [] { return juce::Time::getMillisecondCounter(); };
        std::function<double()> millisecondsHiRes = [] { return juce::Time::getMillisecondCounterHiRes(); };
        std::function<void (int)> sleep = [] (int ms) { juce::Thread::sleep (ms); };
    };

    /** What the window, the processor and the tests read of the engine: every value loaded once,
        so that one paint or one decision works from a single consistent look. */
    struct Status
    {
        int state = idle;
        bool resetRequested = false;
        int loopLength = 0;
        int recordPosition = 0;
        int playPosition = 0;
        double sampleRate = LooperLimits::fallbackSampleRate;
        int capacity = 0;
        int maxLoopLength = 0; // the longest take, within the capacity
        int minLoopLength = 0; // the shortest take
        int fadeLength = 256;
        int blockSize = 0; // the longest chunk process works in
        bool prepared = false;
        int changeCount = 0;
        size_t undoSize = 0;
        size_t redoSize = 0;
    };

    LoopEngine();
    ~LoopEngine();

    /** Any thread; the history sizes only on the message thread. */
    Status status() const noexcept;

    /** The loop (capacity plus one fade length of samples, of which the first loopLength are the
        loop) and the histories, for reading on the message thread. The audio thread writes the
        loop while it records or overdubs. */
    const juce::AudioBuffer<float>& getLoopBuffer() const noexcept { return loopBuffer; }
    const std::vector<HistorySnapshot>& getUndoHistory() const noexcept { return history.getUndo(); }
    const std::vector<HistorySnapshot>& getRedoHistory() const noexcept { return history.getRedo(); }

    float getLoopLevel() const noexcept { return loopLevel.load(); }
    float getInputLevel() const noexcept { return inputLevel.load(); }
    void setEchoStopActive (bool shouldBeActive) noexcept { echoStopActive.store (shouldBeActive); }
    bool isEchoStopActive() const noexcept { return echoStopActive.load(); }

    /** The seam length of the loop, and of every cut the slicer makes for it: set by prepare, on
        the thread that prepares. */
    int getFadeLength() const noexcept { return fadeLength; }

    /** Before the audio thread starts, or while it does not run. */
    void setClock (Clock newClock) { clock = std::move (newClock); }

    // ---- audio path --------------------------------------------------------------------------
    void prepare (double newSampleRate, int newBlockSize);
    void process (juce::AudioBuffer<float>& io, const juce::AudioBuffer<float>* padMix);

    void setInputLevel (float newLevel) noexcept { inputLevel.store (newLevel); }
    void setLoopLevel (float newLevel) noexcept { loopLevel.store (newLevel); }

    // ---- operations (message thread) ---------------------------------------------------------
    void startRecording();
    void play();
    void startOverdub();
    void switchOverdubToPlay();
    bool endOverdub();
    void stop();
    void clear();
    bool undo();
    bool redo();
    int backFive();
    int redoAll();
    void installLoop (const juce::AudioBuffer<float>& source, int length, bool isStartBlended,
                      std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo);
    /** A loop read from a file, with its histories. */
    void installLoop (LoadedLoop&& loop, bool isStartBlended);
    bool setLoop (const juce::AudioBuffer<float>& source, int length);
    void stopAndWait();
    void waitForAudioBlock (double timeoutMs);

    /** Audio counts as running while its last block ended at most this long ago; after that
        nothing waits for it and nothing is queued for it. */
    static constexpr uint32_t audioStalledAfterMs = 500;

    /** Whether an audio block has ended within audioStalledAfterMs. Any thread. */
    bool isAudioRunning() const noexcept;
    void setMaxLoopSeconds (double seconds);

private:
    friend struct LoopEngineTestProbe;

    /** Who resets a new take's own fields (its length, positions, seam and Echo Stop): the audio
        thread at its next chunk, while it may be running the take, or the caller at once, when
        the audio thread is known to be out of the way. */
    enum class TakeReset
    {
        byAudioThread,
        now
    };

    void prepareBuffers (double newSampleRate, int newBlockSize);
    void abandonPreparation() noexcept;
    void allocationCheckpoint();
    void resetTake (State nextState, TakeReset how, int length = 0, bool isStartBlended = false) noexcept;
    void resetTakeFields (int length, bool isStartBlended) noexcept;

    void processChunk (float* const* channels, int numChannels, const float* const* pad, int numSamples);
    void consumeResetRequest() noexcept;
    void outputLiveSignal (float* const* channels, int numChannels, const float* const* pad, int from, int to) const noexcept;
    void recordLiveSignal (float* const* channels, int numChannels, const float* const* pad, int from, int to, int loopStart) noexcept;
    void processRecording (float* const* channels, int numChannels, const float* const* pad, int numSamples);
    void processPlaying (float* const* channels, int numChannels, const float* const* pad, int numSamples, int length) noexcept;
    void processOverdubbing (float* const* channels, int numChannels, const float* const* pad, int numSamples, int length) noexcept;
    void processEchoStop (float* const* channels, int numChannels, const float* const* pad, int numSamples, int length) noexcept;
    float readLoopSample (int channel, int position, int length) const noexcept;
    void blendTailIntoStart (int length) noexcept;
    void updateLevelRamps (int numSamples) noexcept;
    float* loopChannel (int channel) const noexcept;

    bool pushSnapshot (LoopHistory::List list, int length, bool mayDropOldest);
    void restoreSnapshot (const HistorySnapshot& snapshot);
    void restoreAndKeepBuffer (HistorySnapshot entry);
    bool stepThroughHistory (LoopHistory::List from, LoopHistory::List to);

    std::atomic<int> state { idle };
    juce::AudioBuffer<float> loopBuffer;
    std::atomic<int> loopLength { 0 };
    std::atomic<int> recordPosition { 0 };
    std::atomic<int> playPosition { 0 };
    double sampleRate = LooperLimits::fallbackSampleRate;
    std::atomic<float> loopLevel { 1.0f };
    std::atomic<float> inputLevel { 1.0f };
    std::atomic<bool> echoStopActive { true };
    std::atomic<bool> resetRequested { false };
    std::atomic<bool> finishRequested { false };
    int pendingLoopLength = 0;
    bool startBlended = false;
    LoopHistory history;
    int capacity = 0;
    int minLoopLength = 0;
    std::atomic<int> maxLoopLength { 0 };
    EchoStop echoStop;
    int fadeLength = 256;
    juce::LinearSmoothedValue<float> loopLevelRamp;
    juce::LinearSmoothedValue<float> inputLevelRamp;
    std::vector<float> inputGains;
    std::vector<float> loopGains;
    // The level a ramp at rest has left in every entry of its gains, if it has: a level that
    // stays where it is is not written out again for every chunk.
    std::optional<float> inputGainsHeld, loopGainsHeld;
    int blockSize = 0;
    bool prepared = false;
    std::atomic<int64_t> blockCounter { 0 };
    std::atomic<uint32_t> lastBlockTime { 0 };
    std::atomic<int> changeCount { 0 };

    // ---- seams for tests ---------------------------------------------------------------------
    Clock clock;
    /** The next this many large allocations (a history snapshot, a buffer sized by prepare)
        throw std::bad_alloc, since an over-committing system never refuses them for real. */
    int simulatedAllocationFailures = 0;
    /** Called on the audio thread between a chunk's look at the state and its look at the reset
        request, where a message-thread operation may land. */
    std::function<void()> betweenStateAndResetRead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEngine)
};
