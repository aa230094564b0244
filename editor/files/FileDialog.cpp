/*
 * Describes a dialog as a title, a pattern list and launch flags, and makes a chooser from the
 * first two. The flags are not handed to the chooser: whoever launches it must pass them along and
 * keep it alive until it answers.
 */
#include "editor/files/FileDialog.h"

#include "engine/files/FileKinds.h"
#include "engine/files/LoopFileFormat.h"

namespace
{
    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    const juce::String loopFilePattern = juce::String ("*") + LoopFileFormat::fileExtension;

    juce::String audioFilePatterns()
    {
        // joinIntoString() writes only between items, so the first "*." is put in front by hand:
        // "a;b" becomes "*.a;*.b".
        return "*." + juce::StringArray::fromTokens (FileKinds::audioFileExtensions, ";", {}).joinIntoString (";*.");
    }
}

FileDialog FileDialog::saveLoop()
{
    return { "Save Loop File", loopFilePattern, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles };
}

FileDialog FileDialog::loadLoop()
{
    return { "Load Loop or Audio File", loopFilePattern + ";" + audioFilePatterns(), openFlags };
}

FileDialog FileDialog::sliceSource()
{
    return { "Choose a sound file to slice", audioFilePatterns(), openFlags };
}

// Pads count from 0 in the code and from 1 on screen: padSound (0) is titled "Load a sound into
// pad 1".
FileDialog FileDialog::padSound (int pad)
{
    // The pad dialog lists the audio kinds in an order of its own; the dialog tests check that it
    // offers every kind the window reads.
    return { "Load a sound into pad " + juce::String (pad + 1), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg", openFlags };
}

juce::File FileDialog::startFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.isDirectory())
        return documents;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

std::unique_ptr<juce::FileChooser> FileDialog::createChooser() const
{
    return createChooser (startFolder());
}

std::unique_ptr<juce::FileChooser> FileDialog::createChooser (const juce::File& folder) const
{
    // The true asks for the platform's native dialog, the false leaves file packages as single
    // items.
    return std::make_unique<juce::FileChooser> (title, folder, patterns, true, false, nullptr);
}
