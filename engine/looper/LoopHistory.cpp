/*
 * Stores a loop's past and future states in two vectors and turns the live loop buffer into
 * entries for them. A step copies the current loop with copyOfLoop, pushes it on one list, takes
 * the newest entry off the other and hands that entry's audio back through keepAsSpare, so the
 * next copy of equal size needs no allocation. Trimming cuts from the front of the undo list, the
 * end furthest from the loop.
 */
#include "engine/looper/LoopHistory.h"

#include "engine/realtime/AcceptedRace.h"

namespace
{
    juce::int64 bytesOf (const HistorySnapshot& snapshot) noexcept
    {
        // Widened to 64 bits before multiplying, so a long loop cannot overflow int: 2 channels of
        // 48000 samples give 384000 bytes.
        return (juce::int64) juce::jmax (0, snapshot.audio.getNumChannels())
             * (juce::int64) juce::jmax (0, snapshot.length) * (juce::int64) sizeof (float);
    }

    void dropOldest (std::vector<HistorySnapshot>& history, size_t count)
    {
        // `count` must not exceed the size; erasing keeps the vector's capacity, so reserved room
        // survives.
        history.erase (history.begin(), history.begin() + (std::ptrdiff_t) count);
    }
}

void LoopHistory::reserve (size_t entriesEach)
{
    undoHistory.reserve (entriesEach);
    redoHistory.reserve (entriesEach);
}

bool LoopHistory::reserveRoom (List list, size_t extraEntries)
{
    auto& history = entries (list);

    try
    {
        history.reserve (history.size() + extraEntries);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // A failed reserve leaves the list as it was, so the caller can give up with nothing
        // moved.
        return false;
    }
}

void LoopHistory::clear() noexcept
{
    undoHistory.clear();
    redoHistory.clear();
    spareSnapshotAudio = {};
}

void LoopHistory::clearRedo() noexcept
{
    redoHistory.clear();
}

void LoopHistory::replace (std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo) noexcept
{
    undoHistory = std::move (undo);
    redoHistory = std::move (redo);
    spareSnapshotAudio = {};
}

//==============================================================================
HistorySnapshot LoopHistory::copyOfLoop (const juce::AudioBuffer<float>& loop, int length)
{
    HistorySnapshot snapshot;

    // A fresh buffer of a whole loop costs the system more to hand out, page by page, than the
    // copy itself; the one the last step let go of is reused when it has the size needed.
    if (spareSnapshotAudio.getNumChannels() == loop.getNumChannels() && spareSnapshotAudio.getNumSamples() == length)
    {
        snapshot.audio = std::move (spareSnapshotAudio);
        // Left empty so that the size check above cannot match a buffer already given away.
        spareSnapshotAudio = {};
    }
    else
    {
        spareSnapshotAudio = {}; // before the new buffer, so that the two never coexist
        snapshot.audio.setSize (loop.getNumChannels(), length);
    }

    {
        const AcceptedRace loopMayBePlaying;

        for (int c = 0; c < loop.getNumChannels(); ++c)
            snapshot.audio.copyFrom (c, 0, loop, c, 0, length);
    }

    snapshot.length = length;
    return snapshot;
}

void LoopHistory::push (List list, HistorySnapshot&& entry)
{
    entries (list).push_back (std::move (entry));
}

HistorySnapshot LoopHistory::takeNewest (List list) noexcept
{
    auto& history = entries (list);
    HistorySnapshot newest = std::move (history.back());
    history.pop_back();
    return newest;
}

void LoopHistory::moveNewest (List from, List to, size_t count)
{
    // With undo A B C and a count of 2, redo receives C, then B, leaving B as its newest.
    for (size_t i = 0; i < count; ++i)
        entries (to).push_back (takeNewest (from));
}

void LoopHistory::keepAsSpare (juce::AudioBuffer<float>&& audio) noexcept
{
    spareSnapshotAudio = std::move (audio);
}

//==============================================================================
void LoopHistory::trimHistory()
{
    const auto trim = planTrim (undoHistory, redoHistory, bytesOf, 0, LooperLimits::historyByteCap, TrimOrder::liveHistory);
    // trim.redo stays 0 under the liveHistory order, so only undo needs cutting.
    dropOldest (undoHistory, trim.undo);
}

void LoopHistory::dropOldestUndoEntries()
{
    // Nine entries lose 2; three would round down to 0, so 1 goes instead. The list must not be
    // empty.
    dropOldest (undoHistory, juce::jmax ((size_t) 1, undoHistory.size() / 4));
}
