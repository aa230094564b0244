#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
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
