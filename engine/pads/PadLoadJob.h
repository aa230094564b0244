#pragma once

#include "engine/pads/PadSource.h"

#include <juce_core/juce_core.h>

#include <memory>

class PadBank;

/** The steps of a load job that a test can watch, hold or fail (PadBank::loadObserver). */
enum class PadLoadStage
{
    started,    // first thing the job does
    decoding,   // the job is still current and about to open its file
    committing, // under the bank's lock, the job is still current and about to apply its result
    finished    // last thing the job does
};

/** What decoding one pad file gave. */
struct PadLoadResult
{
    std::unique_ptr<PadSource> source;
    juce::String status;
    bool ok = false;
};

/** Loads one file into one pad on the bank's thread pool. A job whose pad has been loaded or
    cleared again since it was queued (a newer generation) neither decodes nor commits. */
struct PadLoadJob
{
    PadBank* bank = nullptr;
    int pad = 0;
    juce::String path;
    int generation = 0;

    void operator()() const;

    /** Reads the file into a new source. Pad files come from the user, dropped files and other
        people's projects, so only regular files at absolute paths are opened and the reader's
        header is checked before it sizes anything. */
    static PadLoadResult decode (const juce::String& path); // throws std::bad_alloc
};
