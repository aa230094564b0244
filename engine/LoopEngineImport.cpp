/*
 * Reads an audio file and hands it to installLoop with empty histories; a failed read leaves the
 * current loop as it was.
 */
#include "LoopEngine.h"

#include "AudioFileImport.h"

bool LoopEngine::importAudioFile (const juce::File& file)
{
    try
    {
        auto loaded = AudioFileImport::read (file, { sampleRate, capacity, fadeLength, loopBuffer.getNumChannels() });

        if (! loaded)
            return false;

        installLoop (loaded->audio, loaded->length, true, {}, {});
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
