#include "KestovanAudioProcessorEditor.h"

#include "engine/KestovanAudioProcessor.h"

KestovanAudioProcessorEditor::KestovanAudioProcessorEditor (KestovanAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    setSize (editorWidth, editorHeight);
}

KestovanAudioProcessorEditor::~KestovanAudioProcessorEditor()
{
    // Only clear the processor's pointer when it still names this editor: a newer editor may
    // already have taken its place.
    auto* self = this;
    processor.activeEditor.compare_exchange_strong (self, nullptr, std::memory_order_release,
                                                    std::memory_order_relaxed);
}

void KestovanAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF0B0E13));
}

void KestovanAudioProcessorEditor::refreshFromState() {}
