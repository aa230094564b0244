/*
 * Runs CommandLineLoopFile::find over argument lists against real files in a temporary folder. The
 * folder doubles as the working folder, so relative names resolve there and not where the tests
 * happen to run.
 */
#include "editor/files/CommandLineLoopFile.h"
#include "fixtures/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (CommandLineLoopFile, TakesTheFirstArgumentThatNamesAnExistingLoopFile)
{
    TemporaryFolder folder;
    const auto upper = folder.getFile ("B.WISETAPE");
    const auto relative = folder.getFile ("a.wisetape");
    const auto spaced = folder.getFile ("my loop.wisetape");

    // The .wav and .txt decoys really exist, so only their extension can be the reason they are
    // refused.
    for (const auto& file : { upper, relative, spaced, folder.getFile ("c.wav"), folder.getFile ("a.wisetape.txt") })
        ASSERT_TRUE (file.replaceWithText ("x"));

    // Has the right extension and exists, but is a directory, which must not pass for a loop file.
    ASSERT_TRUE (folder.getFile ("folder.wisetape").createDirectory());
    const auto path = [&] (const juce::File& file) { return file.getFullPathName(); };

    struct Case
    {
        juce::StringArray arguments;
        // A default File stands for no match, and find is expected to return the same.
        juce::File expected;
        const char* why;
    };

    const Case cases[] = {
        { {}, {}, "no arguments" },
        { { "\"" + path (upper) + "\"" }, upper, "double-quoted, upper case" },
        { { "'" + path (upper) + "'" }, upper, "single-quoted" },
        { { "a.wisetape" }, relative, "relative to the working folder" },
        { { "./a.wisetape" }, relative, "relative with a dot" },
        { { "\"a.wisetape\"" }, relative, "quoted and relative" },
        { { "file://" + path (relative) }, relative, "a file URL" },
        { { "file://" + path (folder.getFolder()) + "/my%20loop.wisetape" }, spaced, "a file URL with an escaped space" },
        { { "--flag", "missing.wisetape", "a.wisetape", path (upper) }, relative, "the first that exists" },
        { { path (upper), "a.wisetape" }, upper, "only the first of two" },
        { { "c.wav", "folder.wisetape", "a.wisetape.txt", "" }, {}, "audio, a folder, another extension, nothing" },
    };

    // The reason is printed on failure because the argument lists alone don't show which rule a
    // row covers.
    for (const auto& c : cases)
        EXPECT_EQ (CommandLineLoopFile::find (c.arguments, folder.getFolder()), c.expected) << c.why;
}
