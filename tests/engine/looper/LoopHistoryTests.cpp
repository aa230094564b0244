#include "engine/looper/LoopHistory.h"
#include "fixtures/LoopEngineFixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
    constexpr int loopSamples = 1000;
    constexpr uint64_t byteCap = uint64_t { 1 } << 32;

    using Order = LoopHistory::TrimOrder;

    /** An engine at 4,000 Hz in blocks of 64 (capacity 240,000) playing a loop of the test signal
        with the given histories. */
    struct PlayingRig : EngineRig
    {
        PlayingRig (std::vector<HistorySnapshot> undo, std::vector<HistorySnapshot> redo) : EngineRig (4000.0, 64)
        {
            engine.installLoop (makeEngineBuffer (2, loopSamples, engineTestSignal), loopSamples, true, std::move (undo), std::move (redo));
            engine.play();
        }
    };

    std::vector<float> tagsOf (const std::vector<HistorySnapshot>& history)
    {
        std::vector<float> tags;

        for (const auto& entry : history)
            tags.push_back (entry.audio.getSample (1, entry.audio.getNumSamples() - 1));

        return tags;
    }
}

//==============================================================================
TEST (LoopHistoryTrim, EachOrderLeavesOutWhatItMayOldestFirst)
{
    // Entries weigh what they hold; the undo entries are 1, 2 and 4 (oldest first), the redo
    // entries 8 (furthest from the loop) and 16, so every plan is read off the bytes left.
    const std::vector<int> undo { 1, 2, 4 }, redo { 8, 16 };
    const auto weight = [] (int entry) { return (juce::int64) entry; };

    struct Case
    {
        Order order;
        juce::int64 fixed, limit;
        size_t undoLeftOut, redoLeftOut;
    };
    const Case cases[] = {
        { Order::liveHistory, 0, 31, 0, 0 }, // exactly at the limit
        { Order::liveHistory, 0, 30, 1, 0 },
        { Order::liveHistory, 0, 28, 2, 0 },
        { Order::liveHistory, 0, 0, 2, 0 }, // the newest undo entry and the redo entries stay
        { Order::fileBeingRead, 0, 28, 2, 0 },
        { Order::fileBeingRead, 0, 27, 2, 1 }, // the furthest redo entry before the newest undo entry
        { Order::fileBeingRead, 0, 20, 2, 1 },
        { Order::fileBeingRead, 0, 19, 2, 2 },
        { Order::fileBeingRead, 0, 4, 2, 2 },
        { Order::fileBeingRead, 0, 3, 3, 2 },     // the newest undo entry goes last
        { Order::fileBeingWritten, 5, 36, 0, 0 }, // the loop's own text counts too
        { Order::fileBeingWritten, 5, 35, 1, 0 },
        { Order::fileBeingWritten, 5, 29, 3, 0 }, // every undo entry before any redo entry
        { Order::fileBeingWritten, 5, 21, 3, 1 },
        { Order::fileBeingWritten, 5, 20, 3, 2 },
        { Order::fileBeingWritten, 5, 0, 3, 2 }, // the loop alone may pass the limit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << (int) c.order << ", limit " << c.limit);
        const auto trim = LoopHistory::planTrim (undo, redo, weight, c.fixed, c.limit, c.order);
        EXPECT_EQ (trim.undo, c.undoLeftOut);
        EXPECT_EQ (trim.redo, c.redoLeftOut);
    }

    for (const auto order : { Order::liveHistory, Order::fileBeingRead, Order::fileBeingWritten })
    {
        const auto trim = LoopHistory::planTrim (std::vector<int>(), std::vector<int>(), weight, 100, 0, order);
        EXPECT_EQ (trim.undo + trim.redo, 0u) << "empty histories";
    }
}

