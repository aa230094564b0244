#include "engine/files/LoopFiles.h"

#include "engine/files/AudioFileImport.h"
#include "engine/files/LoopFileFormat.h"
#include "engine/looper/LoopEngine.h"

namespace
{
    /** What a loop from a file must fit: the engine as it is prepared now. */
    LoopTarget targetOf (const LoopEngine& engine)
    {
        const auto status = engine.status();
        return { status.sampleRate, status.capacity, status.fadeLength, engine.getLoopBuffer().getNumChannels() };
    }

    /** Installs the loop that `read` makes for the engine, if it makes one. A refusal or a
        failure of any kind, running out of memory among them, leaves the engine as it was. */
    template <typename Read>
    bool installWhatIsRead (LoopEngine& engine, Read&& read)
    {
        try
        {
            std::optional<LoadedLoop> loaded = read (targetOf (engine));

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
}

bool LoopFiles::importAudioFile (LoopEngine& engine, const juce::File& file)
{
    return installWhatIsRead (engine, [&file] (const LoopTarget& target) { return AudioFileImport::read (file, target); });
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
        return LoopFileFormat::writeFile (loop, length, status.sampleRate, engine.getUndoHistory(), engine.getRedoHistory(), file);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool LoopFiles::loadLoopFile (LoopEngine& engine, const juce::File& file)
{
    return installWhatIsRead (engine, [&file] (const LoopTarget& target) { return LoopFileFormat::readFile (file, target); });
}
