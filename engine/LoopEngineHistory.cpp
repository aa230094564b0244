#include "LoopEngine.h"

namespace
{
    uint64_t bytesOf (const HistorySnapshot& snapshot) noexcept
    {
        return (uint64_t) juce::jmax (0, snapshot.audio.getNumChannels())
               * (uint64_t) juce::jmax (0, snapshot.length) * sizeof (float);
    }

    /** Makes room for more entries up front, so that moving entries in afterwards cannot fail
        half-way through a walk. */
    bool reserveRoom (std::vector<HistorySnapshot>& history, size_t extraEntries)
    {
        try
        {
            history.reserve (history.size() + extraEntries);
            return true;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
    }

    HistorySnapshot takeNewest (std::vector<HistorySnapshot>& history) noexcept
    {
        HistorySnapshot newest = std::move (history.back());
        history.pop_back();
        return newest;
    }
}

//==============================================================================
void LoopEngine::startRecording()
{
    undoHistory.clear();
    redoHistory.clear();
    spareSnapshotAudio = {};
    finishRequested.store (false);
    resetRequested.store (true);
    state.store (recording);
    changeCount.fetch_add (1);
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
    redoHistory.clear();

    // The overdub goes ahead even without its undo entry.
    pushSnapshot (undoHistory, length, true);
    trimHistory();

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
    undoHistory.clear();
    redoHistory.clear();
    spareSnapshotAudio = {};
    finishRequested.store (false);
    resetRequested.store (true);
    state.store (idle);
    changeCount.fetch_add (1);
}

//==============================================================================
bool LoopEngine::undo()
{
    return stepThroughHistory (undoHistory, redoHistory);
}

bool LoopEngine::redo()
{
    return stepThroughHistory (redoHistory, undoHistory);
}

bool LoopEngine::stepThroughHistory (std::vector<HistorySnapshot>& from, std::vector<HistorySnapshot>& to)
{
    if (from.empty())
        return false;

    endOverdub();

    if (! pushSnapshot (to, loopLength.load(), false))
        return false;

    restoreAndKeepBuffer (takeNewest (from));
    changeCount.fetch_add (1);
    return true;
}

int LoopEngine::backFive()
{
    if (undoHistory.empty())
        return 0;

    endOverdub();

    const int steps = (int) juce::jmin ((size_t) 5, undoHistory.size());

    if (! reserveRoom (redoHistory, (size_t) steps) || ! pushSnapshot (redoHistory, loopLength.load(), false))
        return 0;

    // The skipped states go onto the redo history newest first, so that REDO steps forward
    // through them one at a time.
    for (int i = 1; i < steps; ++i)
        redoHistory.push_back (takeNewest (undoHistory));

    restoreAndKeepBuffer (takeNewest (undoHistory));
    changeCount.fetch_add (1);
    return steps;
}

int LoopEngine::redoAll()
{
    if (redoHistory.empty())
        return 0;

    endOverdub();

    const size_t steps = redoHistory.size();

    if (! reserveRoom (undoHistory, steps + 1) || ! pushSnapshot (undoHistory, loopLength.load(), false))
        return 0;

    while (redoHistory.size() > 1)
        undoHistory.push_back (takeNewest (redoHistory));

    restoreAndKeepBuffer (takeNewest (redoHistory));
    changeCount.fetch_add (1);
    return (int) steps;
}

//==============================================================================
bool LoopEngine::pushSnapshot (std::vector<HistorySnapshot>& history, int length, bool mayDropOldest)
{
    if (length <= 0)
        return false;

    constexpr int attempts = 3;

    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        try
        {
            history.push_back (copyOfLoop (length));
            return true;
        }
        catch (const std::bad_alloc&)
        {
            // Old undo entries make room, whichever history the copy was meant for.
            if (attempt == attempts || ! mayDropOldest || undoHistory.size() < 2)
                return false;

            dropOldestUndoEntries();
        }
    }

    return false;
}

HistorySnapshot LoopEngine::copyOfLoop (int length)
{
    allocationCheckpoint();

    HistorySnapshot snapshot;

    // A fresh buffer of a whole loop costs the system more to hand out, page by page, than the
    // copy itself; the one the last step let go of is reused when it has the size needed.
    if (spareSnapshotAudio.getNumChannels() == loopBuffer.getNumChannels() && spareSnapshotAudio.getNumSamples() == length)
    {
        snapshot.audio = std::move (spareSnapshotAudio);
        spareSnapshotAudio = {};
    }
    else
    {
        spareSnapshotAudio = {};  // before the new buffer, so that the two never coexist
        snapshot.audio.setSize (loopBuffer.getNumChannels(), length);
    }

    for (int c = 0; c < loopBuffer.getNumChannels(); ++c)
        snapshot.audio.copyFrom (c, 0, loopBuffer, c, 0, length);

    snapshot.length = length;
    return snapshot;
}

void LoopEngine::restoreAndKeepBuffer (HistorySnapshot entry)
{
    restoreSnapshot (entry);
    spareSnapshotAudio = std::move (entry.audio);
}

void LoopEngine::dropOldestUndoEntries()
{
    const auto count = juce::jmax ((size_t) 1, undoHistory.size() / 4);
    undoHistory.erase (undoHistory.begin(), undoHistory.begin() + (std::ptrdiff_t) count);
}

void LoopEngine::restoreSnapshot (const HistorySnapshot& snapshot)
{
    // An entry read from a loop file may claim more samples than it holds; never read past them.
    const int length = juce::jmin (snapshot.length, capacity, snapshot.audio.getNumSamples());
    const int channels = juce::jmin (loopBuffer.getNumChannels(), snapshot.audio.getNumChannels());

    for (int c = 0; c < channels; ++c)
        loopBuffer.copyFrom (c, 0, snapshot.audio, c, 0, juce::jmax (0, length));

    loopLength.store (juce::jmax (0, length));

    if (playPosition.load() >= length)
        playPosition.store (0);
}

void LoopEngine::trimHistory()
{
    uint64_t total = 0;

    for (const auto& snapshot : undoHistory)
        total += bytesOf (snapshot);

    for (const auto& snapshot : redoHistory)
        total += bytesOf (snapshot);

    if (total <= (uint64_t) LooperLimits::historyByteCap)
        return;

    size_t dropped = 0;

    while (undoHistory.size() - dropped > 1 && total > (uint64_t) LooperLimits::historyByteCap)
        total -= bytesOf (undoHistory[dropped++]);

    undoHistory.erase (undoHistory.begin(), undoHistory.begin() + (std::ptrdiff_t) dropped);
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

    undoHistory = std::move (undo);
    redoHistory = std::move (redo);
    spareSnapshotAudio = {};

    loopLength.store (length);
    playPosition.store (0);
    recordPosition.store (length);
    echoStop.reset();
    startBlended = isStartBlended;
    pendingLoopLength = 0;
    finishRequested.store (false);
    resetRequested.store (false);
    state.store (idle);
    changeCount.fetch_add (1);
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

void LoopEngine::waitForAudioBlock (double timeoutMs)
{
    if ((uint32_t) (clock.milliseconds() - lastBlockTime.load()) > 500u)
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
