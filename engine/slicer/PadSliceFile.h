#pragma once

#include "engine/looper/LooperLimits.h"
#include "engine/slicer/SliceSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

/** Where pad slices are written: "Tapewise", then "Pad Slices", in the user's documents folder.
    On Linux that folder is XDG_DOCUMENTS_DIR as the environment gives it, else as the user-dirs
    file of the user's configuration folder gives it, else "Documents" in the home folder; with no
    home folder at all, the temporary folder. Nothing is created here. */
juce::File getPadSlicesFolder();

/** A slicer selection written as a one-hit for a pad: rendered with short fades and stored as a
    stereo 32-bit float WAV, named after its source and its start, in a folder that is created when
    missing. A file is reported written only once its full size is on disk; whatever fails, no
    partial file of ours is left behind. Message thread. */
class PadSliceFile
{
public:
    enum class Result
    {
        written,
        couldNotWrite, // the folder or the file could not be made, opened or filled
        outOfMemory    // rendering the slice or buffering it for the file ran out of memory
    };

    /** Writes into `folder`, by default the pad slice folder. */
    explicit PadSliceFile (const juce::File& folder = getPadSlicesFolder());

    /** Renders `length` samples of the source from `start` and writes them to a new file in the
        folder. `startTime` is the start as the slicer shows it ("0:01.500"). */
    Result save (const SliceSource& source, int start, int length, const juce::String& startTime);

    const juce::File& getFolder() const noexcept { return folder; }

    /** The file that the last save wrote or tried to write; none before that. */
    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================================
    /** The shortest and longest pad slice: 5 ms, and the longest loop. */
    static constexpr double minimumMilliseconds = 5.0;
    static constexpr double maximumMilliseconds = LooperLimits::maxLoopSeconds * 1000.0;

    /** The same, in samples. */
    static int getMinimumLength (double sampleRate) noexcept;
    static int getMaximumLength (double sampleRate) noexcept;

    /** The file's name without its extension: "Loop" for the current loop, else the source file's
        name without its extension, then a blank and the start time with "m" for its colon and "s"
        after it ("Loop 0m01.500s"), reduced to what a file name may hold. */
    static juce::String makeName (const SliceSource& source, const juce::String& startTime);

    /** `name` + ".wav" in `folder`, or when that exists the first free name with a number in
        parentheses: "Loop 0m01.500s(2).wav", then (3) and so on. */
    static juce::File chooseFile (const juce::File& folder, const juce::String& name);

    /** The size of the written file for `length` frames: a 104-byte header and 8 bytes a frame. */
    static juce::int64 getFileSize (int length) noexcept;

private:
    friend struct PadSliceFileTestProbe;

    enum class Stage
    {
        rendering,     // about to size the one-hit's buffer
        opening,       // the name is chosen, the file about to be opened
        writingSamples // the file holds its header; the writer is about to buffer the samples
    };

    Result write (const juce::AudioBuffer<float>& audio, int length, double sampleRate);
    bool writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, int length,
                   double sampleRate);
    void reach (Stage stage) const;

    juce::File folder, file;

    /** For tests: told of each stage as save reaches it, where a test may throw std::bad_alloc (an
        over-committing system never refuses these buffers for real) or take the file's name. */
    std::function<void (Stage)> stageReached;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadSliceFile)
};
