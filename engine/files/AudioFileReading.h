#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Reading of audio files that come from outside: the loop import, pad samples and the slicer's
    file source all go through here. */
namespace AudioFileReading
{
    /** Rates above this are refused as corrupt. Any lower rate above 0 is taken: whether its
        audio fits is decided by the length it converts to. */
    constexpr double maxSampleRate = 768000.0;

    /** A finite rate above 0 and at most maxSampleRate. */
    bool isAcceptedSampleRate (double rate) noexcept;

    /** True when the path is short enough for the system to open (PATH_MAX, terminator included). */
    bool fitsPathLimit (const juce::String& path) noexcept;

    /** Channel counts above this are refused (they only occur in corrupt or hostile headers). */
    constexpr int maxChannels = 256;

    /** True when the path names a regular file: FIFOs, devices and folders are never opened. */
    bool isRegularFile (const juce::File& file);

    /** A format manager with the framework's basic formats (wav, aiff, flac, ogg, mp3). */
    juce::AudioFormatManager& getFormatManager();

    /** Opens a reader for a regular file whose header describes a plausible stream: at least one
        sample and one channel, at most maxChannels, an accepted rate.
        For WAV and AIFF the stated length is cut to what the file's bytes can hold, and files are
        refused whose frames are too wide for the framework's reader or whose metadata chunks
        claim more bytes than the file has (the reader would allocate them at that size).
        Null on any failure. Message thread or a worker thread. */
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file);

    /** The last path component, cutting at either kind of separator (a path saved on another
        system may use backslashes). */
    juce::String fileNameFromPath (const juce::String& path);
}

/** Reads up to maxSamples samples of the reader's first two channels into buffer, in pieces of
    65,536 samples. Returns the number of samples read; when a piece fails, the count ends after
    the last non-zero sample of that piece. For a compressed file the buffer grows with what is
    actually decoded, so a header that claims more than the file holds never sizes an allocation on
    its own; a WAV or AIFF reader from AudioFileReading::openReader, whose length is held to the
    file's size, gets its buffer at once. */
int readReaderIntoBuffer (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 maxSamples);

/** Bends the last samples of a loop toward the straight continuation that lands on its first
    sample, over `span` samples (at most half the loop). */
void smoothLoopEnd (juce::AudioBuffer<float>& buffer, int length, int span);
