#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// A host creates and drives plug-ins on its message thread; the framework needs its message
// manager for that.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
