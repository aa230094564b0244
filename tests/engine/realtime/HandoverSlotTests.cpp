#include "engine/realtime/HandoverSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace
{
    /** Counts its own destruction, so a test sees exactly when the slot frees it. */
    struct Counted
    {
        Counted (int v, std::atomic<int>& deaths) : value (v), destroyed (deaths) {}
        ~Counted() { destroyed.fetch_add (1); }

        int value;
        std::atomic<int>& destroyed;
    };

    using Slot = HandoverSlot<Counted>;

    /** One audio block that only looks at the published object. */
    int runBlock (Slot& slot)
    {
        auto* object = slot.beginBlock();
        const int seen = object != nullptr ? object->value : -1;
        slot.endBlock();
        return seen;
    }
}

TEST (HandoverSlot, FreesReplacedObjectsOnlyOnceABlockHasTakenTheNewestOne)
{
    std::atomic<int> deaths { 0 };
    Slot slot;

    slot.publish (std::make_unique<Counted> (1, deaths));
    EXPECT_EQ (runBlock (slot), 1);

    slot.publish (std::make_unique<Counted> (2, deaths));
    slot.releaseRetired(); // the audio thread has not seen 2 yet and may still play 1
    EXPECT_EQ (deaths.load(), 0);

    auto* inUse = slot.beginBlock();
    slot.releaseRetired(); // the block that took 2 has not ended
    EXPECT_EQ (deaths.load(), 0);
    EXPECT_EQ (inUse->value, 2);
    slot.endBlock();

    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 1);
    EXPECT_EQ (slot.getNumRetired(), 0u);
    EXPECT_TRUE (slot.hasCurrent());
}

TEST (HandoverSlot, SeveralPublishesBeforeOneBlockSkipTheMiddleAndAreFreedTogether)
{
    std::atomic<int> deaths { 0 };
    Slot slot;

    slot.publish (std::make_unique<Counted> (1, deaths));
    EXPECT_EQ (runBlock (slot), 1);

    slot.publish (std::make_unique<Counted> (2, deaths));
    slot.publish (std::make_unique<Counted> (3, deaths));
    EXPECT_EQ (slot.getNumRetired(), 2u);

    EXPECT_EQ (runBlock (slot), 3);
    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 2);
    EXPECT_EQ (slot.getNumRetired(), 0u);
}

// The audio thread holds X for a whole block while null is published. Null was also what it
// acknowledged before X arrived, so comparing pointers would call the slot caught up and free X
// under the running block.
TEST (HandoverSlot, KeepsAnObjectThatARunningBlockHoldsWhenNullIsPublished)
{
    std::atomic<int> deaths { 0 };
    Slot slot;
    EXPECT_EQ (runBlock (slot), -1);

    slot.publish (std::make_unique<Counted> (7, deaths));

    std::promise<void> blockHoldsX, housekeepingDone;
    auto holdsX = blockHoldsX.get_future();
    auto done = housekeepingDone.get_future().share();
    int valueAtBlockEnd = 0;

    std::thread audio ([&] {
        auto* x = slot.beginBlock();
        blockHoldsX.set_value();
        done.wait();
        valueAtBlockEnd = x->value;
        slot.endBlock();
    });

    holdsX.wait();
    slot.publish (nullptr);
    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 0);
    housekeepingDone.set_value();
    audio.join();

    EXPECT_EQ (valueAtBlockEnd, 7);
    slot.releaseRetired(); // that block acknowledged X's publication, not the null after it
    EXPECT_EQ (deaths.load(), 0);

    EXPECT_EQ (runBlock (slot), -1);
    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 1);
    EXPECT_FALSE (slot.hasCurrent());
}

TEST (HandoverSlot, ResyncFreesWithoutAcknowledgementWhileAudioIsStopped)
{
    std::atomic<int> deaths { 0 };
    Slot slot;

    slot.publish (std::make_unique<Counted> (1, deaths));
    slot.publish (std::make_unique<Counted> (2, deaths));
    slot.releaseRetired(); // no block has run: nothing may go
    EXPECT_EQ (deaths.load(), 0);

    slot.resync();
    EXPECT_EQ (deaths.load(), 1);

    // Caught up and nothing retired: housekeeping has nothing to do, whatever it compares.
    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 1);
    EXPECT_EQ (slot.getPublished()->value, 2);

    slot.publish (std::make_unique<Counted> (3, deaths));
    EXPECT_EQ (runBlock (slot), 3);
    slot.releaseRetired();
    EXPECT_EQ (deaths.load(), 2);
}

TEST (HandoverSlot, DestructionFreesTheRetiredObjectsAndTheCurrentOne)
{
    std::atomic<int> deaths { 0 };

    {
        Slot slot;
        slot.publish (std::make_unique<Counted> (1, deaths));
        slot.publish (std::make_unique<Counted> (2, deaths));
        slot.publish (std::make_unique<Counted> (3, deaths));
        EXPECT_EQ (deaths.load(), 0);
    }

    EXPECT_EQ (deaths.load(), 3);
}
