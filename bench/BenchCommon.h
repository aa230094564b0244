#pragma once

#include "fixtures/WavFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <vector>

/** What every benchmark section is given. */
struct BenchOptions
{
    bool shortMode = false; // a few seconds in all, for CI; the full mode is run by hand
};

/** The program's output: one line per figure, `name value unit`. A figure that cannot be measured
    prints "n/a" with the reason behind a '#'. */
namespace Report
{
    void figure (const juce::String& name, double value, const juce::String& unit);
    void notAvailable (const juce::String& name, const juce::String& reason);

    /** Something went wrong that a slow machine cannot explain; the program exits with status 1. */
    void error (const juce::String& message);
    bool hadErrors();
}

/** Seconds on the steady clock. */
inline double now() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

/** Times fn once and returns the seconds it took. */
inline double timeOnce (const std::function<void()>& fn)
{
    const double start = now();
    fn();
    return now() - start;
}

double median (std::vector<double> values);

/** A figure and its reference, measured in alternating rounds within the same run, so that a
    slow spell of the machine slows both. The ratio is the median of the per-round ratios. */
struct Comparison
{
    double subject = 0.0;   // median seconds of the measured work
    double reference = 0.0; // median seconds of its reference
    double ratio = 0.0;     // median of subject / reference per round
};

/** Runs `rounds` rounds; each calls both functions, which return the seconds of their timed part
    (so that each can set itself up untimed). The order alternates from round to round. */
Comparison compareSideBySide (int rounds, const std::function<double()>& subject,
                              const std::function<double()>& reference);

/** The same with several references, one Comparison each; the subject runs first in even rounds
    and last in odd ones. */
std::vector<Comparison> compareSideBySide (int rounds, const std::function<double()>& subject,
                                           const std::vector<std::function<double()>>& references);

/** Uniform noise in -0.5 .. 0.5, the same for every run. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, int seed = 1);

/** A folder of its own under the temporary folder, deleted with this object. */
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

/** WAV files through the framework's own writer and reader. */
namespace BenchWav
{
    using WavFixtures::write;

    /** The first `length` samples of a buffer, one of several a file holds in sequence. */
    struct Span
    {
        const juce::AudioBuffer<float>* audio;
        int length;
    };

    /** Writes the spans one after another into one 32-bit float WAV file (replacing it), as one
        file holds the loop and its history; every span has the first one's channel count. */
    bool writeInSequence (const juce::File& file, const std::vector<Span>& spans, double sampleRate);

    /** As writeInSequence, then synced to disk and moved over `file` as the loop-file save does
        it: written to a hidden temporary file beside it, fsync'd once and renamed once. */
    bool writeInSequenceSynced (const juce::File& file, const std::vector<Span>& spans, double sampleRate);

    /** Decodes the whole file into `audio`; false when it cannot be read. */
    bool read (const juce::File& file, juce::AudioBuffer<float>& audio);

    /** Opens the file once and decodes it into one buffer per entry of `lengths`, in sequence,
        as writeInSequence wrote them; false when it cannot be read or is too short. */
    bool readInSequence (const juce::File& file, const std::vector<int>& lengths,
                         std::vector<juce::AudioBuffer<float>>& audio);
}

/** Peak memory of this process through Linux's counters: reset the peak, do the work, read how
    far the resident size rose above where it started. */
class PeakMemory
{
public:
    /** Hands freed memory back to the system and resets the kernel's peak counter; false when
        this system does not let us. */
    bool start();

    /** Megabytes by which the peak resident size rose above the size at start. */
    double megabytesAboveStart() const;

private:
    double startMegabytes = 0.0;
};

constexpr double benchSampleRate = 48000.0;
constexpr double megabyte = 1024.0 * 1024.0;
