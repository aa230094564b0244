#include "engine/looper/LoopEngine.h"

#include "engine/realtime/AcceptedRace.h"

//==============================================================================
void LoopEngine::startRecording()
{
    history.clear();
    resetTake (recording, TakeReset::byAudioThread);
}

void LoopEngine::play()
{
    const int current = state.load();

    if (current == recording)
    {
        finishRequested.store (true);
        return;
    }

    const int length = loopLength.load();

    if (resetRequested.load() || length <= 0 || length > capacity)
        return;

    if (current == playing || current == overdubbing)
        playPosition.store (playPosition.load() % length);
    else
        playPosition.store (0);

    state.store (playing);
}

void LoopEngine::startOverdub()
{
    const int length = loopLength.load();

    if (resetRequested.load() || length < 1 || length > capacity)
        return;

    // The redo entries are discarded by the overdub anyway; dropping them first keeps them from
    // counting against the byte cap and costing undo entries.
    history.clearRedo();

    // The overdub goes ahead even without its undo entry.
    pushSnapshot (LoopHistory::undoList, length, true);
    history.trimHistory();

    state.store (overdubbing);
    changeCount.fetch_add (1);
}

void LoopEngine::switchOverdubToPlay()
{
    int expected = overdubbing;
    state.compare_exchange_strong (expected, playing);
}

bool LoopEngine::endOverdub()
{
    int expected = overdubbing;

    if (! state.compare_exchange_strong (expected, playing))
        return false;

    // The block in progress may still be adding to the loop.
    waitForAudioBlock (50.0);
    return true;
}

void LoopEngine::stop()
{
    const int current = state.load();
    const int length = resetRequested.load() ? 0 : loopLength.load();

    if (current == recording && length <= 0)
    {
        finishRequested.store (false);
        state.store (idle);
        return;
    }

    if (current == idle)
    {
        playPosition.store (0);
        return;
    }

    if (current == echoStopping || length <= 0)
        return;

    if (! echoStopActive.load())
    {
        playPosition.store (0);
        state.store (idle);
        return;
    }

    // Echo Stop belongs to the audio thread; it is started before the state hands it over.
    echoStop.start (loopBuffer, length, playPosition.load());
    state.store (echoStopping);
}

void LoopEngine::clear()
{
    history.clear();
    resetTake (idle, TakeReset::byAudioThread);
}

//==============================================================================
bool LoopEngine::undo()
{
    return stepThroughHistory (LoopHistory::undoList, LoopHistory::redoList);
}

bool LoopEngine::redo()
{
    return stepThroughHistory (LoopHistory::redoList, LoopHistory::undoList);
}

bool LoopEngine::stepThroughHistory (LoopHistory::List from, LoopHistory::List to)
{
    if (history.isEmpty (from))
        return false;

    endOverdub();

    if (! pushSnapshot (to, loopLength.load(), false))
        return false;

    restoreAndKeepBuffer (history.takeNewest (from));
    changeCount.fetch_add (1);
    return true;
}

int LoopEngine::backFive()
{
    if (history.isEmpty (LoopHistory::undoList))
        return 0;

    endOverdub();

    const int steps = (int) juce::jmin ((size_t) 5, history.size (LoopHistory::undoList));

    if (! history.reserveRoom (LoopHistory::redoList, (size_t) steps)
        || ! pushSnapshot (LoopHistory::redoList, loopLength.load(), false))
        return 0;

    // The skipped states go onto the redo history newest first, so that REDO steps forward
    // through them one at a time.
    history.moveNewest (LoopHistory::undoList, LoopHistory::redoList, (size_t) steps - 1);

    restoreAndKeepBuffer (history.takeNewest (LoopHistory::undoList));
    changeCount.fetch_add (1);
    return steps;
}

int LoopEngine::redoAll()
{
    if (history.isEmpty (LoopHistory::redoList))
        return 0;

    endOverdub();

    const size_t steps = history.size (LoopHistory::redoList);

    if (! history.reserveRoom (LoopHistory::undoList, steps + 1)
        || ! pushSnapshot (LoopHistory::undoList, loopLength.load(), false))
        return 0;

    history.moveNewest (LoopHistory::redoList, LoopHistory::undoList, steps - 1);

    restoreAndKeepBuffer (history.takeNewest (LoopHistory::redoList));
    changeCount.fetch_add (1);
    return (int) steps;
}

