#pragma once

#include "engine/files/RateConversion.h"
#include "engine/looper/LoadedLoop.h"
#include "engine/looper/LoopHistory.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Reads a loop file from a stream in one pass, a piece at a time: the markup is followed as it
    arrives and every block of base-64 audio is checked (frames against the capacity, its byte
    count against its frames and what the file can carry) and decoded straight into its buffer.
    No text of the file is held beyond the piece being read.

    It reads the markup in the form this system writes it, with any white space between the
    tokens. A file in any other form (comments, references, other attributes or elements, names
    in other cases, a byte-order mark, an older version...) is handed back as `otherForm`, for the
    general reader to decide on; so every file gets the verdict and the samples the general reader
    gives it. */
class LoopFileStreamReader
{
public:
    enum class Verdict
    {
        loaded,
        refused,
        otherForm
    };

    /** `numBytes` is the stream's whole length; `cap` the most bytes of history at the target's
        rate. */
    LoopFileStreamReader (juce::InputStream& source, juce::int64 numBytes, const LoopTarget& loopTarget, juce::int64 cap);

    /** Fills `loaded` when the verdict is `loaded`. Throws std::bad_alloc when memory runs out. */
    Verdict read (LoadedLoop& loaded);

private:
    struct OtherForm
    {
    };

    /** A block of audio as its element announces it. */
    struct Plan
    {
        juce::int64 frames = 0;
        std::optional<int> outLength; // at the target's rate; nothing when the frames are refused
    };

    juce::InputStream& in;
    const LoopTarget target;
    juce::int64 byteBudget;
    int numChannels = 2;
    std::optional<RateConversion> conversion;

    const int bufferSize;
    juce::HeapBlock<char> buffer;
    int position = 0, available = 0;
    bool endOfStream = false;

    std::vector<juce::uint8> raw;

    //==============================================================================
    int peek();
    int next();
    bool refill();
    void expect (const char* text);
    void skipWhiteSpace();
    void expectWhiteSpace();
    bool startsWith (const char* text);

    /** ` name="value"` with a short plain value. */
    juce::String readAttribute (const char* name);

    Plan planFor (juce::int64 frames) const;

    /** Reads ` audioData="..."`: its count and dot checked against the plan and the budget, the
        audio decoded when they pass. Nothing when the block is refused. */
    std::optional<juce::AudioBuffer<float>> readAudioAttribute (const Plan& plan);
    void decodeInto (juce::AudioBuffer<float>& fileAudio, int frames);

    /** Reads a history element and its items into `entries`, one of `result`'s histories. */
    void readItems (const char* historyName, const char* itemName, LoadedLoop& result, std::vector<HistorySnapshot>& entries);

    // The history cap, applied while reading: the entries it is certain to leave out lose their
    // audio at once, and are taken out of the histories at the end.
    LoopHistory::IncrementalTrim historyTrim;
    juce::int64 bytesAtTarget (const HistorySnapshot& entry) const noexcept;
    void holdToCap (LoadedLoop& result);
    void finishCap (LoadedLoop& result);

    // The decoder's state across pieces: bits not yet made into bytes, and whether the text ended.
    juce::uint32 bits = 0;
    int numBits = 0;
    bool textEnded = false;
    void decodeBytes (juce::uint8* out, size_t count);
    void skipRestOfText();
};
