/*
 * Brings a hosted plug-in to the point where pad 0 is known to sound before a test body starts.
 * The order in SetUp matters: the sound file must exist before the state naming it is restored,
 * and the plug-in is prepared before blocks are run through it.
 */
#include "HostedLooper.h"

void HostedLooper::SetUp()
{
    padSound = folder.getFile ("pad.wav");
    ASSERT_TRUE (HostedTapewise::writePadSound (padSound));

    juce::String error;
    plugin = HostedTapewise::load (format, 44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    plugin->prepareToPlay (44100.0, 512);
    restore (*HostedTapewise::padBindingTree (padSound));
    ASSERT_TRUE (waitUntilPadSounds (512)) << "pad 0 never sounded with " << padSound.getFullPathName();
}

void HostedLooper::TearDown()
{
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the plug-in may never have
    // been loaded.
    if (plugin != nullptr)
        plugin->releaseResources();
}

void HostedLooper::restore (const juce::XmlElement& tree)
{
    const auto block = HostedTapewise::hostStateWithComponent (HostedTapewise::componentStateFor (tree));
    plugin->setStateInformation (block.getData(), (int) block.getSize());
}

void HostedLooper::addPadHit (juce::MidiBuffer& midi, int sampleOffset)
{
    midi.addEvent (juce::MidiMessage::noteOn (HostedTapewise::padChannel, HostedTapewise::padNote, (juce::uint8) 110),
                   sampleOffset);
}

bool HostedLooper::waitUntilPadSounds (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // The last pass left its output here. Clearing it keeps the input silent, so a non-zero
        // magnitude is the plug-in's own sound.
        buffer.clear();
        juce::MidiBuffer midi;
        addPadHit (midi, 0);
        plugin->processBlock (buffer, midi);

        if (buffer.getMagnitude (0, blockSize) > 0.0f)
            return true;

        // The host's idle time, in which the plug-in's loader runs.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return false;
}
