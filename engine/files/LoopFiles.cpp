#include "engine/files/LoopFiles.h"

#include "engine/files/AudioFileImport.h"
#include "engine/looper/LoopEngine.h"
#include "engine/files/LoopFileFormat.h"

namespace
{
    /** What a loop from a file must fit: the engine as it is prepared now. */
    LoopTarget targetOf (const LoopEngine& engine)
    {
        const auto status = engine.status();
        return { status.sampleRate, status.capacity, status.fadeLength, engine.getLoopBuffer().getNumChannels() };
    }
}

bool LoopFiles::importAudioFile (LoopEngine& engine, const juce::File& file)
{
    try
    {
        auto loaded = AudioFileImport::read (file, targetOf (engine));

        if (! loaded)
            return false;

        engine.installLoop (std::move (*loaded), true);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool LoopFiles::saveLoopFile (const LoopEngine& engine, const juce::File& chosen)
{
    // Read once: the audio thread may close a take or clear the loop while the file is written.
    const auto status = engine.status();
    const int length = status.loopLength;
    const auto& loop = engine.getLoopBuffer();

    if (length < 1 || length > loop.getNumSamples() || chosen.getFullPathName().isEmpty())
        return false;

    const auto file = LoopFileFormat::withLoopFileExtension (chosen);
    file.getParentDirectory().createDirectory();

    try
    {
        const auto document = LoopFileFormat::createDocument (loop, length, status.sampleRate,
                                                              engine.getUndoHistory(), engine.getRedoHistory());
        return LoopFileFormat::writeDocument (*document, file);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool LoopFiles::loadLoopFile (LoopEngine& engine, const juce::File& file)
{
    try
    {
        juce::MemoryBlock bytes;

        if (! LoopFileFormat::readFileBytes (file, bytes))
            return false;

        auto loaded = LoopFileFormat::read (std::move (bytes), targetOf (engine));

        if (! loaded)
            return false;

        engine.installLoop (std::move (*loaded), true);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
