/*
 * Times the import of a 44.1 kHz WAV file of noise, once as the engine's loop and once into a pad,
 * each against the framework decoding the same file alone. The loop import is timed until its call
 * returns. A pad load is reported through the bank's observer, so FinishedJobs counts finished
 * jobs and the timed function waits for the count. Each part checks its result first and prints an
 * error in place of its figures if it is wrong.
 */
#include "BenchEngine.h"
#include "Benches.h"

#include "engine/files/LoopFiles.h"
#include "engine/pads/PadBank.h"

#include <condition_variable>
#include <mutex>

namespace
{
    constexpr double fileRate = 44100.0;

    /** Counts the pad bank's finished load jobs, so that a load can be timed to its end. */
    struct FinishedJobs
    {
        // The observer keeps a pointer to this object, so the object must neither move nor go away
        // while the bank can still call it.
        void attach (PadBank& bank)
        {
            bank.loadObserver = [this] (PadLoadStage stage, const PadLoadJob&) {
                if (stage != PadLoadStage::finished)
                    return;

                // The count changes under the mutex that waitFor holds while testing it, so a
                // wake-up cannot slip in between its test and its sleep.
                const std::lock_guard<std::mutex> hold (mutex);
                ++finished;
                changed.notify_all();
            };
        }

        // The count is a total since attach, not a number of further jobs. A job that finished
        // before the call is therefore seen at once; false means that 60 seconds went by.
        bool waitFor (int count)
        {
            std::unique_lock<std::mutex> hold (mutex);
            return changed.wait_for (hold, std::chrono::seconds (60), [&] { return finished >= count; });
        }

        std::mutex mutex;
        std::condition_variable changed;
        int finished = 0;
    };

    /** The reference: the framework decoding the whole file into a fresh buffer, nothing else. */
    double timeDecodeAlone (const juce::File& file)
    {
        // The buffer lives inside the timed function, so allocating and freeing it count in every
        // round.
        return timeOnce ([&] {
            juce::AudioBuffer<float> audio;

            if (! BenchWav::read (file, audio))
                Report::error ("the framework could not decode " + file.getFileName());
        });
    }
}

void runImportBench (const BenchOptions& options)
{
    const int seconds = options.shortMode ? 10 : 60;
    const juce::String tag = juce::String (seconds) + "s.44k1";

    ScratchFolder scratch;
    const auto file = scratch.file ("import.wav");

    // 16-bit stereo; the short run's 10 seconds make 441000 samples per channel.
    if (! BenchWav::write (file, makeNoise (2, (int) fileRate * seconds, 9), fileRate, 16))
    {
        Report::error ("could not write the WAV file to import");
        return;
    }

    const int rounds = options.shortMode ? 2 : 7;

    // ---- as the loop ------------------------------------------------------------------------
    {
        LoopEngine engine;
        engine.prepare (benchSampleRate, 512);
        makeWaitsReturnAtOnce (engine);
        bool imported = true;

        const auto result = compareSideBySide (
            rounds,
            [&] { return timeOnce ([&] { imported = LoopFiles::importAudioFile (engine, file) && imported; }); },
            [&] { return timeDecodeAlone (file); });

        // Compares the length at the engine's rate, which shows that the file was resampled:
        // 441000 samples at 44.1 kHz must become 480000 at 48 kHz.
        if (! imported || engine.status().loopLength != (int) benchSampleRate * seconds)
        {
            Report::error ("importAudioFile did not make the file a loop at 48 kHz");
        }
        else
        {
            Report::figure ("import." + tag + ".loop48k.time", result.subject * 1e3, "ms");
            Report::figure ("import." + tag + ".decode.time", result.reference * 1e3, "ms");
            Report::figure ("import." + tag + ".loop48k.decode_ratio", result.ratio, "x");
        }
    }

    // ---- into a pad -------------------------------------------------------------------------
    {
        FinishedJobs jobs; // outlives the bank's jobs
        PadBank bank;
        jobs.attach (bank);
        bank.prepare (benchSampleRate, 512);
        // Goes up by one per load, in step with the finished count: the third round waits for the
        // third job and cannot be satisfied by an earlier one.
        int started = 0;

        const auto result = compareSideBySide (
            rounds,
            [&] {
                return timeOnce ([&] {
                    bank.loadPad (0, file.getFullPathName());
                    jobs.waitFor (++started);
                });
            },
            [&] { return timeDecodeAlone (file); });

        const auto info = bank.getPadInfo (0);

        // The tolerance of 0.01 s is 480 samples at 48 kHz, which leaves room for rounding in the
        // resampled length.
        if (! info.hasSample || std::abs (info.lengthSeconds - seconds) > 0.01)
        {
            Report::error ("the pad did not load the file");
        }
        else
        {
            Report::figure ("import." + tag + ".pad48k.time", result.subject * 1e3, "ms");
            Report::figure ("import." + tag + ".pad48k.decode.time", result.reference * 1e3, "ms");
            Report::figure ("import." + tag + ".pad48k.decode_ratio", result.ratio, "x");
        }
    }
}
