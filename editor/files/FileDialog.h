#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One of the window's file dialogs: its title, its file patterns and the flags it is launched
    with. The dialogs are the framework's own choosers with no parent component: on Linux the
    desktop's (zenity or kdialog) when one is installed, otherwise the framework's built-in one. */
struct FileDialog
{
    juce::String title;
    juce::String patterns;
    int flags = 0;

    /** Saving over a file replaces it: the dialog is not asked to warn. */
    static FileDialog saveLoop();
    static FileDialog loadLoop();
    static FileDialog sliceSource();
    static FileDialog padSound (int pad);

    /** Where every dialog starts: the user's documents folder, or the home folder when the
        documents folder is not a folder (a fresh account has no ~/Documents, and a chooser
        handed a missing folder would offer its name as the file name). */
    static juce::File startFolder();

    /** A chooser for this dialog at the start folder, or at `folder`, not yet launched. */
    std::unique_ptr<juce::FileChooser> createChooser() const;
    std::unique_ptr<juce::FileChooser> createChooser (const juce::File& folder) const;
};
