/*
 * Empty benches that do nothing, and a demo loop writer that always reports failure.
 */
#include "Benches.h"
void runLoopFileBench (const BenchOptions&) {}
void runImportBench (const BenchOptions&) {}
void runEditorPaintBench (const BenchOptions&) {}
void runSlicerBench (const BenchOptions&) {}
bool writeDemoLoopFile (const juce::File&, double) { return false; }
