#pragma once

#include <juce_core/juce_core.h>

/** What the pad strip shows of one pad. */
struct PadInfo
{
    juce::String name;   // the file name without its extension
    juce::String path;   // as given to the load; the plug-in state saves it
    juce::String status; // empty, or one of the PadStatus words
    double lengthSeconds = 0.0;
    bool hasSample = false; // the last finished load produced audio
    bool loading = false;   // a load is pending
};

/** The words a pad shows when its last load did not go through as it should. */
namespace PadStatus
{
    inline const juce::String missing { "missing" };
    inline const juce::String cantRead { "can't read" };
    inline const juce::String cutTo60s { "cut to 60s" };
    inline const juce::String outOfMemory { "out of memory" };
}
