#include "HostedTapewise.h"

#include <gtest/gtest.h>

namespace
{
    /** The bundle as a host sees it: its one description and an instance made from it. */
    class Vst3Bundle : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (HostedTapewise::builtBundle().isDirectory()) << HostedTapewise::builtBundle().getFullPathName();

            juce::String error;
            description = HostedTapewise::describe (format, error);
            ASSERT_TRUE (error.isEmpty()) << error;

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

// A host offers its track's layout first; the looper works in stereo only and says so, and a
// refused offer leaves it in stereo.
TEST_F (Vst3Bundle, TakesStereoAndRefusesEveryOtherLayout)
{
    using Set = juce::AudioChannelSet;
    const auto layout = [] (const Set& in, const Set& out) {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (in);
        buses.outputBuses.add (out);
        return buses;
    };

    for (const auto& [in, out] : { std::pair { Set::mono(), Set::mono() }, { Set::mono(), Set::stereo() }, { Set::stereo(), Set::mono() }, { Set::create5point1(), Set::create5point1() } })
    {
        EXPECT_FALSE (plugin->setBusesLayout (layout (in, out))) << in.getDescription() << " to " << out.getDescription();
        EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
        EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    }

    EXPECT_TRUE (plugin->setBusesLayout (layout (Set::stereo(), Set::stereo())));
}
