/*
 * Saves the loop with its undo and redo history and loads it back. Both methods turn a
 * std::exception, a failed allocation included, into false, and a load touches the engine only
 * after the file has been read completely.
 */
#include "LoopEngine.h"

#include "LoopFileFormat.h"

bool LoopEngine::saveLoopFile (const juce::File& chosen)
{
    // Read once: the audio thread may close a take or clear the loop while the file is written.
    const int length = loopLength.load();

    if (length < 1 || length > loopBuffer.getNumSamples() || chosen.getFullPathName().isEmpty())
        return false;

    const auto file = LoopFileFormat::withLoopFileExtension (chosen);
    file.getParentDirectory().createDirectory();

    try
    {
        const auto document = LoopFileFormat::createDocument (loopBuffer, length, sampleRate, history.getUndo(), history.getRedo());
        return LoopFileFormat::writeDocument (*document, file);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool LoopEngine::loadLoopFile (const juce::File& file)
{
    try
    {
        juce::MemoryBlock bytes;

        if (! LoopFileFormat::readFileBytes (file, bytes))
            return false;

        // The engine's present rate, capacity, fade length and channel count go along, so prepare
        // must have set them before a load.
        auto loaded = LoopFileFormat::read (std::move (bytes), { sampleRate, capacity, fadeLength, loopBuffer.getNumChannels() });

        if (! loaded)
            return false;

        // The true marks the loop's start as already blended; both histories are moved, not
        // copied.
        installLoop (loaded->audio, loaded->length, true, std::move (loaded->undo), std::move (loaded->redo));
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
