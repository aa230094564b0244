#pragma once

#include "engine/files/RateConversion.h"
#include "engine/looper/LoadedLoop.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** Reads a parsed loop file. Every audio block is checked first (its frame count against the
    capacity, its byte count against its frames and against what the file's text can carry)
    and only the blocks that pass and fit the history cap are decoded. */
class LoopFileReader
{
public:
    /** `textBudget` is the most bytes that all the audio blocks together may claim; `cap` is the
        most bytes of history at the target's rate. */
    LoopFileReader (const juce::XmlElement& rootElement, const LoopTarget& loopTarget,
                    juce::int64 textBudget, juce::int64 cap)
        : root (rootElement), target (loopTarget), byteBudget (textBudget), historyCap (cap) {}

    /** Nothing when the file is refused. */
    std::optional<LoadedLoop> read();

private:
    struct Block
    {
        const char* data; // just after the dot; owned by the parsed tree
        int frames;       // in the file
        int outLength;    // at the target's rate
    };

    const juce::XmlElement& root;
    const LoopTarget target;
    juce::int64 byteBudget;
    const juce::int64 historyCap;
    int numChannels = 2;
    std::optional<RateConversion> conversion;

    std::optional<Block> planBlock (const juce::String& text, juce::int64 frames);
    std::vector<Block> planHistory (const juce::XmlElement* history, const char* itemName);

    /** Leaves out the entries beyond the history cap, in the order a file being read takes. */
    void applyHistoryCap (std::vector<Block>& undo, std::vector<Block>& redo) const;

    /** The block's first two channels, deinterleaved and converted to the target's rate; a
        one-channel file fills every target channel. */
    juce::AudioBuffer<float> decode (const Block& block) const;

    std::vector<HistorySnapshot> decodeAll (const std::vector<Block>& blocks) const;
};
