#include "editor/files/FileDialog.h"

FileDialog FileDialog::saveLoop()
{
    return { "Save Loop File", "*.wisetape", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles };
}

FileDialog FileDialog::loadLoop()
{
    return { "Load Loop or Audio File", "*.wisetape;*.wav;*.mp3;*.aiff;*.aif;*.flac;*.ogg",
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
}

FileDialog FileDialog::sliceSource()
{
    return { "Choose a sound file to slice", "*.wav;*.mp3;*.aiff;*.aif;*.flac;*.ogg",
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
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
    return std::make_unique<juce::FileChooser> (title, startFolder(), patterns, true, false, nullptr);
}
