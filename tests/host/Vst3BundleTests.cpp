#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::File builtBundle()
    {
        const auto here = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        return here.getChildFile (TAPEWISE_VST3_BINARY_DIR_FROM_HERE).getParentDirectory().getParentDirectory();
    }

    /** The bundle as a host sees it: its one description and an instance made from it. */
    class Vst3Bundle : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (builtBundle().isDirectory()) << builtBundle().getFullPathName();

            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, builtBundle().getFullPathName());
            ASSERT_EQ (found.size(), 1) << "one plug-in class in " << builtBundle().getFullPathName();
            description = *found.getFirst();

            juce::String error;
            plugin = format.createInstanceFromDescription (description, 44100.0, 512, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        void TearDown() override
        {
            if (plugin != nullptr)
                plugin->releaseResources();
        }

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };

    juce::StringArray categoryTokens (const juce::String& category)
    {
        return juce::StringArray::fromTokens (category, "|", {});
    }

    void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
    }

    /** Notes, a controller and a pitch bend spread over the block, as a keyboard would send them. */
    void fillWithMidi (juce::MidiBuffer& midi, int numSamples, int blockIndex)
    {
        const int note = 36 + blockIndex % 24;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 64, blockIndex % 2 == 0 ? 127 : 0), numSamples / 2);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + blockIndex % 100), numSamples / 2);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), numSamples - 1);
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;

        return true;
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }
}

TEST_F (Vst3Bundle, DescribesItselfAsTheTapewiseDelayEffect)
{
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Tapewise");
    EXPECT_EQ (description.manufacturerName, "Tapewise");
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_TRUE (categoryTokens (description.category).contains ("Fx")) << description.category;
    EXPECT_TRUE (categoryTokens (description.category).contains ("Delay")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_EQ (plugin->getName(), "Tapewise");
}

TEST_F (Vst3Bundle, OffersOneStereoBusEachWayAndMidiEventBuses)
{
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());

    // The event output bus is declared, but nothing is ever sent on it (see the run below).
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
}

// The framework's client adds a bypass switch, and hidden, non-automatable parameters that carry
// MIDI controllers (VST3 has no controller events); the looper itself offers the host nothing.
TEST_F (Vst3Bundle, OffersTheHostNothingToAutomateButTheFrameworksBypass)
{
    for (auto* parameter : plugin->getParameters())
    {
        if (parameter == plugin->getBypassParameter())
            continue;

        EXPECT_FALSE (parameter->isAutomatable()) << parameter->getName (64);
    }
}

class Vst3BundleAtRate : public Vst3Bundle, public testing::WithParamInterface<double> {};

// One instance is prepared again for every block size, as hosts do when the user changes the
// device set-up; a fresh, idle looper hands its input straight through.
TEST_P (Vst3BundleAtRate, PassesNoiseAndMidiThroughCleanlyAtEveryBlockSize)
{
    const double sampleRate = GetParam();
    juce::Random random (1234);

    for (const int blockSize : { 1, 64, 512, 1000 })
    {
        SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize));

        plugin->releaseResources();
        plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);

        // Full blocks alternate with shorter ones: hosts may hand over less than they announced.
        const int shorterBlock = juce::jmax (1, blockSize / 3);
        const int totalSamples = (int) (sampleRate * 0.1);
        int blockIndex = 0;

        for (int done = 0; done < totalSamples; ++blockIndex)
        {
            const int numSamples = blockIndex % 2 == 0 ? blockSize : shorterBlock;
            juce::AudioBuffer<float> buffer (2, numSamples);
            fillWithNoise (buffer, random);
            const juce::AudioBuffer<float> input (buffer);

            juce::MidiBuffer midi;
            fillWithMidi (midi, numSamples, blockIndex);

            plugin->processBlock (buffer, midi);

            ASSERT_TRUE (allFinite (buffer)) << "block " << blockIndex;
            ASSERT_TRUE (midi.isEmpty()) << "block " << blockIndex << ": " << midi.getNumEvents() << " MIDI events out";
            ASSERT_LT (largestDifference (buffer, input), 1.0e-6f) << "block " << blockIndex;

            done += numSamples;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (CommonRates, Vst3BundleAtRate, testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const testing::TestParamInfo<double>& rate)
                          {
                              return std::to_string ((int) rate.param) + "Hz";
                          });
