/*
 * Prints the figures and errors of the benchmark, takes medians, runs side-by-side comparisons,
 * makes repeatable noise and reads or writes WAV files and Linux's memory counters. Timings
 * gathered round by round in compareSideBySide are reduced through median, and the sections hand
 * the results to Report. The one piece of shared state is the error flag: Report::error raises it
 * and hadErrors passes it on for the exit status. PeakMemory::start has to come before
 * megabytesAboveStart, which measures from the size recorded there.
 */
#include "BenchCommon.h"

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace
{
    bool errorsSeen = false;

    /** Enough digits to compare figures, without exponents a script would have to parse. */
    juce::String formatValue (double value)
    {
        // The sign plays no part in the choice. 12.3456 gets two decimals and prints as 12.35,
        // while 0.01234 gets four and prints as 0.0123.
        const double magnitude = std::abs (value);
        const int decimals = magnitude >= 1000.0 ? 0 : magnitude >= 100.0 ? 1
                                                 : magnitude >= 10.0      ? 2
                                                 : magnitude >= 1.0       ? 3
                                                                          : 4;
        return juce::String (value, decimals);
    }

    /** A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); 0 when it is missing. */
    double statusMegabytes (const std::string& field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        // rfind from position 0 is a starts-with test, and the colon keeps a field from matching a
        // longer name. stod skips the padding and stops at the unit, so "VmRSS:   20480 kB" gives
        // 20.0. If the file cannot be opened, the loop ends at once.
        while (std::getline (status, line))
            if (line.rfind (field + ":", 0) == 0)
                return std::stod (line.substr (field.size() + 1)) / 1024.0; // the kernel counts kB

        return 0.0;
    }
}

void Report::figure (const juce::String& name, double value, const juce::String& unit)
{
    std::printf ("%s %s %s\n", name.toRawUTF8(), formatValue (value).toRawUTF8(), unit.toRawUTF8());
    // Flushed per line, so that a piped run shows the figures already measured even if a later
    // section crashes.
    std::fflush (stdout);
}

void Report::notAvailable (const juce::String& name, const juce::String& reason)
{
    std::printf ("%s n/a # %s\n", name.toRawUTF8(), reason.toRawUTF8());
    std::fflush (stdout);
}

void Report::error (const juce::String& message)
{
    // Nothing clears the flag again, and the run goes on: a caller that cannot continue has to
    // return by itself.
    errorsSeen = true;
    std::fprintf (stderr, "error: %s\n", message.toRawUTF8());
}

bool Report::hadErrors() { return errorsSeen; }