//==============================================================================
bool LoopEngine::pushSnapshot (LoopHistory::List list, int length, bool mayDropOldest)
{
    if (length <= 0)
        return false;

    constexpr int attempts = 3;

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        try
        {
            allocationCheckpoint();
            history.push (list, history.copyOfLoop (loopBuffer, length));
            return true;
        }
        catch (const std::bad_alloc&)
        {
            // Old undo entries make room, whichever history the copy was meant for.
            if (attempt == attempts || ! mayDropOldest || history.size (LoopHistory::undoList) < 2)
                return false;

            history.dropOldestUndoEntries();
        }
    }

    return false;
}

void LoopEngine::restoreAndKeepBuffer (HistorySnapshot entry)
{
    restoreSnapshot (entry);
    history.keepAsSpare (std::move (entry.audio));
}

void LoopEngine::restoreSnapshot (const HistorySnapshot& snapshot)
{
    // An entry read from a loop file may claim more samples than it holds; never read past them.
    const int length = juce::jmin (snapshot.length, capacity, snapshot.audio.getNumSamples());
    const int channels = juce::jmin (loopBuffer.getNumChannels(), snapshot.audio.getNumChannels());

    {
        // Playback goes on through the step.
        const AcceptedRace loopMayBePlaying;

        for (int c = 0; c < channels; ++c)
            loopBuffer.copyFrom (c, 0, snapshot.audio, c, 0, juce::jmax (0, length));
    }

    loopLength.store (juce::jmax (0, length));

    if (playPosition.load() >= length)
        playPosition.store (0);
}

//==============================================================================
void LoopEngine::installLoop (const juce::AudioBuffer<float>& source, int length, bool isStartBlended,
                              std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo)
{
    // Lengths come from files: a loop that does not fit, or a source that cannot supply it,
    // changes nothing.
    if (length < 1 || length > capacity || source.getNumChannels() < 1 || source.getNumSamples() < length)
        return;

    stopAndWait();

    // A reset the audio thread has still not taken (both waits ran out) would otherwise land
    // after the writes below and erase the new loop.
    resetRequested.store (false);

    for (int c = 0; c < loopBuffer.getNumChannels(); ++c)
        loopBuffer.copyFrom (c, 0, source, juce::jmin (c, source.getNumChannels() - 1), 0, length);

    history.replace (std::move (undo), std::move (redo));
    resetTake (idle, TakeReset::now, length, isStartBlended);
}

void LoopEngine::installLoop (LoadedLoop&& loop, bool isStartBlended)
{
    installLoop (loop.audio, loop.length, isStartBlended, std::move (loop.undo), std::move (loop.redo));
}

bool LoopEngine::setLoop (const juce::AudioBuffer<float>& source, int length)
{
    if (length < minLoopLength || length > capacity
        || source.getNumChannels() < 1 || source.getNumSamples() < length)
        return false;

    installLoop (source, length, 2 * fadeLength < length, {}, {});
    return true;
}

void LoopEngine::stopAndWait()
{
    finishRequested.store (false);
    state.store (idle);
    waitForAudioBlock (200.0);

    if (resetRequested.load())
        waitForAudioBlock (200.0);
}

bool LoopEngine::isAudioRunning() const noexcept
{
    return (uint32_t) (clock.milliseconds() - lastBlockTime.load()) <= audioStalledAfterMs;
}

void LoopEngine::waitForAudioBlock (double timeoutMs)
{
    if (! isAudioRunning())
        return;

    const auto target = blockCounter.load() + 1;
    const double start = clock.millisecondsHiRes();

    while (blockCounter.load() < target)
    {
        if (clock.millisecondsHiRes() - start > timeoutMs)
            return;

        clock.sleep (1);
    }
}

void LoopEngine::setMaxLoopSeconds (double seconds)
{
    if (sampleRate > 0 && seconds > 0)
        maxLoopLength.store (juce::jmin (capacity, (int) (sampleRate * seconds)));
}
