#include "BenchEngine.h"
#include "Benches.h"

#include "engine/files/LoopFiles.h"

#include <unistd.h>

namespace
{
    HistorySnapshot noiseSnapshot (int length, int seed)
    {
        return { makeNoise (2, length, seed), length };
    }

    /** The loop and its history entries, in the order the WAV reference writes them into its
        one file. */
    std::vector<BenchWav::Span> allLoops (const LoopEngine& engine)
    {
        std::vector<BenchWav::Span> loops { { &engine.getLoopBuffer(), engine.status().loopLength } };

        for (const auto* history : { &engine.getUndoHistory(), &engine.getRedoHistory() })
            for (const auto& entry : *history)
                loops.push_back ({ &entry.audio, entry.length });

        return loops;
    }

    /** Times fn after writing back whatever earlier parts left unwritten, handing freed memory
        back and resetting the peak, as every timed part here is, and keeps the largest rise of the
        peak in `peakMegabytes`. The unsynced WAV write leaves its data to the kernel; without the
        write-back, whichever synced part came next would pay for flushing it. */
    double timeFromReset (const std::function<void()>& fn, double& peakMegabytes, bool& peakKnown)
    {
        ::sync();
        PeakMemory peak;
        peakKnown = peak.start();
        const double seconds = timeOnce (fn);
        peakMegabytes = juce::jmax (peakMegabytes, peak.megabytesAboveStart());
        return seconds;
    }

    void reportPeak (const juce::String& name, bool known, double peakMegabytes, double audioMegabytes)
    {
        if (! known)
        {
            Report::notAvailable (name + ".peak_memory", "this system does not let the peak resident size be reset");
            return;
        }

        Report::figure (name + ".peak_memory", peakMegabytes, "MB");
        Report::figure (name + ".peak_ratio", peakMegabytes / audioMegabytes, "x");
    }

    /** Saves and loads a loop of `seconds` with `steps` history entries (seven in ten undo, the
        rest redo) against the framework's WAV writer and reader on the same samples. The loop file
        is one file, written with one fsync and one rename and read with one open, so the WAV
        reference holds every buffer in sequence in one file too. */
    void benchLoopFile (int seconds, int steps, int rounds)
    {
        const juce::String name = "loopfile." + juce::String (seconds) + "s+" + juce::String (steps);
        const int undoEntries = steps - steps * 3 / 10, redoEntries = steps - undoEntries;

        ScratchFolder scratch;
        LoopEngine engine;
        engine.prepare (benchSampleRate, 512);
        makeWaitsReturnAtOnce (engine);

        const int length = (int) benchSampleRate * seconds;
        std::vector<HistorySnapshot> undo, redo;

        for (int i = 0; i < undoEntries; ++i)
            undo.push_back (noiseSnapshot (length, 30 + i));

        for (int i = 0; i < redoEntries; ++i)
            redo.push_back (noiseSnapshot (length, 100 + i));

        engine.installLoop (makeNoise (2, length, 21), length, true, std::move (undo), std::move (redo));

        const auto loops = allLoops (engine);
        double audioBytes = 0.0;

        for (const auto& loop : loops)
            audioBytes += (double) loop.length * loop.audio->getNumChannels() * sizeof (float);

        const auto loopFile = scratch.file ("bench.wisetape");
        const auto wavFile = scratch.file ("loops.wav");
        std::vector<int> lengths;

        for (const auto& loop : loops)
            lengths.push_back (loop.length);

        bool saved = true, loaded = true, wavOk = true, unusedKnown = false;
        bool savePeakKnown = false, loadPeakKnown = false;
        double savePeak = 0.0, loadPeak = 0.0, unusedPeak = 0.0;

        const auto writeWavs = [&] (bool synced) {
            return timeFromReset ([&] {
                wavOk = (synced ? BenchWav::writeInSequenceSynced (wavFile, loops, benchSampleRate)
                                : BenchWav::writeInSequence (wavFile, loops, benchSampleRate))
                     && wavOk;
            },
                                  unusedPeak, unusedKnown);
        };

        const auto save = compareSideBySide (
            rounds,
            [&] { return timeFromReset ([&] { saved = LoopFiles::saveLoopFile (engine, loopFile) && saved; }, savePeak, savePeakKnown); },
            { [&] { return writeWavs (true); }, [&] { return writeWavs (false); } });

        if (! saved)
        {
            Report::notAvailable (name + ".save.time", "saveLoopFile did not write the loop file");
            return;
        }

        const double fileMegabytes = (double) loopFile.getSize() / megabyte;

        const auto load = compareSideBySide (
            rounds,
            [&] { return timeFromReset ([&] { loaded = LoopFiles::loadLoopFile (engine, loopFile) && loaded; }, loadPeak, loadPeakKnown); },
            [&] {
                // Every buffer is held to the end, as the loop file's history is.
                std::vector<juce::AudioBuffer<float>> audio;
                return timeFromReset ([&] { wavOk = BenchWav::readInSequence (wavFile, lengths, audio) && wavOk; },
                                      unusedPeak, unusedKnown);
            });

        if (! wavOk)
            Report::error ("the WAV reference could not write or read its files");

        const auto status = engine.status();

        if (! loaded || status.loopLength != length
            || (int) status.undoSize != undoEntries || (int) status.redoSize != redoEntries)
            Report::error ("the loop file did not load back with its loop and " + juce::String (steps) + " history entries");

        const double audioMegabytes = audioBytes / megabyte;
        Report::figure (name + ".audio_size", audioMegabytes, "MB");
        Report::figure (name + ".file_size", fileMegabytes, "MB");

        Report::figure (name + ".save.time", save[0].subject * 1e3, "ms");
        Report::figure (name + ".save.throughput", audioMegabytes / save[0].subject, "MB/s");
        reportPeak (name + ".save", savePeakKnown, savePeak, audioMegabytes);
        Report::figure (name + ".wav_write_synced.time", save[0].reference * 1e3, "ms");
        Report::figure (name + ".save.wav_synced_ratio", save[0].ratio, "x");
        Report::figure (name + ".wav_write.time", save[1].reference * 1e3, "ms");
        Report::figure (name + ".save.wav_ratio", save[1].ratio, "x");

        Report::figure (name + ".load.time", load.subject * 1e3, "ms");
        Report::figure (name + ".load.throughput", audioMegabytes / load.subject, "MB/s");
        reportPeak (name + ".load", loadPeakKnown, loadPeak, audioMegabytes);
        Report::figure (name + ".wav_read.time", load.reference * 1e3, "ms");
        Report::figure (name + ".load.wav_ratio", load.ratio, "x");
    }
}

void runLoopFileBench (const BenchOptions& options)
{
    const int seconds = options.shortMode ? 2 : 60;
    const int rounds = options.shortMode ? 1 : 5;

    for (const int steps : { 1, 10, 50 })
        benchLoopFile (seconds, steps, rounds);
}

bool writeDemoLoopFile (const juce::File& file, double seconds)
{
    LoopEngine engine;
    engine.prepare (benchSampleRate, 512);
    makeWaitsReturnAtOnce (engine);

    const auto status = engine.status();
    const int length = juce::jlimit (status.minLoopLength, status.capacity, (int) (benchSampleRate * seconds));
    auto loop = makeNoise (2, length, 5);
    loop.applyGain (0.2f);

    return engine.setLoop (loop, length) && LoopFiles::saveLoopFile (engine, file);
}
