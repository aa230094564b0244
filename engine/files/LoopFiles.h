#pragma once

#include <juce_core/juce_core.h>

class LoopEngine;

/** The loop's files: saving it with its histories as a loop file, loading one back, and taking an
    audio file as the loop. Message thread. Everything goes through the engine's public interface;
    what is read reaches the engine whole, as a loop to install, or not at all. */
class LoopFiles
{
public:
    /** Reads an audio file as the loop, converted to the engine's rate, its histories empty. False
        when the file can't be read or doesn't fit; the engine is then left as it was. */
    static bool importAudioFile (LoopEngine& engine, const juce::File& file);

    /** Writes the loop and its histories to `file`, given the loop-file extension, creating the
        folders it needs. False when there is no loop or the file could not be written; a file
        that was there is then left as it was. */
    static bool saveLoopFile (const LoopEngine& engine, const juce::File& file);

    /** Reads a loop file as the loop and its histories. False when the file is refused; the engine
        is then left as it was. */
    static bool loadLoopFile (LoopEngine& engine, const juce::File& file);
};
