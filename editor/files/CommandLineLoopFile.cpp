/*
 * Turns the words of a command line into at most one loop file: an argument is unquoted, filtered
 * by extension, resolved to a path and then looked up on disk.
 */
#include "editor/files/CommandLineLoopFile.h"

#include "engine/files/LoopFileFormat.h"

juce::File CommandLineLoopFile::find (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    for (const auto& argument : arguments)
    {
        const auto text = argument.unquoted();

        if (! text.endsWithIgnoreCase (LoopFileFormat::fileExtension))
            continue;

        const auto file = fileNamedBy (text, workingFolder);

        // A matching name with no file behind it does not end the search; a later argument may
        // still win.
        if (file.existsAsFile())
            return file;
    }

    return {};
}

juce::File CommandLineLoopFile::fileNamedBy (const juce::String& text, const juce::File& workingFolder)
{
    // getLocalFile() also undoes the URL's escapes, so %20 becomes a space.
    if (text.startsWithIgnoreCase ("file://"))
        return juce::URL (text).getLocalFile();

    // juce::File asserts on a relative path, and would take it from no folder in particular.
    return workingFolder.getChildFile (text);
}
