#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace
{
    /** Debug builds route the framework's assertions here (JUCE_LOG_ASSERTIONS): one that fires
        fails the test that tripped it, whichever thread it fired on, and one that fires outside
        any test fails the program. */
    class AssertionsFailTests final : public juce::Logger
    {
    public:
        bool anyFired() const noexcept { return fired.load(); }

    private:
        void logMessage (const juce::String& message) override
        {
            if (! message.startsWith ("JUCE Assertion failure"))
            {
                std::cerr << message << std::endl;
                return;
            }

            fired = true;
            ADD_FAILURE() << message;
        }

        std::atomic<bool> fired { false };
    };
}

// The framework's message manager and its singletons must exist for timers, components and
// asynchronous callbacks; one initialiser serves every test in the program.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Without a DISPLAY the framework tries ":0", where a GUI test running alongside may have
    // started a virtual display that it shuts down mid-run. Headless means no display at all.
    setenv ("DISPLAY", ":65000", 0);

    AssertionsFailTests assertions;
    juce::Logger::setCurrentLogger (&assertions);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }

    juce::Logger::setCurrentLogger (nullptr);
    return assertions.anyFired() ? 1 : result;
}
