#pragma once

#include <juce_core/juce_core.h>

/** What a file is taken for, told by its extension in any letter case: a loop file (the extension
    LoopFileFormat writes), or an audio file that the system reads as a loop, a pad sample or a
    slicer source. */
namespace FileKinds
{
    /** In the order the file dialogs offer them. */
    constexpr const char* audioFileExtensions = "wav;mp3;aiff;aif;flac;ogg";

    bool isLoopFile (const juce::File& file);
    bool isAudioFile (const juce::File& file);
}
