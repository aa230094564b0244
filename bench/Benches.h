#pragma once

#include "BenchCommon.h"

// One section of figures each; every section prints its own lines.
void runProcessBlockBench (const BenchOptions& options);
void runHistoryBench (const BenchOptions& options);
void runLoopFileBench (const BenchOptions& options);
void runImportBench (const BenchOptions& options);
void runEditorPaintBench (const BenchOptions& options);
void runSlicerBench (const BenchOptions& options);

/** Writes a loop file holding `seconds` of noise as the loop, for the standalone CPU script.
    False when the loop file cannot be written. */
bool writeDemoLoopFile (const juce::File& file, double seconds);
