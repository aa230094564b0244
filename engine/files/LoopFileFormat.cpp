/*
 * Saves a loop with its undo and redo history as an XML document with base-64 audio, and loads it
 * back. Saving goes through a temporary file that replaces the target only once every byte is
 * written; createDocument builds the same kind of document as a tree in memory. Loading tries the
 * one-pass reader first and falls back to parsing the whole document only when that reader can't
 * decide on the form. A refusal by the one-pass reader is final. Both ways of loading give an
 * empty result on failure.
 */
#include "engine/files/LoopFileFormat.h"

#include "engine/files/AudioFileReading.h"
#include "engine/files/Base64Text.h"
#include "engine/files/CheckedFileStream.h"
#include "engine/files/LoopFileBlocks.h"
#include "engine/files/LoopFileReader.h"
#include "engine/files/LoopFileStreamReader.h"
#include "engine/files/LoopFileWriter.h"
#include "engine/looper/LoopHistory.h"
#include "engine/files/SafeXmlText.h"

#include <cstring>

namespace
{
    // Upper bounds of the markup around the audio texts, for keeping a saved file within its limit.
    constexpr juce::int64 documentOverhead = 512;
    constexpr juce::int64 itemOverhead = 128;

    // The new item belongs to history, and the returned pointer only refers to it.
    juce::XmlElement* addItem (juce::XmlElement& history, const char* itemName, int index,
                               const HistorySnapshot& entry, int numChannels)
    {
        auto* item = history.createNewChildElement (itemName);
        item->setAttribute ("index", index);
        item->setAttribute ("length", entry.length);
        item->setAttribute ("audioData", LoopFileFormat::encodeLoopAudio (entry.audio, entry.length, numChannels));
        return item;
    }

    /** The file opened for reading when it is a regular file of 1 .. maxFileBytes bytes, its size
        in `size`; nothing for anything else, decided before a byte is read. */
    std::unique_ptr<juce::FileInputStream> openLoopFile (const juce::File& file, juce::int64& size)
    {
        // Comes before the open, since opening a FIFO could block until something writes to it.
        if (! AudioFileReading::isRegularFile (file))
            return {};

        size = file.getSize();

        if (size < 1 || size > LoopFileFormat::maxFileBytes)
            return {};

        auto in = std::make_unique<juce::FileInputStream> (file);

        if (! in->openedOk())
            return {};

        return in;
    }

    /** True when the one-pass reader decides on the stream, its verdict then in `result`; false
        for a file in another form, which only the general reader can decide on. */
    bool decidedInOnePass (juce::InputStream& stream, juce::int64 numBytes, const LoopTarget& target, juce::int64 historyCap,
                           std::optional<LoadedLoop>& result)
    {
        // Filled apart from result, so that a partly read loop is dropped when the stream turns
        // out to be in another form.
        LoadedLoop loaded;

        switch (LoopFileStreamReader (stream, numBytes, target, historyCap).read (loaded))
        {
            case LoopFileStreamReader::Verdict::loaded: result = std::move (loaded); return true;
            case LoopFileStreamReader::Verdict::refused: result.reset(); return true;
            case LoopFileStreamReader::Verdict::otherForm: break;
        }

        // The stream may have been read part of the way by now, so the caller has to start again
        // from the first byte.
        return false;
    }
}

//==============================================================================
juce::File LoopFileFormat::withLoopFileExtension (const juce::File& file)
{
    // An extension that differs only in letter case is kept as it is.
    return file.hasFileExtension (fileExtension) ? file : file.withFileExtension (fileExtension);
}

juce::String LoopFileFormat::encodeLoopAudio (const juce::AudioBuffer<float>& audio, int frames, int numChannels)
{
    frames = juce::jmax (0, frames);
    // Starts zeroed, so frames past the buffer's end and channels it doesn't have are written as
    // silence.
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
            // Samples are interleaved by frame: with 2 channels, channel 1 of frame 3 is word 7,
            // at byte 28.
            std::memcpy (out + ((size_t) frame * (size_t) numChannels + (size_t) c) * sizeof (float), &word, sizeof (word));
        }
    }

    return Base64Text::encode (static_cast<const juce::uint8*> (block.getData()), block.getSize());
}

LoopHistory::Trim LoopFileFormat::planHistoryWrite (int numChannels, int loopLength, const std::vector<HistorySnapshot>& undo,
                                                    const std::vector<HistorySnapshot>& redo, juce::int64 maxTextBytes)
{
    // Measures an entry's text without encoding it. For 1000 frames of 2 channels, 8000 bytes make
    // 4 digits, a dot and 10667 characters, which with the overhead comes to 10800.
    const auto textOf = [numChannels] (const HistorySnapshot& entry) {
        return itemOverhead + Base64Text::encodedLength ((juce::int64) juce::jmax (0, entry.length) * numChannels * (juce::int64) sizeof (float));
    };

    const auto loopText = documentOverhead + Base64Text::encodedLength ((juce::int64) loopLength * numChannels * (juce::int64) sizeof (float));
    return LoopHistory::planTrim (undo, redo, textOf, loopText, maxTextBytes, LoopHistory::TrimOrder::fileBeingWritten);
}

