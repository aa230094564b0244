#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KestovanAudioProcessor;

/** The 800 × 924 window over the processor. */
class KestovanAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 800;
    static constexpr int editorHeight = 924;

    explicit KestovanAudioProcessorEditor (KestovanAudioProcessor&);
    ~KestovanAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    /** Takes over a state the host has just restored: bindings, knobs, switch and brightness. */
    void refreshFromState();

private:
    KestovanAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovanAudioProcessorEditor)
};
