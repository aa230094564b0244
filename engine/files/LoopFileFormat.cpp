#include "engine/files/LoopFileFormat.h"

#include "engine/files/AudioFileReading.h"
#include "engine/looper/LoopHistory.h"
#include "engine/files/RateConversion.h"
#include "engine/files/SafeXmlText.h"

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
    /** The framework's base-64 alphabet ".ABC...Zabc...z0123456789+"; other characters in range
        count 0. */
    constexpr char base64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    struct Base64Values
    {
        juce::uint8 value[256] {};

        constexpr Base64Values()
        {
            for (int i = 0; i < 64; ++i)
                value[(unsigned char) base64Alphabet[i]] = (juce::uint8) i;
        }
    };

    constexpr Base64Values base64Values;

    /** The bytes of an audio block text as juce::MemoryBlock::fromBase64Encoding produces them:
        characters '+' to 'z' carry six bits each, least significant first, others are skipped,
        and past the last character every byte is 0. */
    class Base64Bytes
    {
    public:
        explicit Base64Bytes (const char* afterDot) noexcept : next (afterDot) {}

        juce::uint8 read() noexcept
        {
            while (numBits < 8 && *next != 0)
            {
                const auto c = (unsigned char) *next++;

                if (isGroup (c))
                {
                    bits |= (juce::uint32) base64Values.value[c] << numBits;
                    numBits += 6;
                }
            }

            const auto byte = (juce::uint8) (bits & 0xff);
            bits >>= 8;
            numBits = juce::jmax (0, numBits - 8);
            return byte;
        }

        /** The next `count` bytes, as `count` calls of read() would give them. */
        void readInto (juce::uint8* out, size_t count) noexcept
        {
            for (size_t done = 0; done < count;)
            {
                // Four characters that all carry bits make three whole bytes; the tests stop at
                // the text's end, which carries none.
                const auto* c = reinterpret_cast<const unsigned char*> (next);

                if (numBits == 0 && count - done >= 3
                    && isGroup (c[0]) && isGroup (c[1]) && isGroup (c[2]) && isGroup (c[3]))
                {
                    const auto v = (juce::uint32) base64Values.value[c[0]]
                                 | (juce::uint32) base64Values.value[c[1]] << 6
                                 | (juce::uint32) base64Values.value[c[2]] << 12
                                 | (juce::uint32) base64Values.value[c[3]] << 18;
                    out[done] = (juce::uint8) v;
                    out[done + 1] = (juce::uint8) (v >> 8);
                    out[done + 2] = (juce::uint8) (v >> 16);
                    done += 3;
                    next += 4;
                    continue;
                }

                out[done++] = read();
            }
        }

    private:
        static constexpr bool isGroup (unsigned char c) noexcept { return c >= '+' && c <= 'z'; }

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

        /** Leaves out the entries beyond the history cap, in the order a file being read takes. */
        void applyHistoryCap (std::vector<Block>& undo, std::vector<Block>& redo) const
        {
            const auto trim = LoopHistory::planTrim (undo, redo, [this] (const Block& block) { return bytesOf (block); },
                                                     0, historyCap, LoopHistory::TrimOrder::fileBeingRead);

            undo.erase (undo.begin(), undo.begin() + (std::ptrdiff_t) trim.undo);
            redo.erase (redo.begin(), redo.begin() + (std::ptrdiff_t) trim.redo);
        }

        /** The block's first two channels, deinterleaved and converted to the target's rate; a
            one-channel file fills every target channel. */
        juce::AudioBuffer<float> decode (const Block& block) const
        {
            const int fileChannels = juce::jmin (decodedFileChannels, numChannels);
            juce::AudioBuffer<float> fileAudio (fileChannels, block.frames);
            Base64Bytes bytes (block.data);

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

    /** The text juce::MemoryBlock::toBase64Encoding gives for these bytes, written straight into
        the string's buffer three bytes at a time rather than six bits at a time. */
    juce::String toBase64Text (const juce::uint8* bytes, size_t numBytes)
    {
        const auto numChars = (numBytes * 8 + 5) / 6;

        juce::String text ((unsigned int) numBytes);
        const auto prefixBytes = text.getNumBytesAsUTF8();
        text.preallocateBytes (prefixBytes + 2 + numChars);
        char* out = text.getCharPointer().getAddress() + prefixBytes;
        *out++ = '.';

        size_t i = 0;

        for (; i + 3 <= numBytes; i += 3)
        {
            const auto v = (juce::uint32) bytes[i] | (juce::uint32) bytes[i + 1] << 8 | (juce::uint32) bytes[i + 2] << 16;
            out[0] = base64Alphabet[v & 63];
            out[1] = base64Alphabet[(v >> 6) & 63];
            out[2] = base64Alphabet[(v >> 12) & 63];
            out[3] = base64Alphabet[v >> 18];
            out += 4;
        }

        // The last one or two bytes, the bits past them 0.
        juce::uint32 rest = 0;

        for (size_t j = 0; i + j < numBytes; ++j)
            rest |= (juce::uint32) bytes[i + j] << (8 * j);

        for (size_t k = 0; k < numChars - i / 3 * 4; ++k)
            *out++ = base64Alphabet[(rest >> (6 * k)) & 63];

        *out = 0;
        return text;
    }

    //==============================================================================
    /** The framework's text form of an XML tree (juce::XmlElement::writeTo with the default
        TextFormat: the UTF-8 declaration, two-space indents, CR LF, attributes wrapped after 60
        characters), byte for byte, but with one write per run of plain text instead of one per
        character: a loop file's audio is hundreds of megabytes of attribute text. */
    class XmlTextWriter
    {
    public:
        explicit XmlTextWriter (juce::OutputStream& stream) : out (stream) {}

        void writeDocument (const juce::XmlElement& root)
        {
            put ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            put (newLine);
            put (newLine);
            writeElement (root, 0);
            put (newLine);
        }

    private:
        static constexpr const char* newLine = "\r\n";
        static constexpr int lineWrapLength = 60;

        juce::OutputStream& out;
        juce::int64 position = 0;

        void put (const char* text, size_t numBytes)
        {
            out.write (text, numBytes);
            position += (juce::int64) numBytes;
        }

        void put (const char* text) { put (text, std::strlen (text)); }
        void put (const juce::String& text)
        {
            const char* raw = text.toRawUTF8();
            put (raw, std::strlen (raw));
        }
        void putByte (char c) { put (&c, 1); }

        void spaces (size_t count)
        {
            out.writeRepeatedByte (' ', count);
            position += (juce::int64) count;
        }

        /** The characters the framework writes as they are. */
        struct LegalCharacters
        {
            bool legal[128] {};

            constexpr LegalCharacters()
            {
                for (int c = 0; c < 128; ++c)
                    legal[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

                for (const char* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
                    legal[(int) *c] = true;
            }
        };

        static bool isLegal (juce::uint32 c) noexcept
        {
            static constexpr LegalCharacters table;
            return c < 128 && table.legal[c];
        }

        /** As the framework escapes text: plain runs go out whole, every other character is
            decoded and written as the framework does. */
        void escaped (const juce::String& text, bool changeNewLines)
        {
            const char* raw = text.toRawUTF8();
            const size_t numBytes = std::strlen (raw);

            for (size_t i = 0; i < numBytes;)
            {
                size_t runEnd = i;

                while (runEnd < numBytes && isLegal ((unsigned char) raw[runEnd]))
                    ++runEnd;

                put (raw + i, runEnd - i);

                if (runEnd == numBytes)
                    return;

                juce::CharPointer_UTF8 p (raw + runEnd);
                const auto character = (juce::uint32) p.getAndAdvance();
                i = (size_t) (p.getAddress() - raw);

                if (character == 0)
                    return;

                if (isLegal (character))
                {
                    putByte ((char) character);
                    continue;
                }

                switch (character)
                {
                    case '&':  put ("&amp;"); break;
                    case '"':  put ("&quot;"); break;
                    case '>':  put ("&gt;"); break;
                    case '<':  put ("&lt;"); break;

                    case '\n':
                    case '\r':
                        if (! changeNewLines)
                        {
                            putByte ((char) character);
                            break;
                        }
                        JUCE_FALLTHROUGH
                    default:
                        put ("&#" + juce::String ((int) character) + ";");
                        break;
                }
            }
        }

        void writeElement (const juce::XmlElement& element, int indentation)
        {
            spaces ((size_t) indentation);

            if (element.isTextElement())
            {
                escaped (element.getText(), false);
                return;
            }

            const auto& tagName = element.getTagName();
            putByte ('<');
            put (tagName);

            const auto attributeIndent = (size_t) (indentation + tagName.length() + 1);
            int lineLength = 0;

            for (int i = 0; i < element.getNumAttributes(); ++i)
            {
                if (lineLength > lineWrapLength)
                {
                    put (newLine);
                    spaces (attributeIndent);
                    lineLength = 0;
                }

                const auto start = position;
                putByte (' ');
                put (element.getAttributeName (i));
                put ("=\"", 2);
                escaped (element.getAttributeValue (i), true);
                putByte ('"');
                lineLength += (int) (position - start);
            }

            if (element.getNumChildElements() == 0)
            {
                put ("/>", 2);
                return;
            }

            putByte ('>');
            bool lastWasText = false;

            for (auto* child : element.getChildIterator())
            {
                if (child->isTextElement())
                {
                    escaped (child->getText(), false);
                    lastWasText = true;
                    continue;
                }

                if (! lastWasText)
                    put (newLine);

                writeElement (*child, lastWasText ? 0 : indentation + 2);
                lastWasText = false;
            }

            if (! lastWasText)
            {
                put (newLine);
                spaces ((size_t) indentation);
            }

            put ("</", 2);
            put (tagName);
            putByte ('>');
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

    return toBase64Text (static_cast<const juce::uint8*> (block.getData()), block.getSize());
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

    const auto loopText = documentOverhead + encodedLength ((juce::int64) loopLength * numChannels * (juce::int64) sizeof (float));
    const auto trim = LoopHistory::planTrim (undo, redo, textOf, loopText, maxTextBytes, LoopHistory::TrimOrder::fileBeingWritten);
    const auto firstUndo = trim.undo, firstRedo = trim.redo;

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
        XmlTextWriter (stream).writeDocument (document);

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
