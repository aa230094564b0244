/*
 * Streams a loop and its undo and redo histories as XML text, without building a tree first.
 * writeDocument stores the loop's channel count in numChannels before any tag goes out, because
 * writeAudio lays out the loop and the history entries alike by that count. Tags pass through
 * writeOpenTag, which stops short of the closing bracket so that its caller can choose ">" or
 * "/>". Audio attributes go on to writeAudio, which reuses two member buffers from piece to piece,
 * and put and spaces are the way to the stream.
 */
#include "engine/files/LoopFileWriter.h"

#include "engine/files/Base64Text.h"
#include "engine/files/LoopFileFormat.h"
#include "engine/looper/LoopHistory.h"

#include <cstring>

namespace
{
    constexpr const char* newLine = "\r\n";
    constexpr int lineWrapLength = 60;

    // Frames per piece of audio text: a multiple of three, so that every piece but the last
    // encodes whole groups of bytes and the pieces join into one text.
    constexpr int framesPerPiece = 3 * 8192;

    /** The text the framework's tree stores for a number attribute. */
    juce::String numberText (double value)
    {
        // Passing the number through a real attribute borrows the framework's own formatting of
        // doubles, so the digits match those of a tree.
        juce::XmlElement element ("n");
        element.setAttribute ("v", value);
        return element.getStringAttribute ("v");
    }
}

void LoopFileWriter::writeDocument (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                                    const std::vector<HistorySnapshot>& undo, const std::vector<HistorySnapshot>& redo,
                                    juce::int64 maxTextBytes)
{
    numChannels = loop.getNumChannels();
    const auto trim = LoopFileFormat::planHistoryWrite (numChannels, loopLength, undo, redo, maxTextBytes);

    put ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    put (newLine);
    put (newLine);

    writeOpenTag ("WisetapeFile", 0, { { "version", juce::String (LoopFileFormat::writtenVersion) }, { "loopLength", juce::String (loopLength) }, { "sampleRate", numberText (sampleRate) }, { "numChannels", juce::String (numChannels) }, { "audioData", {}, &loop, loopLength } });
    put (">");
    put (newLine);
    writeHistory ("UndoHistory", "UndoItem", undo, trim.undo);
    put (newLine);
    writeHistory ("RedoHistory", "RedoItem", redo, trim.redo);
    put (newLine);
    put ("</WisetapeFile>");
    put (newLine);
}

// `first` is the index of the oldest entry kept: five entries with first = 2 give a count of 3 and
// indexes 0 to 2. It must not exceed entries.size(), or the unsigned subtraction wraps and the
// test for an empty list misses.
void LoopFileWriter::writeHistory (const char* tagName, const char* itemName, const std::vector<HistorySnapshot>& entries, size_t first)
{
    constexpr int indentation = 2;
    writeOpenTag (tagName, indentation, { { "count", juce::String ((int) (entries.size() - first)) } });

    if (first == entries.size())
    {
        put ("/>");
        return;
    }

    put (">");

    for (auto i = first; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        put (newLine);
        writeOpenTag (itemName, indentation + 2, { { "index", juce::String ((int) (i - first)) }, { "length", juce::String (entry.length) }, { "audioData", {}, &entry.audio, entry.length } });
        put ("/>");
    }

    put (newLine);
    spaces (indentation);
    put ("</");
    put (tagName);
    put (">");
}

void LoopFileWriter::writeOpenTag (const char* tagName, int indentation, const std::vector<Attribute>& attributes)
{
    spaces (indentation);
    put ("<");
    put (tagName);

    // One for the '<'; the space put before each name does the rest. UndoItem at indentation 4
    // wraps to 4 + 8 + 1 = 13 spaces, then that space, so names line up.
    const auto attributeIndent = indentation + (int) std::strlen (tagName) + 1;
    size_t lineLength = 0;

    for (const auto& attribute : attributes)
    {
        // Tested only between attributes, so a long value stays whole and the first attribute
        // stays beside the tag name.
        if (lineLength > (size_t) lineWrapLength)
        {
            put (newLine);
            spaces (attributeIndent);
            lineLength = 0;
        }

        put (" ");
        put (attribute.name);
        put ("=\"");
        const auto valueLength = attribute.audio != nullptr ? writeAudio (*attribute.audio, attribute.frames)
                                                            : (put (attribute.value), (size_t) attribute.value.getNumBytesAsUTF8());
        put ("\"");
        // The 4 counts the space, the equals sign and both quotes: loopLength="48000" adds 4 + 10
        // + 5 = 19.
        lineLength += 4 + std::strlen (attribute.name) + valueLength;
    }
}

size_t LoopFileWriter::writeAudio (const juce::AudioBuffer<float>& audio, int frames)
{
    frames = juce::jmax (0, frames);
    const auto numBytes = (size_t) frames * (size_t) numChannels * sizeof (float);
    // The byte count and a dot precede the characters: 48000 stereo frames give "384000.", and no
    // frames give "0.".
    const auto prefix = juce::String ((unsigned int) numBytes) + ".";
    put (prefix);

    const size_t frameBytes = (size_t) numChannels * sizeof (float);
    interleaved.resize (frameBytes * framesPerPiece);
    text.resize (Base64Text::numCharacters (interleaved.size()));

    const int available = juce::jmin (frames, audio.getNumSamples());
    const int channels = juce::jmin (numChannels, audio.getNumChannels());
    size_t written = 0;

    for (int first = 0; first < frames; first += framesPerPiece)
    {
        const int count = juce::jmin (framesPerPiece, frames - first);
        // With 30000 frames asked for and 25000 in the buffer, the second piece has count 5424 but
        // present 424.
        const int present = juce::jlimit (0, count, available - first);
        auto* bytes = interleaved.data();

        // Channels or frames the buffer lacks are written as silence.
        if (present < count || channels < numChannels)
            std::memset (bytes, 0, frameBytes * (size_t) count);

        for (int c = 0; c < channels; ++c)
        {
            const float* samples = audio.getReadPointer (c, first);

            for (int frame = 0; frame < present; ++frame)
            {
                juce::uint32 word;
                std::memcpy (&word, samples + frame, sizeof (word));
                word = juce::ByteOrder::swapIfBigEndian (word);
                // Frame 3 of channel 1 in stereo lands at byte 3 * 8 + 4 = 28.
                std::memcpy (bytes + (size_t) frame * frameBytes + (size_t) c * sizeof (float), &word, sizeof (word));
            }
        }

        const auto numChars = Base64Text::encodeInto (bytes, frameBytes * (size_t) count, text.data());
        put (text.data(), numChars);
        written += numChars;
    }

    return (size_t) prefix.getNumBytesAsUTF8() + written;
}

void LoopFileWriter::put (const char* bytes, size_t numBytes)
{
    out.write (bytes, numBytes);
}

void LoopFileWriter::put (const char* bytes) { put (bytes, std::strlen (bytes)); }

void LoopFileWriter::put (const juce::String& string) { put (string.toRawUTF8(), string.getNumBytesAsUTF8()); }

// A negative count would become a huge size_t without the clamp.
void LoopFileWriter::spaces (int count) { out.writeRepeatedByte (' ', (size_t) juce::jmax (0, count)); }
