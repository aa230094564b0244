/*
 * Checks the start folder and the settings of the file dialogs as plain data, without opening one.
 * ScopedHome supplies a home folder of its own, so the outcome does not depend on the account that
 * runs the tests.
 */
#include "editor/files/FileDialog.h"
#include "engine/files/FileKinds.h"
#include "fixtures/ScopedHome.h"

#include <gtest/gtest.h>

TEST (FileDialog, StartsInTheDocumentsFolderOrTheHomeFolderWhenThereIsNone)
{
    ScopedHome home;
    EXPECT_EQ (FileDialog::startFolder(), home.getFolder()) << "a fresh account has no Documents folder";

    // A plain file named Documents shows that existence is not enough; it has to be a folder. It
    // is deleted again below because a folder cannot be created over it.
    ASSERT_TRUE (home.getFolder().getChildFile ("Documents").replaceWithText ("not a folder"));
    EXPECT_EQ (FileDialog::startFolder(), home.getFolder());

    ASSERT_TRUE (home.getFolder().getChildFile ("Documents").deleteFile());
    ASSERT_TRUE (home.getFolder().getChildFile ("Documents").createDirectory());
    EXPECT_EQ (FileDialog::startFolder(), home.getFolder().getChildFile ("Documents"));
}

TEST (FileDialog, SavesWithoutAWarningAndOffersEveryFileTheWindowLoads)
{
    using Browser = juce::FileBrowserComponent;

    // Compared for equality, so any added flag, such as a warning before overwriting, fails here.
    EXPECT_EQ (FileDialog::saveLoop().flags, Browser::saveMode | Browser::canSelectFiles) << "saving over a file replaces it";
    EXPECT_EQ (FileDialog::loadLoop().flags, Browser::openMode | Browser::canSelectFiles);
    EXPECT_EQ (FileDialog::sliceSource().flags, Browser::openMode | Browser::canSelectFiles);
    EXPECT_EQ (FileDialog::padSound (2).flags, Browser::openMode | Browser::canSelectFiles);
    // Pads are numbered from 0 in code and from 1 in the title.
    EXPECT_EQ (FileDialog::padSound (2).title, "Load a sound into pad 3");

    const auto patternsOf = [] (const FileDialog& dialog) { return juce::StringArray::fromTokens (dialog.patterns, ";", {}); };
    EXPECT_EQ (patternsOf (FileDialog::saveLoop()), juce::StringArray ("*.wisetape"));
    EXPECT_TRUE (patternsOf (FileDialog::loadLoop()).contains ("*.wisetape"));
    EXPECT_FALSE (patternsOf (FileDialog::sliceSource()).contains ("*.wisetape"));
    EXPECT_FALSE (patternsOf (FileDialog::padSound (0)).contains ("*.wisetape"));

    // Reads the shared extension list, so a format added there must appear in all three loading
    // dialogs.
    for (const auto& extension : juce::StringArray::fromTokens (FileKinds::audioFileExtensions, ";", {}))
    {
        EXPECT_TRUE (patternsOf (FileDialog::loadLoop()).contains ("*." + extension)) << extension;
        EXPECT_TRUE (patternsOf (FileDialog::sliceSource()).contains ("*." + extension)) << extension;
        EXPECT_TRUE (patternsOf (FileDialog::padSound (0)).contains ("*." + extension)) << extension;
    }
}
