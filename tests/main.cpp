#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's message manager and its singletons must exist for timers, components and
// asynchronous callbacks; one initialiser serves every test in the program.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
