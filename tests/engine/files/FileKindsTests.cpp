/*
 * Checks which paths count as audio by the name alone, with no file made on disk: the last
 * extension decides, in any case, so "a.wav.txt", a bare "wav" and an empty path don't qualify.
 */
#include "engine/files/FileKinds.h"

#include <gtest/gtest.h>

TEST (FileKinds, TellsAudioFilesByTheirExtensionInAnyCase)
{
    struct Case
    {
        const char* path;
        bool audio;
    };
    const Case cases[] = {
        { "/s/kick.wav", true },
        { "/s/KICK.WAV", true },
        { "/s/a.aif", true },
        { "/s/a.aiff", true },
        { "/s/a.flac", true },
        { "/s/a.mp3", true },
        { "/s/a.Ogg", true },
        { "/s/a.txt", false },
        { "/s/a.wisetape", false },
        { "/s/wav", false },
        { "/s/a.wav.txt", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileKinds::isAudioFile (juce::File::createFileWithoutCheckingPath (c.path)), c.audio) << c.path;
}
