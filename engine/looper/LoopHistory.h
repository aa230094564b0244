#pragma once

#include "engine/looper/HistorySnapshot.h"
#include "engine/looper/LooperLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The undo and redo histories: whole loops, oldest first, newest last, the two together held to
    LooperLimits::historyByteCap bytes of audio. The newest redo entry is the one nearest the loop,
    the state REDO steps forward to. Message thread only. */
class LoopHistory
{
public:
    enum List
    {
        undoList,
        redoList
    };

    /** What a byte limit leaves out of a pair of histories, and in which order. The oldest undo
        entries, the furthest from the loop, always go first; the three places that hold histories
        to a limit differ past that on purpose. */
    enum class TrimOrder
    {
        /** The live history, trimmed as an overdub adds its entry: never the newest undo entry,
            the state UNDO steps back to, and never a redo entry. */
        liveHistory,

        /** A file being read may hold more than the live history ever does: after the oldest undo
            entries, the redo entries furthest from the loop, and last the newest undo entry. */
        fileBeingRead,

        /** A file being written must stay within what can be read back: every undo entry, oldest
            first, then the redo entries furthest from the loop. */
        fileBeingWritten
    };

    /** How many entries a limit leaves out at the front (the oldest end) of each history. */
    struct Trim
    {
        size_t undo = 0;
        size_t redo = 0;
    };

    /** The one trim policy, fed the entries as they arrive: what `order` leaves out of two
        histories so that their entries' bytes (`bytesOf (entry)`, in whatever unit the limit
        counts) plus the fixed bytes stay within the limit, as far as the order allows.

        Each call to countNewEntries() counts the entries appended since the last one and leaves
        out what is already certain to go. More entries only ever add to the total, so whatever
        goes now would go at the end too; only the order's last resort (every undo entry, for a
        file being read) waits for finish(). Entries are counted in the histories' own order,
        every undo entry before any redo entry, so a caller that feeds them one by one gets what
        planTrim gives for the whole histories while never holding much more than the limit. */
    class IncrementalTrim
    {
    public:
        IncrementalTrim (juce::int64 fixedBytes, juce::int64 limitBytes, TrimOrder trimOrder) noexcept
            : total (fixedBytes), limit (limitBytes), order (trimOrder)
        {
        }

        /** Counts the entries appended to `undo` and `redo` since the last call (or since the
            start) and leaves out what is now certain to go. No undo entry may be appended once
            a redo entry has been counted. Entries are never removed from the lists meanwhile:
            the trim counts from their front. */
        template <typename Entry, typename BytesOf>
        void countNewEntries (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf);

        /** How many entries at the front of each history are certain to be left out so far. */
        const Trim& leftOut() const noexcept { return trim; }

        /** Counts any entries not yet counted and returns what the order leaves out of the whole
            histories; the last call. */
        template <typename Entry, typename BytesOf>
        Trim finish (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf);

    private:
        juce::int64 total;
        const juce::int64 limit;
        const TrimOrder order;
        size_t undoCounted = 0, redoCounted = 0;
        Trim trim;
    };

    /** The trim policy applied to whole histories at once: what IncrementalTrim leaves out of
        `undo` and `redo` when given them all. */
    template <typename Entry, typename BytesOf>
    static Trim planTrim (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf,
                          juce::int64 fixedBytes, juce::int64 limit, TrimOrder order);

    //==============================================================================
    LoopHistory() = default;

    const std::vector<HistorySnapshot>& getUndo() const noexcept { return undoHistory; }
    const std::vector<HistorySnapshot>& getRedo() const noexcept { return redoHistory; }
    bool isEmpty (List list) const noexcept { return entries (list).empty(); }
    size_t size (List list) const noexcept { return entries (list).size(); }

    /** Room for this many entries in each history, so that a few steps never reallocate. */
    void reserve (size_t entriesEach);

    /** Makes room for more entries up front, so that moving entries in afterwards cannot fail
        half-way through a walk; false when there is no memory for it. */
    bool reserveRoom (List list, size_t extraEntries);

    /** Empties both histories and lets the spare buffer go. */
    void clear() noexcept;

    /** Empties the redo history, as an overdub does. */
    void clearRedo() noexcept;

    /** Both histories replaced, as by a loop read from a file; the spare buffer let go. */
    void replace (std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo) noexcept;

    //==============================================================================
    /** A copy of the first `length` samples of every channel of `loop`, made in the spare buffer
        when it has the size needed. Throws std::bad_alloc when memory runs out. */
    HistorySnapshot copyOfLoop (const juce::AudioBuffer<float>& loop, int length);

    /** Appends `entry` as the newest of `list`. Throws std::bad_alloc when the list cannot grow. */
    void push (List list, HistorySnapshot&& entry);

    /** Removes and returns the newest entry of `list`, which must not be empty. */
    HistorySnapshot takeNewest (List list) noexcept;

    /** Moves the `count` newest entries of `from` onto `to`, newest first, so that the newest of
        them ends up the oldest of the moved. Room for them must have been made. */
    void moveNewest (List from, List to, size_t count);

    /** Keeps the audio of the entry a step has just put back as the loop, for the next copy: a
        walk needs one of the same size at every step. */
    void keepAsSpare (juce::AudioBuffer<float>&& audio) noexcept;

    //==============================================================================
    /** Holds the histories to LooperLimits::historyByteCap as the live history is held. */
    void trimHistory();

    /** Drops the oldest quarter of the undo entries (at least one), to make room when memory for
        a copy runs out. */
    void dropOldestUndoEntries();

private:
    std::vector<HistorySnapshot>& entries (List list) noexcept { return list == undoList ? undoHistory : redoHistory; }
    const std::vector<HistorySnapshot>& entries (List list) const noexcept { return list == undoList ? undoHistory : redoHistory; }

    std::vector<HistorySnapshot> undoHistory;
    std::vector<HistorySnapshot> redoHistory;

    /** The audio buffer of the entry the last step put back as the loop, kept for the next copy
        of the loop. */
    juce::AudioBuffer<float> spareSnapshotAudio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopHistory)
};

//==============================================================================
template <typename Entry, typename BytesOf>
void LoopHistory::IncrementalTrim::countNewEntries (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf)
{
    jassert (undoCounted == undo.size() || redoCounted == 0);

    for (; undoCounted < undo.size(); ++undoCounted)
        total += bytesOf (undo[undoCounted]);

    for (; redoCounted < redo.size(); ++redoCounted)
        total += bytesOf (redo[redoCounted]);

    // The oldest undo entries, the furthest from the loop, always go first.
    const size_t undoKept = order == TrimOrder::fileBeingWritten ? 0 : 1;

    while (total > limit && undo.size() - trim.undo > undoKept)
        total -= bytesOf (undo[trim.undo++]);

    if (order == TrimOrder::liveHistory)
        return;

    while (total > limit && trim.redo < redo.size())
        total -= bytesOf (redo[trim.redo++]);
}

template <typename Entry, typename BytesOf>
LoopHistory::Trim LoopHistory::IncrementalTrim::finish (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf)
{
    countNewEntries (undo, redo, bytesOf);

    if (order == TrimOrder::fileBeingRead && total > limit)
        trim.undo = undo.size();

    return trim;
}

template <typename Entry, typename BytesOf>
LoopHistory::Trim LoopHistory::planTrim (const std::vector<Entry>& undo, const std::vector<Entry>& redo, BytesOf&& bytesOf,
                                         juce::int64 fixedBytes, juce::int64 limit, TrimOrder order)
{
    return IncrementalTrim (fixedBytes, limit, order).finish (undo, redo, bytesOf);
}
