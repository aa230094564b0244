/*
 * Finds the plug-in bundle relative to the running test, scans and instantiates it, and converts
 * between the block a host stores, the component bytes inside it and the plug-in's XML tree. It
 * also makes the test signals and runs a thread that feeds them to the plug-in. That thread
 * publishes its progress through an atomic block count and its first problem under a lock, while
 * the message thread waits on the count and keeps the plug-in's timers running.
 */
#include "HostedTapewise.h"

#include "fixtures/WavFixtures.h"

#include <cmath>

namespace HostedTapewise
{
    juce::File builtBundle()
    {
        const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        // The build passes the folder of the binary itself, and the bundle's root is two levels
        // above it: from Name.vst3/Contents/arch this arrives at Name.vst3.
        return here.getChildFile (TAPEWISE_VST3_BINARY_DIR_FROM_HERE).getParentDirectory().getParentDirectory();
    }

    juce::PluginDescription describe (juce::VST3PluginFormat& format, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtBundle().getFullPathName());

        if (found.size() != 1)
        {
            // The description returned with an error is empty, so callers must look at the error
            // before using it.
            error = juce::String (found.size()) + " plug-in classes in " + builtBundle().getFullPathName();
            return {};
        }

        return *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, double sampleRate,
                                                     int blockSize, juce::String& error)
    {
        const auto description = describe (format, error);

        // Success is judged by the error text alone, so the caller has to pass in an empty string;
        // an old message left in it makes this return null even after a good scan.
        if (error.isNotEmpty())
            return nullptr;

        return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    }

    //==============================================================================
    juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        // A block that is not the framework's binary XML gives a null wrapper, and one without the
        // element skips the decoding; both end as an empty block.
        if (auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* element = wrapper->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        return component;
    }

    juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement wrapper ("VST3PluginState");
        // The text is MemoryBlock's own base64 form, which starts with the byte count, so it has
        // to be read back with fromBase64Encoding as componentState does. No controller state is
        // written.
        wrapper.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (wrapper, block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> pluginTree (const juce::MemoryBlock& componentState)
    {
        return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    }

    juce::MemoryBlock componentStateFor (const juce::XmlElement& tree)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (tree, block);
        return block;
    }

    //==============================================================================
    bool writePadSound (const juce::File& file)
    {
        constexpr double rate = 44100.0;
        juce::AudioBuffer<float> sound (2, (int) (rate * padSoundSeconds));

        for (int i = 0; i < sound.getNumSamples(); ++i)
        {
            const auto t = (double) i / rate;
            // The 0.3 phase offset makes the first sample non-zero, about 0.5 * sin 0.3 = 0.15. By
            // the end, at 10 ms, the envelope is down to 0.5 * exp (-2.5), about 0.04. The right
            // channel is the left one inverted, so the two cancel if summed to mono.
            const auto sample = (float) (0.5 * std::exp (-t / 0.004) * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t + 0.3));
            sound.setSample (0, i, sample);
            sound.setSample (1, i, -sample);
        }

        return WavFixtures::write (file, sound, rate);
    }

    std::unique_ptr<juce::XmlElement> padBindingTree (const juce::File& sound)
    {
        auto tree = std::make_unique<juce::XmlElement> ("KestovanState");
        auto* pad = tree->createNewChildElement ("Pads")->createNewChildElement ("Pad");
        pad->setAttribute ("index", 0);
        pad->setAttribute ("file", sound.getFullPathName());
        // Note 38 on channel 10 is stored as 38 + 10 * 256 = 2598.
        pad->setAttribute ("midi", padMidiCode (padNote, padChannel, false));
        return tree;
    }

    //==============================================================================
    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    }

    juce::String firstUnfitSample (const juce::AudioBuffer<float>& buffer)
    {
        // Channels are searched one after the other, so a bad sample late in channel 0 is named
        // before an earlier one in channel 1. Plain zero has a class of its own and passes.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = buffer.getSample (channel, i);
                const auto kind = std::fpclassify (sample);

                if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                    return juce::String (kind == FP_NAN ? "NaN" : kind == FP_INFINITE ? "infinity"
                                                                                      : "subnormal")
                         + " (" + juce::String (sample) + ") at channel " + juce::String (channel)
                         + ", sample " + juce::String (i);
            }
        }

        return {};
    }

    //==============================================================================
    AudioThread::AudioThread (juce::AudioPluginInstance& pluginToRun, int size)
        : juce::Thread ("host audio"), plugin (pluginToRun), blockSize (size)
    {
    }

    AudioThread::~AudioThread()
    {
        // The thread has to end here, while the members that run() uses still exist. After an
        // explicit stop() this second call finds no running thread and does nothing.
        stop();
    }

    void AudioThread::start()
    {
        startThread (juce::Thread::Priority::high);
    }

    void AudioThread::stop()
    {
        stopThread (10000);
    }

    bool AudioThread::idleWhileProcessing (int count, int milliseconds)
    {
        // The target counts from the blocks finished at the time of the call, so earlier progress
        // does not help to meet it.
        const auto target = blocks.load() + count;
        const auto start = juce::Time::getMillisecondCounter();
        const auto deadline = start + 10000;

        // Both conditions must be met: with 16 and 300 the wait lasts at least 300 ms, and longer
        // if 16 blocks take longer.
        while (blocks.load() < target || juce::Time::getMillisecondCounter() < start + (juce::uint32) milliseconds)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            // Dispatching messages instead of sleeping is what lets timers and asynchronous
            // callbacks run during the wait, so this belongs on the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    juce::String AudioThread::firstProblem() const
    {
        const juce::ScopedLock sl (problemLock);
        return problem;
    }

    void AudioThread::report (const juce::String& newProblem)
    {
        const juce::ScopedLock sl (problemLock);

        // Later problems are dropped, as they often follow from the first. The number is
        // zero-based, because run() raises the count only after its checks.
        if (problem.isEmpty())
            problem = "block " + juce::String (blocks.load()) + ": " + newProblem;
    }

    void AudioThread::run()
    {
        // The fixed seed gives the same noise sequence in every run.
        juce::Random random (99);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! threadShouldExit())
        {
            fillWithNoise (buffer, random, 0.25f);
            midi.clear();

            // A note on every channel in turn, so that whatever the state binds gets played.
            const auto block = blocks.load();
            // Block 0 plays channel 1, block 15 channel 16, and block 16 starts over, so any 16
            // blocks in a row reach padChannel once.
            const auto channel = 1 + (int) (block % 16);
            midi.addEvent (juce::MidiMessage::noteOn (channel, padNote, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (channel, padNote), blockSize - 1);

            plugin.processBlock (buffer, midi);

            if (const auto unfit = firstUnfitSample (buffer); unfit.isNotEmpty())
                report (unfit);

            // The same buffer takes notes in and brings events out, so whatever it holds after
            // processBlock counts as output.
            if (! midi.isEmpty())
                report (juce::String (midi.getNumEvents()) + " MIDI events out");

            // Stored after the checks, so whoever sees the new count also finds this block's
            // problem recorded. This thread is the only writer, so a plain store is enough.
            blocks.store (block + 1);
        }
    }
}
