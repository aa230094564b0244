#include "engine/looper/LoopEngine.h"

#include <cmath>

LoopEngine::LoopEngine() = default;
LoopEngine::~LoopEngine() = default;

LoopEngine::Status LoopEngine::status() const noexcept
{
    Status s;
    s.state = state.load();
    s.resetRequested = resetRequested.load();
    s.loopLength = loopLength.load();
    s.recordPosition = recordPosition.load();
    s.playPosition = playPosition.load();
    s.sampleRate = sampleRate;
    s.capacity = capacity;
    s.maxLoopLength = maxLoopLength.load();
    s.minLoopLength = minLoopLength;
    s.fadeLength = fadeLength;
    s.blockSize = blockSize;
    s.prepared = prepared;
    s.changeCount = changeCount.load();
    s.undoSize = history.size (LoopHistory::undoList);
    s.redoSize = history.size (LoopHistory::redoList);
    return s;
}

void LoopEngine::prepare (double newSampleRate, int newBlockSize)
{
    try
    {
        prepareBuffers (newSampleRate, newBlockSize);
    }
    catch (const std::bad_alloc&)
    {
        // A host at a very high rate can ask for more memory than there is; the host must not see
        // the exception, so the engine stays unprepared and passes the audio through.
        abandonPreparation();
    }
}

void LoopEngine::prepareBuffers (double newSampleRate, int newBlockSize)
{
    const double rate = newSampleRate > 0 ? newSampleRate : LooperLimits::fallbackSampleRate;
    const int newFadeLength = juce::jlimit (64, 2048, (int) (rate * 0.01));
    const int newCapacity = (int) (rate * LooperLimits::maxLoopSeconds);

    // A host that reports the same rate with a little jitter keeps the loop. Sixty seconds of a
    // rate a fraction of a hertz off can be a few samples longer, so the loop keeps the geometry
    // it was built with instead of losing the take over them.
    const bool loopSurvives = prepared
                           && std::abs (rate - sampleRate) < LooperLimits::sampleRateTolerance
                           && newFadeLength == fadeLength
                           && loopBuffer.getNumSamples() == capacity + fadeLength;

    fadeLength = newFadeLength;

    if (! loopSurvives)
        capacity = newCapacity;

    sampleRate = rate;
    blockSize = juce::jmax (1, newBlockSize);
    minLoopLength = juce::jmax (2 * fadeLength + 2, (int) (sampleRate * 0.05));

    if (! loopSurvives)
    {
        const int loopSamples = capacity + fadeLength;

        if (loopBuffer.getNumChannels() != 2 || loopBuffer.getNumSamples() != loopSamples)
        {
            // Drop the old loop first so that the old and the new buffer never coexist.
            loopBuffer = {};
            allocationCheckpoint();
            loopBuffer.setSize (2, loopSamples, false, true);
        }
        else
        {
            loopBuffer.clear();
        }

        // The audio thread writes the loop through raw pointers and never touches the buffer's
        // clear flag, which the message thread's copies consult; it stays "holding data".
        loopBuffer.setNotClear();
        maxLoopLength.store (capacity);
    }

    const int rampSteps = (int) std::floor (sampleRate * 0.01);
    loopLevelRamp.reset (rampSteps);
    loopLevelRamp.setCurrentAndTargetValue (loopLevel.load());
    inputLevelRamp.reset (rampSteps);
    inputLevelRamp.setCurrentAndTargetValue (inputLevel.load());

    echoStop.prepare (sampleRate, blockSize, capacity, [this] { allocationCheckpoint(); });

    inputGains.resize ((size_t) blockSize, 1.0f);
    loopGains.resize ((size_t) blockSize, 1.0f);
    inputGainsHeld.reset();
    loopGainsHeld.reset();
    history.reserve (64);

    if (loopSurvives)
    {
        if (const int length = loopLength.load(); length > 0)
        {
            playPosition.store (playPosition.load() % length);
            echoStop.wrapReadPosition (length);
        }
    }
    else
    {
        clear();
    }

    prepared = true;
}

void LoopEngine::abandonPreparation() noexcept
{
    loopBuffer = {};
    echoStop.release();
    capacity = 0;
    maxLoopLength.store (0);
    blockSize = 0;
    prepared = false;

    history.clear();
    resetTake (idle, TakeReset::now);
}

void LoopEngine::allocationCheckpoint()
{
    if (simulatedAllocationFailures > 0)
    {
        --simulatedAllocationFailures;
        throw std::bad_alloc();
    }
}

void LoopEngine::resetTake (State nextState, TakeReset how, int length, bool isStartBlended) noexcept
{
    if (how == TakeReset::now)
        resetTakeFields (length, isStartBlended);

    // The reset request goes before the state: a chunk that sees the new state has always seen
    // its reset too (see processChunk).
    finishRequested.store (false);
    resetRequested.store (how == TakeReset::byAudioThread);
    state.store (nextState);
    changeCount.fetch_add (1);
}

void LoopEngine::resetTakeFields (int length, bool isStartBlended) noexcept
{
    loopLength.store (length);
    recordPosition.store (length);
    playPosition.store (0);
    pendingLoopLength = 0;
    startBlended = isStartBlended;
    echoStop.reset();
}
