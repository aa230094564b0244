#include "LoopEngine.h"

bool LoopEngine::importAudioFile (const juce::File&) { return false; }
