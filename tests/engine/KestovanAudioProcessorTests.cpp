/*
 * Pins what a newly constructed processor tells its host before any preparation: an audio effect,
 * not a MIDI one, that takes MIDI without sending any, has an editor, and starts with one stereo
 * input and one stereo output.
 */
#include "engine/KestovanAudioProcessor.h"

#include <gtest/gtest.h>

TEST (KestovanAudioProcessor, AnswersTheFrameworkAsAPlugInEffect)
{
    KestovanAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tapewise");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}
