// Writes a loop file for the window tests: a stereo 440 Hz sine at the given peak level, so that
// the level heard tells which loop plays.
//
// usage: write-loop <file> <frames> <sample rate> <level>

#include "engine/files/LoopFileFormat.h"

#include <cmath>
#include <iostream>

namespace
{
    juce::AudioBuffer<float> sine (int frames, double sampleRate, float level)
    {
        juce::AudioBuffer<float> loop (2, frames);

        for (int c = 0; c < loop.getNumChannels(); ++c)
            for (int i = 0; i < frames; ++i)
                loop.setSample (c, i, level * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) sampleRate));

        return loop;
    }
}

int main (int argc, char** argv)
{
    const auto frames = argc == 5 ? juce::String (argv[2]).getIntValue() : 0;
    const auto sampleRate = argc == 5 ? juce::String (argv[3]).getDoubleValue() : 0.0;
    const auto level = argc == 5 ? juce::String (argv[4]).getFloatValue() : 0.0f;

    if (frames <= 0 || sampleRate <= 0.0)
    {
        std::cerr << "usage: write-loop <file> <frames> <sample rate> <level>" << std::endl;
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto loop = sine (frames, sampleRate, level);

    if (! LoopFileFormat::createDocument (loop, frames, sampleRate, {}, {})->writeTo (file))
    {
        std::cerr << "could not write " << file.getFullPathName() << std::endl;
        return 1;
    }

    return 0;
}