std::unique_ptr<juce::XmlElement> LoopFileFormat::createDocument (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                                                                  const std::vector<HistorySnapshot>& undo,
                                                                  const std::vector<HistorySnapshot>& redo,
                                                                  juce::int64 maxTextBytes)
{
    // The loop's channel count applies to the history too: an entry with fewer channels gets
    // silent ones, and one with more loses the rest.
    const int numChannels = loop.getNumChannels();
    const auto trim = planHistoryWrite (numChannels, loopLength, undo, redo, maxTextBytes);
    const auto firstUndo = trim.undo, firstRedo = trim.redo;

    auto root = std::make_unique<juce::XmlElement> ("WisetapeFile");
    root->setAttribute ("version", writtenVersion);
    root->setAttribute ("loopLength", loopLength);
    root->setAttribute ("sampleRate", sampleRate);
    root->setAttribute ("numChannels", numChannels);
    root->setAttribute ("audioData", encodeLoopAudio (loop, loopLength, numChannels));

    auto* undoElement = root->createNewChildElement ("UndoHistory");
    undoElement->setAttribute ("count", (int) (undo.size() - firstUndo));

    // Entries before firstUndo are left out and the indexes start again at 0: of 5 entries with
    // firstUndo at 2, entries 2 to 4 are written as 0 to 2 and count is 3. The redo list below
    // works the same way.
    for (auto i = firstUndo; i < undo.size(); ++i)
        addItem (*undoElement, "UndoItem", (int) (i - firstUndo), undo[i], numChannels);

    auto* redoElement = root->createNewChildElement ("RedoHistory");
    redoElement->setAttribute ("count", (int) (redo.size() - firstRedo));

    for (auto i = firstRedo; i < redo.size(); ++i)
        addItem (*redoElement, "RedoItem", (int) (i - firstRedo), redo[i], numChannels);

    return root;
}

bool LoopFileFormat::writeFile (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                                const std::vector<HistorySnapshot>& undo, const std::vector<HistorySnapshot>& redo,
                                const juce::File& target, juce::int64 maxTextBytes)
{
    // Written to a file of its own first, so that a failed write leaves an existing target as it
    // was. The temporary file is deleted when this object goes out of scope.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the file before it is moved over the target.
        CheckedFileStream stream (temporary.getFile());
        LoopFileWriter (stream).writeDocument (loop, loopLength, sampleRate, undo, redo, maxTextBytes);

        // The one place where write failures are looked at: the stream remembers them from any
        // point of the document.
        if (! stream.finish())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
bool LoopFileFormat::readFileBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    juce::int64 size = 0;
    const auto in = openLoopFile (file, size);

    if (in == nullptr)
        return false;

    bytes.setSize ((size_t) size);
    auto* data = static_cast<char*> (bytes.getData());

    // One read call returns at most about 2 GiB on Linux, so a file at the limit takes two.
    for (juce::int64 done = 0; done < size;)
    {
        // Pieces of at most 64 MiB (1 << 26 bytes) keep the count within an int.
        const auto count = in->read (data + done, (int) juce::jmin ((juce::int64) 1 << 26, size - done));

        // A 0 before size is reached can mean that the file has become shorter since it was
        // measured, and a partial file is not accepted.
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

    {
        // With false the stream reads bytes in place and holds no copy, so it has to be gone
        // before bytes is moved from below.
        juce::MemoryInputStream stream (bytes, false);
        std::optional<LoadedLoop> result;

        if (decidedInOnePass (stream, numBytes, target, historyCap, result))
            return result;
    }

    return readThroughDocument (std::move (bytes), target, historyCap);
}

// Reads straight from the file, so the usual form never needs the whole file in memory; only a
// file in another form is loaded in full.
std::optional<LoadedLoop> LoopFileFormat::readFile (const juce::File& file, const LoopTarget& target, juce::int64 historyCap)
{
    if (target.numChannels < 1)
        return {};

    {
        juce::int64 size = 0;
        const auto stream = openLoopFile (file, size);

        if (stream == nullptr)
            return {};

        std::optional<LoadedLoop> result;

        if (decidedInOnePass (*stream, size, target, historyCap, result))
            return result;
    }

    juce::MemoryBlock bytes;

    // Opens the file anew and checks its kind and size again, since the first stream may be partly
    // consumed and is closed by now.
    if (! readFileBytes (file, bytes))
        return {};

    return readThroughDocument (std::move (bytes), target, historyCap);
}

std::optional<LoadedLoop> LoopFileFormat::readThroughDocument (juce::MemoryBlock bytes, const LoopTarget& target, juce::int64 historyCap)
{
    // Kept from the start, because bytes grows by one and is then emptied, while the conversion
    // and the budget both need the original size.
    const auto numBytes = (juce::int64) bytes.getSize();

    if (numBytes < 1 || numBytes > maxFileBytes || target.numChannels < 1)
        return {};

    // The framework's conversion reads one byte past a text that is a byte-order mark alone, so
    // a zero follows the bytes.
    bytes.ensureSize ((size_t) numBytes + 1, true);
    std::unique_ptr<juce::XmlElement> root;

    {
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) numBytes);
        // text is a copy, so the raw bytes can be freed before the parser needs memory of its own.
        // text itself goes at the end of this scope, before the reader runs.
        bytes.reset();

        // Has to come before parseXML, so that a text refused here never reaches the parser.
        if (text.isEmpty() || ! SafeXmlText::isSafeToParse (text, maxElementDepth))
            return {};

        root = juce::parseXML (text);
    }

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("WisetapeFile"))
        return {};

    // The budget follows from the size of the input and not from anything the document claims:
    // 4000 bytes allow its blocks 3003 bytes together.
    return LoopFileReader (*root, target, LoopFileBlocks::textByteBudget (numBytes), historyCap).read();
}
