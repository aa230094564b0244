#include "LoopFileFormat.h"

#include "AudioFileReading.h"
#include "RateConversion.h"
#include "SafeXmlText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    constexpr int maxFileChannels = 8;
    constexpr int decodedFileChannels = 2;

    // Upper bounds of the markup around the audio texts, for keeping a saved file within its limit.
    constexpr juce::int64 documentOverhead = 512;
    constexpr juce::int64 itemOverhead = 128;

    //==============================================================================
    /** Reads an integer attribute as the framework does (leading spaces, a sign, the digits up to
        the first other character), but in 64 bits and saturating, so that no claim wraps round
        into a plausible value. */
    juce::int64 parseInteger (const char* text) noexcept
    {
        constexpr auto saturated = std::numeric_limits<juce::int64>::max() / 16;

        while (juce::CharacterFunctions::isWhitespace (*text))
            ++text;

        const bool negative = (*text == '-');

        if (negative)
            ++text;

        juce::int64 value = 0;

        for (; *text >= '0' && *text <= '9'; ++text)
            value = juce::jmin (saturated, value * 10 + (*text - '0'));

        return negative ? -value : value;
    }

    juce::int64 integerAttribute (const juce::XmlElement& element, const char* name, juce::int64 defaultValue)
    {
        if (! element.hasAttribute (name))
            return defaultValue;

        return parseInteger (element.getStringAttribute (name).toRawUTF8());
    }

    /** Reads a number attribute with the standard library's exact conversion rather than the
        framework's, whose exponent overflows on hostile text; 0 when missing or out of range. */
    double numberAttribute (const juce::XmlElement& element, const char* name) noexcept
    {
        const char* text = element.getStringAttribute (name).toRawUTF8();

        while (juce::CharacterFunctions::isWhitespace (*text))
            ++text;

        if (*text == '+')
            ++text;

        double value = 0.0;
        const auto result = std::from_chars (text, text + std::strlen (text), value);
        return result.ec == std::errc() ? value : 0.0;
    }

    const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
    {
        for (auto* child : parent.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    //==============================================================================
    /** The bytes of an audio block text as juce::MemoryBlock::fromBase64Encoding produces them,
        one at a time: characters '+' to 'z' carry six bits each, least significant first, others
        are skipped, and past the last character every byte is 0. */
    class Base64Bytes
    {
    public:
        explicit Base64Bytes (const char* afterDot) noexcept : next (afterDot) {}

        juce::uint8 read() noexcept
        {
            while (numBits < 8 && *next != 0)
            {
                const auto c = (unsigned char) *next++;

                if (c >= '+' && c <= 'z')
                {
                    bits |= (juce::uint32) valueOf (c) << numBits;
                    numBits += 6;
                }
            }

            const auto byte = (juce::uint8) (bits & 0xff);
            bits >>= 8;
            numBits = juce::jmax (0, numBits - 8);
            return byte;
        }

        float readFloat() noexcept
        {
            juce::uint32 word = read();
            word |= (juce::uint32) read() << 8;
            word |= (juce::uint32) read() << 16;
            word |= (juce::uint32) read() << 24;

            float sample;
            std::memcpy (&sample, &word, sizeof (sample));
            return sample;
        }

    private:
        // The framework's alphabet ".ABC...Zabc...z0123456789+"; other characters in range count 0.
        static constexpr int valueOf (unsigned char c) noexcept
        {
            return c == '+'               ? 63
                 : (c >= 'A' && c <= 'Z') ? c - 'A' + 1
                 : (c >= 'a' && c <= 'z') ? c - 'a' + 27
                 : (c >= '0' && c <= '9') ? c - '0' + 53
                                          : 0;
        }

        const char* next;
        juce::uint32 bits = 0;
        int numBits = 0;
    };

    //==============================================================================
    /** Reads a parsed loop file. Every audio block is checked first (its frame count against the
        capacity, its byte count against its frames and against what the file's text can carry)
        and only the blocks that pass and fit the history cap are decoded. */
    class LoopFileReader
    {
    public:
        LoopFileReader (const juce::XmlElement& rootElement, const LoopTarget& loopTarget,
                        juce::int64 textBudget, juce::int64 cap)
            : root (rootElement), target (loopTarget), byteBudget (textBudget), historyCap (cap) {}

        std::optional<LoadedLoop> read()
        {
            const auto version = integerAttribute (root, "version", 0);

            if (version != 1 && version != 2)
                return {};

            const auto loopLength = integerAttribute (root, "loopLength", 0);
            const auto fileRate = numberAttribute (root, "sampleRate");
            const auto channels = integerAttribute (root, "numChannels", 2);

            if (loopLength < 1 || ! isPlausibleRate (fileRate) || channels < 1 || channels > maxFileChannels)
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

        static bool isPlausibleRate (double rate) noexcept
        {
            return std::isfinite (rate) && rate >= AudioFileReading::minSampleRate && rate <= AudioFileReading::maxSampleRate;
        }

        std::optional<Block> planBlock (const juce::String& text, juce::int64 frames)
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

            const auto count = parseInteger (raw); // stops at the dot at the latest
            const auto needed = frames * numChannels * (juce::int64) sizeof (float);

            if (count < needed || count > byteBudget)
                return {};

            byteBudget -= count;
            return Block { dot + 1, (int) frames, (int) outLength };
        }

        std::vector<Block> planHistory (const juce::XmlElement* history, const char* itemName)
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

        juce::int64 bytesOf (const Block& block) const noexcept
        {
            return (juce::int64) target.numChannels * block.outLength * (juce::int64) sizeof (float);
        }

        /** As the live history trims itself: the oldest undo entries go first and the newest stays;
            then, since a file may hold more than the live history ever does, the redo entries
            furthest from the loop, and last the newest undo entry. */
        void applyHistoryCap (std::vector<Block>& undo, std::vector<Block>& redo) const
        {
            juce::int64 sum = 0;

            for (auto* blocks : { &undo, &redo })
                for (auto& block : *blocks)
                    sum += bytesOf (block);

            size_t undoDropped = 0, redoDropped = 0;

            while (sum > historyCap && undo.size() - undoDropped > 1)
                sum -= bytesOf (undo[undoDropped++]);

            while (sum > historyCap && redoDropped < redo.size())
                sum -= bytesOf (redo[redoDropped++]);

            if (sum > historyCap && undoDropped < undo.size())
                undoDropped = undo.size();

            undo.erase (undo.begin(), undo.begin() + (std::ptrdiff_t) undoDropped);
            redo.erase (redo.begin(), redo.begin() + (std::ptrdiff_t) redoDropped);
        }

        /** The block's first two channels, deinterleaved and converted to the target's rate; a
            one-channel file fills every target channel. */
        juce::AudioBuffer<float> decode (const Block& block) const
        {
            const int fileChannels = juce::jmin (decodedFileChannels, numChannels);
            juce::AudioBuffer<float> fileAudio (fileChannels, block.frames);
            Base64Bytes bytes (block.data);

            for (int frame = 0; frame < block.frames; ++frame)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    const float sample = bytes.readFloat();

                    if (c < fileChannels)
                        fileAudio.setSample (c, frame, sample);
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

        std::vector<HistorySnapshot> decodeAll (const std::vector<Block>& blocks) const
        {
            std::vector<HistorySnapshot> entries;
            entries.reserve (blocks.size());

            for (auto& block : blocks)
                entries.push_back ({ decode (block), block.outLength });

            return entries;
        }
    };

    //==============================================================================
    /** A file stream for the document's many small writes that buffers them, writes in large
        blocks and remembers any failure: the framework's XML writer ignores the writes' results,
        and a short write (a full disk) isn't always reported by the file stream's status. */
    class CheckedFileStream : public juce::OutputStream
    {
    public:
        explicit CheckedFileStream (const juce::File& file)
            : out (file, 0), buffer (bufferSize)
        {
            failed = ! out.openedOk();
        }

        bool write (const void* data, size_t numBytes) override
        {
            if (failed)
                return false;

            if (buffered + numBytes > bufferSize && ! flushBuffer())
                return false;

            if (numBytes > bufferSize)
                failed = ! out.write (data, numBytes);
            else
                std::memcpy (buffer.getData() + (std::ptrdiff_t) std::exchange (buffered, buffered + numBytes), data, numBytes);

            position += (juce::int64) numBytes;
            return ! failed;
        }

        void flush() override
        {
            if (flushBuffer())
            {
                out.flush();
                failed = out.getStatus().failed();
            }
        }

        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        /** Writes what is buffered and syncs the file; true when every byte reached it. */
        bool finish()
        {
            flush();
            return ! failed;
        }

    private:
        static constexpr size_t bufferSize = 1 << 20;

        juce::FileOutputStream out; // unbuffered: every write's result is its own
        juce::HeapBlock<char> buffer;
        size_t buffered = 0;
        juce::int64 position = 0;
        bool failed = false;

        bool flushBuffer()
        {
            if (! failed && buffered > 0)
                failed = ! out.write (buffer.getData(), std::exchange (buffered, (size_t) 0));

            return ! failed;
        }
    };

    juce::XmlElement* addItem (juce::XmlElement& history, const char* itemName, int index,
                               const HistorySnapshot& entry, int numChannels)
    {
        auto* item = history.createNewChildElement (itemName);
        item->setAttribute ("index", index);
        item->setAttribute ("length", entry.length);
        item->setAttribute ("audioData", LoopFileFormat::encodeLoopAudio (entry.audio, entry.length, numChannels));
        return item;
    }
}

//==============================================================================
juce::File LoopFileFormat::withLoopFileExtension (const juce::File& file)
{
    return file.hasFileExtension (fileExtension) ? file : file.withFileExtension (fileExtension);
}

juce::String LoopFileFormat::encodeLoopAudio (const juce::AudioBuffer<float>& audio, int frames, int numChannels)
{
    frames = juce::jmax (0, frames);
    juce::MemoryBlock block ((size_t) frames * (size_t) numChannels * sizeof (float), true);
    auto* out = static_cast<char*> (block.getData());
    const int available = juce::jmin (frames, audio.getNumSamples());

    for (int c = 0; c < juce::jmin (numChannels, audio.getNumChannels()); ++c)
    {
        const auto* samples = audio.getReadPointer (c);

        for (int frame = 0; frame < available; ++frame)
        {
            juce::uint32 word;
            std::memcpy (&word, samples + frame, sizeof (word));
            word = juce::ByteOrder::swapIfBigEndian (word);
            std::memcpy (out + ((size_t) frame * (size_t) numChannels + (size_t) c) * sizeof (float), &word, sizeof (word));
        }
    }

    return block.toBase64Encoding();
}

juce::int64 LoopFileFormat::encodedLength (juce::int64 numBytes) noexcept
{
    return juce::String (numBytes).length() + 1 + (numBytes * 8 + 5) / 6;
}

std::unique_ptr<juce::XmlElement> LoopFileFormat::createDocument (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                                                                  const std::vector<HistorySnapshot>& undo,
                                                                  const std::vector<HistorySnapshot>& redo,
                                                                  juce::int64 maxTextBytes)
{
    const int numChannels = loop.getNumChannels();
    const auto textOf = [numChannels] (const HistorySnapshot& entry)
    {
        return itemOverhead + encodedLength ((juce::int64) juce::jmax (0, entry.length) * numChannels * (juce::int64) sizeof (float));
    };

    auto total = documentOverhead + encodedLength ((juce::int64) loopLength * numChannels * (juce::int64) sizeof (float));

    for (auto* history : { &undo, &redo })
        for (auto& entry : *history)
            total += textOf (entry);

    size_t firstUndo = 0, firstRedo = 0;

    while (total > maxTextBytes && firstUndo < undo.size())
        total -= textOf (undo[firstUndo++]);

    while (total > maxTextBytes && firstRedo < redo.size())
        total -= textOf (redo[firstRedo++]);

    auto root = std::make_unique<juce::XmlElement> ("WisetapeFile");
    root->setAttribute ("version", writtenVersion);
    root->setAttribute ("loopLength", loopLength);
    root->setAttribute ("sampleRate", sampleRate);
    root->setAttribute ("numChannels", numChannels);
    root->setAttribute ("audioData", encodeLoopAudio (loop, loopLength, numChannels));

    auto* undoElement = root->createNewChildElement ("UndoHistory");
    undoElement->setAttribute ("count", (int) (undo.size() - firstUndo));

    for (auto i = firstUndo; i < undo.size(); ++i)
        addItem (*undoElement, "UndoItem", (int) (i - firstUndo), undo[i], numChannels);

    auto* redoElement = root->createNewChildElement ("RedoHistory");
    redoElement->setAttribute ("count", (int) (redo.size() - firstRedo));

    for (auto i = firstRedo; i < redo.size(); ++i)
        addItem (*redoElement, "RedoItem", (int) (i - firstRedo), redo[i], numChannels);

    return root;
}

bool LoopFileFormat::writeDocument (const juce::XmlElement& document, const juce::File& target)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        CheckedFileStream stream (temporary.getFile());
        document.writeTo (stream);

        if (! stream.finish())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
bool LoopFileFormat::readFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (! AudioFileReading::isRegularFile (file))
        return false;

    const auto size = file.getSize();

    if (size < 1 || size > maxFileBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    bytes.setSize ((size_t) size);
    auto* data = static_cast<char*> (bytes.getData());

    // One read call returns at most about 2 GiB on Linux, so a file at the limit takes two.
    for (juce::int64 done = 0; done < size;)
    {
        const auto count = in.read (data + done, (int) juce::jmin ((juce::int64) 1 << 26, size - done));

        if (count <= 0)
            return false;

        done += count;
    }

    return true;
}

std::optional<LoadedLoop> LoopFileFormat::read (juce::MemoryBlock bytes, const LoopTarget& target, juce::int64 historyCap)
{
    const auto numBytes = (juce::int64) bytes.getSize();

    if (numBytes < 1 || numBytes > maxFileBytes || target.numChannels < 1)
        return {};

    // The framework's conversion reads one byte past a text that is a byte-order mark alone, so
    // a zero follows the bytes.
    bytes.ensureSize ((size_t) numBytes + 1, true);
    std::unique_ptr<juce::XmlElement> root;

    {
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) numBytes);
        bytes.reset();

        if (text.isEmpty() || ! SafeXmlText::isSafeToParse (text, maxElementDepth))
            return {};

        root = juce::parseXML (text);
    }

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("WisetapeFile"))
        return {};

    // Every character of base-64 text carries six bits, so together the blocks' byte counts
    // can't honestly claim more than three quarters of the file.
    return LoopFileReader (*root, target, numBytes / 4 * 3 + 3, historyCap).read();
}
