/*
 * Turns a parsed XML tree into a loop in two phases: audio blocks are first planned, their sizes
 * checked and their claimed bytes taken from a shared budget, and the planned blocks that fit the
 * history cap are then decoded at the target's rate. The header comes before any block, since
 * planning and decoding both use the channel count and the conversion set from it. Plans point
 * into the tree's attribute strings, so the tree has to stay alive and unchanged until decoding is
 * done.
 */
#include "engine/files/LoopFileReader.h"

#include "engine/files/Base64Text.h"
#include "engine/files/LoopFileBlocks.h"
#include "engine/files/LoopFileNumbers.h"
#include "engine/looper/LoopHistory.h"

#include <cstring>

namespace
{
    juce::int64 integerAttribute (const juce::XmlElement& element, const char* name, juce::int64 defaultValue)
    {
        if (! element.hasAttribute (name))
            return defaultValue;

        return LoopFileNumbers::parseInteger (element.getStringAttribute (name).toRawUTF8());
    }

    double numberAttribute (const juce::XmlElement& element, const char* name) noexcept
    {
        return LoopFileNumbers::parseNumber (element.getStringAttribute (name).toRawUTF8());
    }

    const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }
}

//==============================================================================
std::optional<LoadedLoop> LoopFileReader::read()
{
    const auto version = integerAttribute (root, "version", 0);

    if (version != 1 && version != 2)
        return {};

    const auto loopLength = integerAttribute (root, "loopLength", 0);
    const auto fileRate = numberAttribute (root, "sampleRate");
    // A file without this attribute is read as stereo.
    const auto channels = integerAttribute (root, "numChannels", 2);

    if (! LoopFileBlocks::isAcceptedHeader (loopLength, fileRate, channels))
        return {};

    numChannels = (int) channels;
    conversion.emplace (fileRate, target.sampleRate);

    // The loop is planned ahead of the histories, so it has first call on the byte budget.
    const auto loopBlock = planBlock (root.getStringAttribute ("audioData"), loopLength);

    if (! loopBlock)
        return {};

    std::vector<Block> undoBlocks, redoBlocks;

    if (version == 2)
    {
        undoBlocks = planHistory (firstChildNamed (root, "UndoHistory"), "UndoItem");
        redoBlocks = planHistory (firstChildNamed (root, "RedoHistory"), "RedoItem");
        // The cut is made on plans, so entries beyond the cap are not decoded at all.
        applyHistoryCap (undoBlocks, redoBlocks);
    }

    LoadedLoop loaded;
    loaded.length = loopBlock->outLength;
    loaded.audio = decode (*loopBlock);
    loaded.undo = decodeAll (undoBlocks);
    loaded.redo = decodeAll (redoBlocks);
    LoopFileBlocks::smoothLoopEnds (loaded, target.fadeLength);
    return loaded;
}

std::optional<LoopFileReader::Block> LoopFileReader::planBlock (const juce::String& text, juce::int64 frames)
{
    if (text.isEmpty())
        return {};

    const auto outLength = LoopFileBlocks::lengthAtTarget (frames, *conversion, target.capacity);

    if (! outLength)
        return {};

    const char* raw = text.toRawUTF8();
    const char* dot = std::strchr (raw, '.');

    if (dot == nullptr)
        return {};

    const auto count = LoopFileNumbers::parseInteger (raw); // stops at the dot at the latest

    if (! LoopFileBlocks::isAcceptedCount (count, frames, numChannels, byteBudget))
        return {};

    // Only accepted blocks are charged: with 1000 bytes left, a block of 800 leaves 200 for those
    // after it.
    byteBudget -= count;
    return Block { dot + 1, (int) frames, *outLength };
}

std::vector<LoopFileReader::Block> LoopFileReader::planHistory (const juce::XmlElement* history, const char* itemName)
{
    std::vector<Block> blocks;

    if (history == nullptr)
        return blocks;

    // A refused item is left out and the rest still load, whereas a refused loop block refuses the
    // whole file. A missing length is read as 0.
    for (auto* item : history->getChildIterator())
        if (item->getTagName().equalsIgnoreCase (itemName))
            if (auto block = planBlock (item->getStringAttribute ("audioData"), integerAttribute (*item, "length", 0)))
                blocks.push_back (*block);

    return blocks;
}

void LoopFileReader::applyHistoryCap (std::vector<Block>& undo, std::vector<Block>& redo) const
{
    const auto trim = LoopHistory::planTrim (
        undo, redo, [this] (const Block& block) { return LoopFileBlocks::bytesAtTarget (target.numChannels, block.outLength); },
        0, historyCap, LoopHistory::TrimOrder::fileBeingRead);

    // Both counts run from the front, where undo keeps its oldest entries and redo those furthest
    // from the loop.
    undo.erase (undo.begin(), undo.begin() + (std::ptrdiff_t) trim.undo);
    redo.erase (redo.begin(), redo.begin() + (std::ptrdiff_t) trim.redo);
}

juce::AudioBuffer<float> LoopFileReader::decode (const Block& block) const
{
    juce::AudioBuffer<float> fileAudio (LoopFileBlocks::channelsRead (numChannels), block.frames);
    Base64Text::Decoder bytes (block.data);

    // Decoded a piece at a time, so that the raw bytes never need a buffer of their own.
    constexpr int piece = 4096;
    // A frame spans all the file's channels, even those fileAudio has no room for: two channels
    // make 8 bytes a frame and 32768 bytes a piece.
    const size_t frameBytes = (size_t) numChannels * sizeof (float);
    std::vector<juce::uint8> raw (frameBytes * piece);

    // 10000 frames go as 4096, 4096 and 1808; the decoder keeps its place in the text between
    // pieces.
    for (int first = 0; first < block.frames; first += piece)
    {
        const int count = juce::jmin (piece, block.frames - first);
        bytes.readInto (raw.data(), frameBytes * (size_t) count);
        LoopFileBlocks::deinterleave (raw.data(), numChannels, count, fileAudio, first);
    }

    return LoopFileBlocks::toTarget (fileAudio, *conversion, target.numChannels, block.outLength);
}

std::vector<HistorySnapshot> LoopFileReader::decodeAll (const std::vector<Block>& blocks) const
{
    std::vector<HistorySnapshot> entries;
    entries.reserve (blocks.size());

    for (auto& block : blocks)
        entries.push_back ({ decode (block), block.outLength });

    return entries;
}
