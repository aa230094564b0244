#include "Benches.h"

#include "engine/looper/LoopEngine.h"

#include <cstring>

void runHistoryBench (const BenchOptions& options)
{
    LoopEngine engine;
    engine.prepare (benchSampleRate, 512);

    // A full loop and one undo entry: the overdub that made it ended at once.
    const int length = engine.status().capacity;
    const bool loopSet = engine.setLoop (makeNoise (2, length, 11), length);
    engine.play();
    engine.startOverdub();
    engine.switchOverdubToPlay();

    if (! loopSet || engine.status().undoSize != 1)
    {
        Report::error ("could not set up a full loop with one undo entry");
        return;
    }

    const size_t loopBytes = (size_t) length * 2 * sizeof (float);
    std::vector<char> source (loopBytes, 1), destination (loopBytes, 2); // both touched up front
    const auto copyLoop = [&] { return timeOnce ([&] { std::memcpy (destination.data(), source.data(), loopBytes); }); };

    std::vector<double> undoTimes, redoTimes;
    bool walked = true;
    const int rounds = options.shortMode ? 3 : 15;

    const auto walk = compareSideBySide (
        rounds,
        [&] {
            const double undo = timeOnce ([&] { walked = engine.undo() && walked; });
            const double redo = timeOnce ([&] { walked = engine.redo() && walked; });
            undoTimes.push_back (undo);
            redoTimes.push_back (redo);
            return undo + redo;
        },
        copyLoop);

    if (! walked || engine.status().undoSize != 1 || engine.status().redoSize != 0)
        Report::error ("the history walk did not step back and forth");

    const double undo = median (undoTimes), redo = median (redoTimes);
    Report::figure ("history.60s.undo.time", undo * 1e3, "ms");
    Report::figure ("history.60s.redo.time", redo * 1e3, "ms");
    Report::figure ("history.60s.walk.time", walk.subject * 1e3, "ms");
    Report::figure ("history.60s.memcpy.time", walk.reference * 1e3, "ms");
    Report::figure ("history.60s.walk.copy_ratio", walk.ratio, "x");
    Report::figure ("history.60s.step.copy_ratio", juce::jmax (undo, redo) / walk.reference, "x");
}
