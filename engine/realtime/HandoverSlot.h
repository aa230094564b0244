#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** Hands finished objects from writer threads to the audio thread without ever freeing or
    locking on the audio thread.

    A writer publishes under a short lock; the audio thread picks up the newest object with one
    atomic load at the start of a block (beginBlock) and reports at the end of the block which
    publication it used (endBlock). Replaced objects wait in a retired list until housekeeping on
    the message thread sees that a block which started after their replacement has finished.

    The audio thread acknowledges a publication count rather than a pointer: pointers repeat (a
    slot can go X → null → null), counts never do, so an object is only freed once every block
    that could still hold it has ended. */
template <typename T>
class HandoverSlot
{
public:
    HandoverSlot() = default;

    /** Frees the retired objects, then the current one (the members' reverse order). Only
        once audio processing has stopped. */
    ~HandoverSlot() = default;

    /** Any writer thread. Makes `next` (may be null) the object the audio thread plays from its
        next block on. Nothing is freed here. If the retired list cannot grow, this throws
        std::bad_alloc and the slot is left as it was. */
    void publish (std::unique_ptr<T> next)
    {
        const juce::ScopedLock sl (lock);

        // Room is made first, so that running out of memory leaves the slot as it was.
        if (current != nullptr && retired.size() == retired.capacity())
            retired.reserve (juce::jmax ((size_t) 4, retired.size() * 2));

        const auto serial = publications.load (std::memory_order_relaxed) + 1;

        if (current != nullptr)
            retired.push_back ({ serial, std::move (current) });

        current = std::move (next);
        published.store (current.get(), std::memory_order_release);
        publications.store (serial, std::memory_order_release);
    }

    /** Message thread housekeeping: frees every retired object that no audio block can still be
        reading. */
    void releaseRetired()
    {
        const juce::ScopedLock sl (lock);

        if (retired.empty())
            return;

        const auto finished = acknowledged.load (std::memory_order_acquire);
        auto stillInUse = std::remove_if (retired.begin(), retired.end(),
                                          [finished] (const Retired& r) { return r.replacedAt <= finished; });
        retired.erase (stillInUse, retired.end());
    }

    /** Only while the audio thread does not render (prepare): frees every retired object and
        brings the acknowledgement level with the newest publication. */
    void resync()
    {
        const juce::ScopedLock sl (lock);
        retired.clear();
        acknowledged.store (publications.load (std::memory_order_acquire), std::memory_order_release);
    }

    /** Whether an object is published at all (read under the lock). */
    bool hasCurrent() const
    {
        const juce::ScopedLock sl (lock);
        return current != nullptr;
    }

    /** Number of replaced objects still waiting to be freed. */
    size_t getNumRetired() const
    {
        const juce::ScopedLock sl (lock);
        return retired.size();
    }

    // ---- audio thread ------------------------------------------------------------------------

    /** Start of a block: the object to use for the whole block (may be null). */
    T* beginBlock() noexcept
    {
        // The count is read first: the pointer read after it is then at least as new as the
        // publication the count names, so acknowledging the count never frees what we hold.
        blockPublication = publications.load (std::memory_order_acquire);
        return published.load (std::memory_order_acquire);
    }

    /** End of a block: every use of objects older than the one beginBlock returned is over. */
    void endBlock() noexcept
    {
        acknowledged.store (blockPublication, std::memory_order_release);
    }

    /** The pointer as the audio thread sees it, without starting a block. */
    T* getPublished() const noexcept { return published.load (std::memory_order_acquire); }

private:
    struct Retired
    {
        uint64_t replacedAt = 0;
        std::unique_ptr<T> object;
    };

    juce::CriticalSection lock;
    std::unique_ptr<T> current;
    std::vector<Retired> retired;
    std::atomic<T*> published { nullptr };
    std::atomic<uint64_t> publications { 0 };
    std::atomic<uint64_t> acknowledged { 0 };
    uint64_t blockPublication = 0; // audio thread only

    JUCE_DECLARE_NON_COPYABLE (HandoverSlot)
};
