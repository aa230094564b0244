#include "engine/slicer/PadSliceFile.h"

#include "engine/files/AudioFileReading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <new>

#if JUCE_LINUX || JUCE_BSD
 #include <pwd.h>
 #include <unistd.h>
#endif

namespace
{
    constexpr int numChannels = 2;
    constexpr int bitsPerSample = 32;
    constexpr int headerBytes = 104;
    constexpr size_t streamBufferBytes = 32768;

    constexpr double fadeInMilliseconds = 0.5;
    constexpr double fadeOutMilliseconds = 5.0;

    const char* const fileExtension = ".wav";

    // A name whose bytes do not fit the file system's limit (255) can never be opened, and names of
    // up to 128 characters can be longer than that in UTF-8. Room is kept for ".wav" and a number
    // in parentheses.
    constexpr int maxNameBytes = 255 - 4 - 8;

    int samplesFor (double milliseconds, double sampleRate) noexcept
    {
        return (int) (sampleRate * milliseconds / 1000.0);
    }

#if JUCE_LINUX || JUCE_BSD
    bool isAbsolute (const juce::String& path)
    {
        return path.startsWithChar ('/');
    }

    juce::String environmentPath (const char* name)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        return isAbsolute (value) ? value : juce::String();
    }

    juce::String homePath()
    {
        if (auto home = environmentPath ("HOME"); home.isNotEmpty())
            return home;

        if (const auto* entry = getpwuid (getuid()); entry != nullptr && entry->pw_dir != nullptr)
            if (const juce::String home (juce::CharPointer_UTF8 (entry->pw_dir)); isAbsolute (home))
                return home;

        return {};
    }

    /** The documents entry of the user-dirs file: "$HOME/…" or an absolute path, in quotes. */
    juce::String documentsPathFromUserDirs (const juce::String& home)
    {
        auto configFolder = environmentPath ("XDG_CONFIG_HOME");

        if (configFolder.isEmpty() && home.isNotEmpty())
            configFolder = home + "/.config";

        if (configFolder.isEmpty())
            return {};

        juce::StringArray lines;
        juce::File (configFolder).getChildFile ("user-dirs.dirs").readLines (lines);
        juce::String found;

        // The file is a shell script of assignments: a later one wins.
        for (const auto& line : lines)
        {
            const auto assignment = line.trim();

            if (! assignment.startsWith ("XDG_DOCUMENTS_DIR="))
                continue;

            auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

            if (value == "$HOME" || value.startsWith ("$HOME/"))
                value = home.isEmpty() ? juce::String() : home + value.substring (5);

            if (isAbsolute (value))
                found = value;
        }

        return found;
    }

    /** The framework's own look-up reads neither the environment nor XDG_CONFIG_HOME. */
    juce::File userDocumentsFolder()
    {
        if (auto documents = environmentPath ("XDG_DOCUMENTS_DIR"); documents.isNotEmpty())
            return juce::File (documents);

        const auto home = homePath();

        if (auto documents = documentsPathFromUserDirs (home); documents.isNotEmpty())
            return juce::File (documents);

        if (home.isNotEmpty())
            return juce::File (home).getChildFile ("Documents");

        // No home at all (a service account): slices still land where the pads can read them.
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }
#else
    juce::File userDocumentsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    }
#endif
}

juce::File getPadSlicesFolder()
{
    return userDocumentsFolder().getChildFile ("Tapewise").getChildFile ("Pad Slices");
}

//==============================================================================================
PadSliceFile::PadSliceFile (const juce::File& folderToWriteTo) : folder (folderToWriteTo) {}

int PadSliceFile::getMinimumLength (double sampleRate) noexcept
{
    return samplesFor (minimumMilliseconds, sampleRate);
}

int PadSliceFile::getMaximumLength (double sampleRate) noexcept
{
    return samplesFor (maximumMilliseconds, sampleRate);
}

juce::int64 PadSliceFile::getFileSize (int length) noexcept
{
    return headerBytes + (juce::int64) length * numChannels * (bitsPerSample / 8);
}

juce::String PadSliceFile::makeName (const SliceSource& source, const juce::String& startTime)
{
    const auto base = source.wraps ? juce::String ("Loop")
                                   : AudioFileReading::fileNameFromPath (source.path).upToLastOccurrenceOf (".", false, false);
    auto name = juce::File::createLegalFileName (base + " " + startTime.replace (":", "m") + "s");

    while (name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        name = name.dropLastCharacters (1);

    return name;
}

juce::File PadSliceFile::chooseFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name + fileExtension).getNonexistentSibling (true);
}

//==============================================================================================
PadSliceFile::Result PadSliceFile::save (const SliceSource& source, int start, int length, const juce::String& startTime)
{
    file = juce::File();

    if (length < 1)
        return Result::couldNotWrite;

    juce::AudioBuffer<float> audio;

    try
    {
        reach (Stage::rendering);
        source.renderSlice (start, length, samplesFor (fadeInMilliseconds, source.sampleRate),
                            samplesFor (fadeOutMilliseconds, source.sampleRate), audio);
    }
    catch (const std::bad_alloc&)
    {
        return Result::outOfMemory;
    }

    // A folder that cannot be made shows up as a file that cannot be opened.
    folder.createDirectory();
    file = chooseFile (folder, makeName (source, startTime));
    return write (audio, length, source.sampleRate);
}

PadSliceFile::Result PadSliceFile::write (const juce::AudioBuffer<float>& audio, int length, double sampleRate)
{
    bool ours = false;

    try
    {
        reach (Stage::opening);
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

        // A file that exists opens for appending: its name was taken after it was chosen, so it
        // is someone else's and is left as it is.
        if (stream->failedToOpen() || stream->getPosition() != 0)
            return Result::couldNotWrite;

        ours = true;

        // For short slices everything still sits in the stream's buffer here, and the framework
        // writes it out in destructors that report nothing: only the size on disk tells.
        if (writeWav (std::move (stream), audio, length, sampleRate) && file.getSize() == getFileSize (length))
            return Result::written;

        file.deleteFile();
        return Result::couldNotWrite;
    }
    catch (const std::bad_alloc&)
    {
        if (ours)
            file.deleteFile();

        return Result::outOfMemory;
    }
}

bool PadSliceFile::writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio,
                             int length, double sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (numChannels),
                             bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    reach (Stage::writingSamples);
    const bool wrote = writer->writeFromFloatArrays (audio.getArrayOfReadPointers(), audio.getNumChannels(), length);

    // Completes the header and closes the file.
    writer.reset();
    return wrote;
}

void PadSliceFile::reach (Stage stage) const
{
    if (stageReached)
        stageReached (stage);
}
