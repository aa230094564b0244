#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The slicer's preview voice. (Placeholder until the slice preview lands: it adds nothing.) */
class SlicePreviewPlayer
{
public:
    void prepare (double, int) {}
    void render (juce::AudioBuffer<float>&, int) noexcept {}
    void releaseRetired() {}
};