double median (std::vector<double> values)
{
    // Sorting works on the caller's values by copy, so their round order survives. An empty list
    // gives 0 instead of indexing out of range.
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    // With four values 1, 2, 3, 4 middle is 2, and the result is the mean of values[1] and
    // values[2], 2.5; with three values it is values[1].
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

Comparison compareSideBySide (int rounds, const std::function<double()>& subject,
                              const std::function<double()>& reference)
{
    return compareSideBySide (rounds, subject, std::vector<std::function<double()>> { reference }).front();
}

std::vector<Comparison> compareSideBySide (int rounds, const std::function<double()>& subject,
                                           const std::vector<std::function<double()>>& references)
{
    std::vector<double> subjects;
    std::vector<std::vector<double>> times (references.size()), ratios (references.size());

    // At least one round runs even for a count of zero or less, so the medians below have
    // something to work on.
    for (int round = 0; round < juce::jmax (1, rounds); ++round)
    {
        std::vector<double> r (references.size());
        double s = 0.0;

        if (round % 2 == 0)
            s = subject();

        for (size_t i = 0; i < references.size(); ++i)
            r[i] = references[i]();

        if (round % 2 == 1)
            s = subject();

        subjects.push_back (s);

        for (size_t i = 0; i < references.size(); ++i)
        {
            times[i].push_back (r[i]);
            // A reference too quick for the clock to see gives a ratio of 0 rather than a division
            // by zero, and that 0 counts in the median.
            ratios[i].push_back (r[i] > 0.0 ? s / r[i] : 0.0);
        }
    }

    std::vector<Comparison> result;

    // The ratio need not equal subject / reference. Subjects 2, 4, 9 against references 1, 4, 3
    // have medians 4 and 3, but the rounds' ratios are 2, 1 and 3, so the ratio is 2.
    for (size_t i = 0; i < references.size(); ++i)
        result.push_back ({ median (subjects), median (times[i]), median (ratios[i]) });

    return result;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> noise (numChannels, numSamples);
    // The same seed repeats the same noise; this generator turns seed 0 into 1, so those two give
    // equal buffers.
    std::minstd_rand generator ((unsigned) seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

    // One generator runs on through the channels, so they differ from each other, and a new
    // numSamples changes the later channels too.
    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = noise.getWritePointer (c);

        for (int k = 0; k < numSamples; ++k)
            samples[k] = uniform (generator);
    }

    return noise;
}

//==============================================================================
ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tapewise-bench", "", false))
{
    // getNonexistentChildFile only picks an unused name; the folder itself comes into being here.
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

//==============================================================================
bool BenchWav::writeInSequence (const juce::File& file, const std::vector<Span>& spans, double sampleRate)
{
    if (spans.empty())
        return false;

    // An output stream on an existing file would append to it, so the old file has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sampleRate, (unsigned int) spans.front().audio->getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    // Released only after the null check: until a writer exists, the unique_ptr still has to free
    // the stream.
    stream.release(); // the writer owns the stream now
    bool ok = true;

    // The write stands before "&& ok", so the remaining spans are still written after a failure,
    // and the failure is kept. The writer completes the WAV header when it is destroyed, on
    // return.
    for (const auto& span : spans)
        ok = writer->writeFromAudioSampleBuffer (*span.audio, 0, span.length) && ok;

    return ok;
}

bool BenchWav::writeInSequenceSynced (const juce::File& file, const std::vector<Span>& spans, double sampleRate)
{
    // Deletes the temporary file on the early returns below, so a failed write leaves the target
    // as it was.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    if (! writeInSequence (temporary.getFile(), spans, sampleRate))
        return false;

    {
        // Appending writes nothing; its flush is an fsync of the file's data.
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return false;

        stream.flush();

        // flush returns nothing; a failed sync shows only in the stream's status.
        if (stream.getStatus().failed())
            return false;
    }

    // The stream is closed by the end of its scope above, before the file is moved.
    return temporary.overwriteTargetFileWithTemporary();
}

bool BenchWav::read (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    // The reader takes over the stream, and the true makes createReaderFor delete it if the data
    // is not a WAV file.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;

    const int length = (int) reader->lengthInSamples;
    // Old samples are not kept, but a large enough allocation is reused.
    audio.setSize ((int) reader->numChannels, length, false, false, true);
    return reader->read (&audio, 0, length, 0, true, true);
}

bool BenchWav::readInSequence (const juce::File& file, const std::vector<int>& lengths,
                               std::vector<juce::AudioBuffer<float>>& audio)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return false;

    audio.resize (lengths.size());
    juce::int64 position = 0;
    bool ok = true;

    for (size_t i = 0; i < lengths.size(); ++i)
    {
        audio[i].setSize ((int) reader->numChannels, lengths[i], false, false, true);
        // The framework's reader fills samples past the end with silence, so the range is checked
        // first. Lengths 100 and 50 on a file of 120 samples: the first read fits, the second
        // would end at 150 and makes the result false.
        ok = position + lengths[i] <= reader->lengthInSamples
          && reader->read (&audio[i], 0, lengths[i], position, true, true) && ok;
        position += lengths[i];
    }

    return ok;
}

//==============================================================================
bool PeakMemory::start()
{
#if defined(__GLIBC__)
    // Freed heap pages that stay resident would raise the starting size, and work reusing them
    // would seem to need no memory.
    malloc_trim (0);
#endif

    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    std::ofstream clearRefs ("/proc/self/clear_refs");
    clearRefs << "5" << std::flush;

    // The flush above pushes the write out, so a refusal by the kernel is already visible in the
    // stream's state.
    if (! clearRefs.good())
        return false;

    startMegabytes = statusMegabytes ("VmRSS");
    return startMegabytes > 0.0;
}

double PeakMemory::megabytesAboveStart() const
{
    // Also 0 when VmHWM is missing, as the difference would then be negative.
    return juce::jmax (0.0, statusMegabytes ("VmHWM") - startMegabytes);
}
