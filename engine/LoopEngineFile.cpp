#include "LoopEngine.h"

bool LoopEngine::saveLoopFile (const juce::File&) { return false; }
bool LoopEngine::loadLoopFile (const juce::File&) { return false; }
