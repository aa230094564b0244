/*
 * Stores no state in the host's block and reads none back.
 */
#include "KestovanAudioProcessor.h"

void KestovanAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KestovanAudioProcessor::setStateInformation (const void*, int) {}
