#include "engine/files/LoopFileReader.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/Base64Text.h"
#include "engine/files/LoopFileNumbers.h"
#include "engine/looper/LoopHistory.h"

#include <cstring>
#include <limits>

namespace
{
    constexpr int maxFileChannels = 8;
    constexpr int decodedFileChannels = 2;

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
    const auto channels = integerAttribute (root, "numChannels", 2);

    if (loopLength < 1 || ! AudioFileReading::isAcceptedSampleRate (fileRate) || channels < 1 || channels > maxFileChannels)
        return {};

    numChannels = (int) channels;
    conversion.emplace (fileRate, target.sampleRate);

    const auto loopBlock = planBlock (root.getStringAttribute ("audioData"), loopLength);

    if (! loopBlock)
        return {};

    std::vector<Block> undoBlocks, redoBlocks;

    if (version == 2)
    {
        undoBlocks = planHistory (firstChildNamed (root, "UndoHistory"), "UndoItem");
        redoBlocks = planHistory (firstChildNamed (root, "RedoHistory"), "RedoItem");
        applyHistoryCap (undoBlocks, redoBlocks);
    }

    LoadedLoop loaded;
    loaded.length = loopBlock->outLength;
    loaded.audio = decode (*loopBlock);
    loaded.undo = decodeAll (undoBlocks);
    loaded.redo = decodeAll (redoBlocks);

    smoothLoopEnd (loaded.audio, loaded.length, target.fadeLength);

    for (auto* history : { &loaded.undo, &loaded.redo })
        for (auto& entry : *history)
            smoothLoopEnd (entry.audio, entry.length, target.fadeLength);

    return loaded;
}

std::optional<LoopFileReader::Block> LoopFileReader::planBlock (const juce::String& text, juce::int64 frames)
{
    if (text.isEmpty() || frames < 1 || frames > std::numeric_limits<int>::max())
        return {};

    const auto outLength = conversion->convertLength (frames, target.capacity);

    if (outLength < 1 || outLength > target.capacity)
        return {};

    const char* raw = text.toRawUTF8();
    const char* dot = std::strchr (raw, '.');

    if (dot == nullptr)
        return {};

    const auto count = LoopFileNumbers::parseInteger (raw); // stops at the dot at the latest
    const auto needed = frames * numChannels * (juce::int64) sizeof (float);

    if (count < needed || count > byteBudget)
        return {};

    byteBudget -= count;
    return Block { dot + 1, (int) frames, (int) outLength };
}

std::vector<LoopFileReader::Block> LoopFileReader::planHistory (const juce::XmlElement* history, const char* itemName)
{
    std::vector<Block> blocks;

    if (history == nullptr)
        return blocks;

    for (auto* item : history->getChildIterator())
        if (item->getTagName().equalsIgnoreCase (itemName))
            if (auto block = planBlock (item->getStringAttribute ("audioData"), integerAttribute (*item, "length", 0)))
                blocks.push_back (*block);

    return blocks;
}

juce::int64 LoopFileReader::bytesOf (const Block& block) const noexcept
{
    return (juce::int64) target.numChannels * block.outLength * (juce::int64) sizeof (float);
}

void LoopFileReader::applyHistoryCap (std::vector<Block>& undo, std::vector<Block>& redo) const
{
    const auto trim = LoopHistory::planTrim (
        undo, redo, [this] (const Block& block) { return bytesOf (block); },
        0, historyCap, LoopHistory::TrimOrder::fileBeingRead);

    undo.erase (undo.begin(), undo.begin() + (std::ptrdiff_t) trim.undo);
    redo.erase (redo.begin(), redo.begin() + (std::ptrdiff_t) trim.redo);
}

juce::AudioBuffer<float> LoopFileReader::decode (const Block& block) const
{
    const int fileChannels = juce::jmin (decodedFileChannels, numChannels);
    juce::AudioBuffer<float> fileAudio (fileChannels, block.frames);
    Base64Text::Decoder bytes (block.data);

    // Decoded a piece at a time, so that the raw bytes never need a buffer of their own.
    constexpr int piece = 4096;
    const size_t frameBytes = (size_t) numChannels * sizeof (float);
    std::vector<juce::uint8> raw (frameBytes * piece);

    for (int first = 0; first < block.frames; first += piece)
    {
        const int count = juce::jmin (piece, block.frames - first);
        bytes.readInto (raw.data(), frameBytes * (size_t) count);

        for (int c = 0; c < fileChannels; ++c)
        {
            float* samples = fileAudio.getWritePointer (c, first);

            for (int frame = 0; frame < count; ++frame)
            {
                const auto word = juce::ByteOrder::littleEndianInt (raw.data() + (size_t) frame * frameBytes + (size_t) c * sizeof (float));
                std::memcpy (samples + frame, &word, sizeof (float));
            }
        }
    }

    juce::AudioBuffer<float> out (target.numChannels, block.outLength);

    for (int c = 0; c < target.numChannels; ++c)
    {
        if (c < fileChannels)
            conversion->convert (fileAudio.getReadPointer (c), block.frames, out.getWritePointer (c), block.outLength);
        else if (fileChannels == 1)
            out.copyFrom (c, 0, out, 0, 0, block.outLength);
        else
            out.clear (c, 0, block.outLength);
    }

    return out;
}

std::vector<HistorySnapshot> LoopFileReader::decodeAll (const std::vector<Block>& blocks) const
{
    std::vector<HistorySnapshot> entries;
    entries.reserve (blocks.size());

    for (auto& block : blocks)
        entries.push_back ({ decode (block), block.outLength });

    return entries;
}
