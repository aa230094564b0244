/*
 * Sorts files by extension alone, without opening them or checking that they exist.
 */
#include "engine/files/FileKinds.h"

#include "engine/files/LoopFileFormat.h"

bool FileKinds::isLoopFile (const juce::File& file)
{
    return file.hasFileExtension (LoopFileFormat::fileExtension);
}

bool FileKinds::isAudioFile (const juce::File& file)
{
    return file.hasFileExtension (audioFileExtensions);
}
