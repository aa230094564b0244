#pragma once

#include <juce_core/juce_core.h>

/** The loop file that the standalone program's command line names. */
class CommandLineLoopFile
{
public:
    /** The first argument that, without its surrounding quotes, ends with the loop-file extension
        in any letter case and names an existing file; an empty file when none does. A relative
        path is taken from `workingFolder`, and a file:// URL names its local file. */
    static juce::File find (const juce::StringArray& arguments, const juce::File& workingFolder);

private:
    static juce::File fileNamedBy (const juce::String& text, const juce::File& workingFolder);
};