TEST (LoopHistoryTrim, FedEntryByEntryItPlansWhatTheWholeHistoriesGetAndHoldsNearTheLimit)
{
    // Random histories and limits around their totals; each is fed one entry at a time, as the
    // file reader feeds it, and must come to the whole histories' plan. Whatever it leaves out
    // on the way must stay out, and what a file order holds between entries must never be more
    // than the limit or the newest undo entry alone.
    juce::Random random (20261230);
    const auto weight = [] (int entry) { return (juce::int64) entry; };

    struct Case
    {
        Order order;
        bool boundedOnTheWay;
    };
    const Case cases[] = { { Order::liveHistory, false }, { Order::fileBeingRead, true }, { Order::fileBeingWritten, true } };

    for (const auto& c : cases)
    {
        for (int round = 0; round < 500; ++round)
        {
            std::vector<int> undo, redo;
            const int numUndo = random.nextInt (6), numRedo = random.nextInt (6);

            for (int i = 0; i < numUndo + numRedo; ++i)
                (i < numUndo ? undo : redo).push_back (random.nextInt (40));

            const juce::int64 fixed = random.nextInt (10);
            const auto all = fixed + std::accumulate (undo.begin(), undo.end(), 0) + std::accumulate (redo.begin(), redo.end(), 0);
            const juce::int64 limit = random.nextInt ((int) all + 10) - 5;
            SCOPED_TRACE (testing::Message() << "order " << (int) c.order << ", round " << round << ", limit " << limit);

            const auto whole = LoopHistory::planTrim (undo, redo, weight, fixed, limit, c.order);
            LoopHistory::IncrementalTrim incremental (fixed, limit, c.order);
            std::vector<int> undoSoFar, redoSoFar;

            for (int i = 0; i < numUndo + numRedo; ++i)
            {
                if (i < numUndo)
                    undoSoFar.push_back (undo[(size_t) i]);
                else
                    redoSoFar.push_back (redo[(size_t) (i - numUndo)]);

                incremental.countNewEntries (undoSoFar, redoSoFar, weight);
                const auto& leftOut = incremental.leftOut();
                ASSERT_LE (leftOut.undo, whole.undo) << "entry " << i;
                ASSERT_LE (leftOut.redo, whole.redo) << "entry " << i;

                const auto held = fixed + std::accumulate (undoSoFar.begin() + (std::ptrdiff_t) leftOut.undo, undoSoFar.end(), 0)
                                + std::accumulate (redoSoFar.begin() + (std::ptrdiff_t) leftOut.redo, redoSoFar.end(), 0);

                const juce::int64 newestUndo = undoSoFar.empty() ? 0 : undoSoFar.back();

                if (c.boundedOnTheWay)
                {
                    ASSERT_LE (held, juce::jmax (limit, fixed + newestUndo)) << "entry " << i;
                }
            }

            const auto trim = incremental.finish (undoSoFar, redoSoFar, weight);
            ASSERT_EQ (trim.undo, whole.undo);
            ASSERT_EQ (trim.redo, whole.redo);
        }
    }
}

TEST (LoopHistoryTrim, TheCapNeverTakesTheNewestUndoEntryNorAnyRedoEntry)
{
    LoopHistory history;

    for (int i = 0; i < 3; ++i)
        history.push (LoopHistory::undoList, claimedSnapshot (2, 1 << 30)); // 8 GiB each

    history.push (LoopHistory::redoList, claimedSnapshot (2, 1 << 30));
    history.trimHistory();

    EXPECT_EQ (history.size (LoopHistory::undoList), 1u);
    EXPECT_EQ (history.size (LoopHistory::redoList), 1u);
}

//==============================================================================
TEST (LoopHistoryCap, HoldsAtItsBoundaryAsAnOverdubAddsItsEntry)
{
    // The overdub's own entry is 2 × 1,000 × 4 bytes; two stand-in entries bring the total to
    // exactly the cap, or four bytes over it.
    constexpr int twoChannelSamples = 1 << 28; // 2 GiB
    constexpr int64_t remaining = (int64_t) byteCap - 8000 - 8 * (int64_t) twoChannelSamples;
    static_assert (remaining % 4 == 0);

    for (const int extraSamples : { 0, 1 })
    {
        SCOPED_TRACE (extraSamples);
        std::vector<HistorySnapshot> undo;
        undo.push_back (claimedSnapshot (1, (int) (remaining / 4) + extraSamples));
        undo.push_back (claimedSnapshot (2, twoChannelSamples));
        PlayingRig rig (std::move (undo), {});
        auto& engine = rig.engine;

        engine.startOverdub();

        ASSERT_EQ (engine.getUndoHistory().size(), extraSamples == 0 ? 3u : 2u);
        EXPECT_EQ (engine.getUndoHistory().front().length, extraSamples == 0 ? (int) (remaining / 4) : twoChannelSamples);
        EXPECT_EQ (engine.getUndoHistory().back().length, loopSamples);
    }
}

TEST (LoopHistoryCap, TheTwoHundredAndThirdMinuteOfHistoryDropsTheOldest)
{
    EngineRig rig (44100.0, 512);
    auto& engine = rig.engine;
    const int minute = engine.status().capacity;
    ASSERT_EQ ((uint64_t) minute * 8, 21168000u);

    std::vector<HistorySnapshot> undo;
    undo.push_back (claimedSnapshot (2, minute - 1)); // marks the oldest

    for (int i = 1; i < 202; ++i)
        undo.push_back (claimedSnapshot (2, minute));

    engine.installLoop (makeEngineBuffer (2, minute, [] (int, int) { return 0.25f; }), minute, true, std::move (undo), {});
    engine.play();
    engine.startOverdub();

    EXPECT_EQ (engine.getUndoHistory().size(), 202u);
    EXPECT_EQ (engine.getUndoHistory().front().length, minute);
    EXPECT_EQ (engine.getUndoHistory().back().audio.getNumSamples(), minute);
}

TEST (LoopHistoryCap, AnOverdubDropsTheRedoEntriesBeforeTheCapCountsThem)
{
    std::vector<HistorySnapshot> undo, redo;
    undo.push_back (taggedSnapshot (1.0f, loopSamples));
    undo.push_back (taggedSnapshot (2.0f, loopSamples));
    redo.push_back (claimedSnapshot (2, 1 << 29)); // 4 GiB about to be discarded
    PlayingRig rig (std::move (undo), std::move (redo));
    auto& engine = rig.engine;

    engine.startOverdub();

    EXPECT_TRUE (engine.getRedoHistory().empty());
    EXPECT_EQ (engine.getUndoHistory().size(), 3u);
    EXPECT_EQ (tagsOf (engine.getUndoHistory())[0], 1.0f);
}
