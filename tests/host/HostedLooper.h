#pragma once

#include "HostedTapewise.h"
#include "fixtures/TemporaryFolder.h"

#include <gtest/gtest.h>

/** One instance of the bundle, loaded as a host loads it, with pad 0 given a sound and a MIDI
    binding through its state, and prepared at 44.1 kHz for blocks of 512. */
class HostedLooper : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Hands the plug-in this tree, as a host does when it opens a project. */
    void restore (const juce::XmlElement& tree);

    /** Processes silent blocks that hit the pad until it sounds, since the plug-in loads the
        sound on threads of its own. False when it has not sounded after ten seconds. */
    bool waitUntilPadSounds (int blockSize);

    static void addPadHit (juce::MidiBuffer&, int sampleOffset);

    TemporaryFolder folder;
    juce::File padSound;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
