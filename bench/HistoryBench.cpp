/*
 * Times one undo and one redo per round on a loop that fills the engine's capacity, against a
 * memcpy of as many bytes. The ratios to the copy make the figures comparable between machines.
 * Each round ends in the state it began in, which the check after the loop relies on.
 */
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

    // Two channels of 4-byte floats, so 8 bytes for each sample position of the loop.
    const size_t loopBytes = (size_t) length * 2 * sizeof (float);
    std::vector<char> source (loopBytes, 1), destination (loopBytes, 2); // both touched up front
    const auto copyLoop = [&] { return timeOnce ([&] { std::memcpy (destination.data(), source.data(), loopBytes); }); };

    std::vector<double> undoTimes, redoTimes, copyTimes, undoRatios, redoRatios, stepRatios, walkRatios;
    bool walked = true;
    const int rounds = options.shortMode ? 3 : 15;

    for (int round = 0; round < rounds; ++round)
    {
        // The copy runs last in even rounds and first in odd ones, so neither side always gains
        // from running second.
        const bool copyFirst = round % 2 == 1;
        const double copyBefore = copyFirst ? copyLoop() : 0.0;
        // The call stands before "&& walked", so a failed step does not skip the later ones and
        // leave them timed as nothing.
        const double undo = timeOnce ([&] { walked = engine.undo() && walked; });
        const double redo = timeOnce ([&] { walked = engine.redo() && walked; });
        const double copy = copyFirst ? copyBefore : copyLoop();

        undoTimes.push_back (undo);
        redoTimes.push_back (redo);
        copyTimes.push_back (copy);
        undoRatios.push_back (undo / copy);
        redoRatios.push_back (redo / copy);
        // The slower of the two steps. With undo 2 ms, redo 3 ms and copy 10 ms, the step ratio is
        // 0.3 and the walk ratio 0.5.
        stepRatios.push_back (juce::jmax (undo, redo) / copy);
        walkRatios.push_back ((undo + redo) / copy);
    }

    // Equal numbers of undos and redos must lead back to the one undo entry and an empty redo
    // list.
    if (! walked || engine.status().undoSize != 1 || engine.status().redoSize != 0)
        Report::error ("the history walk did not step back and forth");

    // Every ratio is the median of the rounds' own ratios, each step against the copy of its round.
    Report::figure ("history.60s.undo.time", median (undoTimes) * 1e3, "ms");
    Report::figure ("history.60s.redo.time", median (redoTimes) * 1e3, "ms");
    Report::figure ("history.60s.memcpy.time", median (copyTimes) * 1e3, "ms");
    Report::figure ("history.60s.undo.copy_ratio", median (undoRatios), "x");
    Report::figure ("history.60s.redo.copy_ratio", median (redoRatios), "x");
    Report::figure ("history.60s.step.copy_ratio", median (stepRatios), "x");
    Report::figure ("history.60s.walk.copy_ratio", median (walkRatios), "x");
}
