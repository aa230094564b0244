#include "BenchEngine.h"
#include "Benches.h"

#include "engine/files/LoopFiles.h"

namespace
{
    constexpr int undoEntries = 7;
    constexpr int redoEntries = 3; // ten history entries in all, in both histories

    HistorySnapshot noiseSnapshot (int length, int seed)
    {
        return { makeNoise (2, length, seed), length };
    }

    /** The loop and its ten entries as the eleven sample buffers the WAV reference writes. */
    struct LoopAudio
    {
        const juce::AudioBuffer<float>* audio;
        int length;
    };

    std::vector<LoopAudio> allLoops (const LoopEngine& engine)
    {
        std::vector<LoopAudio> loops { { &engine.getLoopBuffer(), engine.status().loopLength } };

        for (const auto* history : { &engine.getUndoHistory(), &engine.getRedoHistory() })
            for (const auto& entry : *history)
                loops.push_back ({ &entry.audio, entry.length });

        return loops;
    }

    /** Times fn and how far it raised the peak memory. */
    double timeWithPeak (const std::function<void()>& fn, double& peakMegabytes, bool& peakKnown)
    {
        PeakMemory peak;
        peakKnown = peak.start();
        const double seconds = timeOnce (fn);
        peakMegabytes = juce::jmax (peakMegabytes, peak.megabytesAboveStart());
        return seconds;
    }
}

void runLoopFileBench (const BenchOptions& options)
{
    const int seconds = options.shortMode ? 2 : 60;
    const juce::String name = "loopfile." + juce::String (seconds) + "s+10";

    ScratchFolder scratch;
    LoopEngine engine;
    engine.prepare (benchSampleRate, 512);
    makeWaitsReturnAtOnce (engine);

    const int length = (int) benchSampleRate * seconds;
    std::vector<HistorySnapshot> undo, redo;

    for (int i = 0; i < undoEntries; ++i)
        undo.push_back (noiseSnapshot (length, 30 + i));

    for (int i = 0; i < redoEntries; ++i)
        redo.push_back (noiseSnapshot (length, 40 + i));

    engine.installLoop (makeNoise (2, length, 21), length, true, std::move (undo), std::move (redo));

    const auto loops = allLoops (engine);
    double audioBytes = 0.0;

    for (const auto& loop : loops)
        audioBytes += (double) loop.length * loop.audio->getNumChannels() * sizeof (float);

    const auto loopFile = scratch.file ("bench.wisetape");
    const auto wavFile = [&] (size_t i) { return scratch.file ("loop" + juce::String ((int) i) + ".wav"); };

    bool saved = true, loaded = true, wavOk = true, savePeakKnown = false, loadPeakKnown = false;
    double savePeak = 0.0, loadPeak = 0.0;
    const int rounds = options.shortMode ? 1 : 3;

    const auto save = compareSideBySide (
        rounds,
        [&] { return timeWithPeak ([&] { saved = LoopFiles::saveLoopFile (engine, loopFile) && saved; }, savePeak, savePeakKnown); },
        [&] {
            return timeOnce ([&] {
                for (size_t i = 0; i < loops.size(); ++i)
                    wavOk = BenchWav::write (wavFile (i), *loops[i].audio, benchSampleRate, 32, loops[i].length) && wavOk;
            });
        });

    if (! saved)
    {
        Report::notAvailable (name + ".save.time", "saveLoopFile did not write the loop file");
        return;
    }

    const double fileMegabytes = (double) loopFile.getSize() / megabyte;

    const auto load = compareSideBySide (
        rounds,
        [&] { return timeWithPeak ([&] { loaded = LoopFiles::loadLoopFile (engine, loopFile) && loaded; }, loadPeak, loadPeakKnown); },
        [&] {
            return timeOnce ([&] {
                for (size_t i = 0; i < loops.size(); ++i)
                {
                    juce::AudioBuffer<float> audio;
                    wavOk = BenchWav::read (wavFile (i), audio) && wavOk;
                }
            });
        });

    if (! wavOk)
        Report::error ("the WAV reference could not write or read its files");

    const auto status = engine.status();

    if (! loaded || status.loopLength != length
        || (int) status.undoSize != undoEntries || (int) status.redoSize != redoEntries)
        Report::error ("the loop file did not load back with its loop and ten history entries");

    const double audioMegabytes = audioBytes / megabyte;
    Report::figure (name + ".audio_size", audioMegabytes, "MB");
    Report::figure (name + ".file_size", fileMegabytes, "MB");

    Report::figure (name + ".save.time", save.subject * 1e3, "ms");
    Report::figure (name + ".save.throughput", audioMegabytes / save.subject, "MB/s");
    if (savePeakKnown)
        Report::figure (name + ".save.peak_memory", savePeak, "MB");
    else
        Report::notAvailable (name + ".save.peak_memory", "this system does not let the peak resident size be reset");
    Report::figure (name + ".wav_write.time", save.reference * 1e3, "ms");
    Report::figure (name + ".wav_write.throughput", audioMegabytes / save.reference, "MB/s");
    Report::figure (name + ".save.wav_ratio", save.ratio, "x");

    Report::figure (name + ".load.time", load.subject * 1e3, "ms");
    Report::figure (name + ".load.throughput", audioMegabytes / load.subject, "MB/s");
    if (loadPeakKnown)
        Report::figure (name + ".load.peak_memory", loadPeak, "MB");
    else
        Report::notAvailable (name + ".load.peak_memory", "this system does not let the peak resident size be reset");
    Report::figure (name + ".wav_read.time", load.reference * 1e3, "ms");
    Report::figure (name + ".wav_read.throughput", audioMegabytes / load.reference, "MB/s");
    Report::figure (name + ".load.wav_ratio", load.ratio, "x");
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
