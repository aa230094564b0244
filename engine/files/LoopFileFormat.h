#pragma once

#include "engine/looper/LoadedLoop.h"
#include "engine/looper/LoopHistory.h"
#include "engine/looper/LooperLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

/** The ".wisetape" loop file: XML whose root "WisetapeFile" holds the loop and its undo and redo
    history, every block of audio written as the framework's base-64 text
    (juce::MemoryBlock::toBase64Encoding) of interleaved little-endian 32-bit floats.

    Files come from other people, so reading trusts nothing in them: sizes are checked against
    what the text can carry before anything is allocated, and against the engine's capacity. */
namespace LoopFileFormat
{
    constexpr const char* fileExtension = ".wisetape";
    constexpr int writtenVersion = 2;

    /** The largest file this system writes, and so the largest it reads: the framework's strings
        and parser count in int. Saving leaves out old history entries to stay within it. */
    constexpr juce::int64 maxFileBytes = std::numeric_limits<int>::max();

    /** Elements nest three deep in a loop file; deeper text is refused before parsing. */
    constexpr int maxElementDepth = 16;

    //==============================================================================
    /** `file`, given the loop-file extension when it has another one or none. */
    juce::File withLoopFileExtension (const juce::File& file);

    /** The base-64 text of the first `frames` frames of `numChannels` channels of `audio`,
        interleaved by frame. Channels or frames the buffer lacks are written as silence. */
    juce::String encodeLoopAudio (const juce::AudioBuffer<float>& audio, int frames, int numChannels);

    /** The document for a loop of `loopLength` samples of every channel of `loop` and the two
        histories. When the text would pass maxTextBytes, the oldest undo entries are left out,
        then the redo entries furthest from the loop (LoopHistory::TrimOrder::fileBeingWritten);
        the loop itself is always written. */
    std::unique_ptr<juce::XmlElement> createDocument (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                                                      const std::vector<HistorySnapshot>& undo,
                                                      const std::vector<HistorySnapshot>& redo,
                                                      juce::int64 maxTextBytes = maxFileBytes);

    /** What createDocument leaves out of each history to keep the text within maxTextBytes. */
    LoopHistory::Trim planHistoryWrite (int numChannels, int loopLength, const std::vector<HistorySnapshot>& undo,
                                        const std::vector<HistorySnapshot>& redo, juce::int64 maxTextBytes);

    /** Writes the loop file of createDocument's document straight from the audio, byte for byte
        as juce::XmlElement::writeTo writes the document in the default text format, to a hidden
        temporary file beside `target`, checking every write and the sync, and then moves it over
        `target`. On failure `target` is left as it was and the temporary file is removed. */
    bool writeFile (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate,
                    const std::vector<HistorySnapshot>& undo, const std::vector<HistorySnapshot>& redo,
                    const juce::File& target, juce::int64 maxTextBytes = maxFileBytes);

    //==============================================================================
    /** The whole of a regular file of 1 .. maxFileBytes bytes; false for anything else, decided
        before a byte is read. */
    bool readFileBytes (const juce::File& file, juce::MemoryBlock& bytes);

    /** A loop file's bytes read as a loop for `target`: checked, converted to the target's rate
        and smoothed. Nothing when the file is refused. History entries beyond `historyCap` bytes
        at the target's rate are left out, oldest undo entries first
        (LoopHistory::TrimOrder::fileBeingRead). A file in the form this system writes is read
        in one pass (LoopFileStreamReader); any other goes through readThroughDocument, so the
        verdict and the samples are always that reader's. Throws std::bad_alloc when memory runs
        out. */
    std::optional<LoadedLoop> read (juce::MemoryBlock bytes, const LoopTarget& target,
                                    juce::int64 historyCap = LooperLimits::historyByteCap);

    /** As read, from a regular file of 1 .. maxFileBytes bytes, a piece at a time. */
    std::optional<LoadedLoop> readFile (const juce::File& file, const LoopTarget& target,
                                        juce::int64 historyCap = LooperLimits::historyByteCap);

    /** The general reader: the whole text checked (SafeXmlText), parsed into the framework's
        tree and read from it (LoopFileReader). The bytes are freed once they are parsed. */
    std::optional<LoadedLoop> readThroughDocument (juce::MemoryBlock bytes, const LoopTarget& target,
                                                   juce::int64 historyCap = LooperLimits::historyByteCap);
}
