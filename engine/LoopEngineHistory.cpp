#include "LoopEngine.h"

void LoopEngine::startRecording() {}
void LoopEngine::play() {}
void LoopEngine::startOverdub() {}
void LoopEngine::switchOverdubToPlay() {}
bool LoopEngine::endOverdub() { return false; }
void LoopEngine::stop() {}
void LoopEngine::clear() {}
bool LoopEngine::undo() { return false; }
bool LoopEngine::redo() { return false; }
int LoopEngine::backFive() { return 0; }
int LoopEngine::redoAll() { return 0; }
bool LoopEngine::pushSnapshot (std::vector<HistorySnapshot>&, int, bool) { return false; }
void LoopEngine::restoreSnapshot (const HistorySnapshot&) {}
void LoopEngine::trimHistory() {}
void LoopEngine::installLoop (const juce::AudioBuffer<float>&, int, bool, std::vector<HistorySnapshot>, std::vector<HistorySnapshot>) {}
bool LoopEngine::setLoop (const juce::AudioBuffer<float>&, int) { return false; }
void LoopEngine::stopAndWait() {}
void LoopEngine::waitForAudioBlock (double) {}

void LoopEngine::setMaxLoopSeconds (double seconds)
{
    if (sampleRate > 0 && seconds > 0)
        maxLoopLength.store (juce::jmin (capacity, (int) (sampleRate * seconds)));
}
