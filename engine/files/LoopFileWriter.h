#pragma once

#include "engine/looper/HistorySnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Writes a loop file straight from the loop and its histories to a stream, a piece of audio at
    a time, with the very bytes that LoopFileFormat::createDocument's tree gives through
    juce::XmlElement::writeTo with the default text format: no document and no text of a whole block is ever held. */
class LoopFileWriter
{
public:
    explicit LoopFileWriter (juce::OutputStream& stream) : out (stream) {}

    /** As LoopFileFormat::createDocument describes the document, history trim included. */
    void writeDocument (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                        const std::vector<HistorySnapshot>& undo, const std::vector<HistorySnapshot>& redo,
                        juce::int64 maxTextBytes);

private:
    struct Attribute
    {
        const char* name;
        juce::String value;                              // written as it is: digits and dots only
        const juce::AudioBuffer<float>* audio = nullptr; // or the base-64 text of these samples
        int frames = 0;
    };

    juce::OutputStream& out;
    int numChannels = 2;
    std::vector<juce::uint8> interleaved;
    std::vector<char> text;

    void put (const char* bytes, size_t numBytes);
    void put (const char* bytes);
    void put (const juce::String& string);
    void spaces (int count);

    /** The opening tag as the framework's writer lays it out, attributes wrapped past 60
        characters. */
    void writeOpenTag (const char* tagName, int indentation, const std::vector<Attribute>& attributes);
    void writeHistory (const char* tagName, const char* itemName, const std::vector<HistorySnapshot>& entries, size_t first);

    /** The text juce::MemoryBlock::toBase64Encoding gives for the interleaved samples; returns
        its length. */
    size_t writeAudio (const juce::AudioBuffer<float>& audio, int frames);
};
