#include "HostedLooper.h"

using namespace HostedTapewise;

/** Needs an X display; ctest runs this suite under a virtual one of its own. */
class Vst3Editor : public HostedLooper
{};

// A user opens and closes the window while the transport runs: the view is created, embedded in
// a window of the host's, painted and torn down on the message thread while the audio thread
// goes on playing pads through the looper.
TEST_F (Vst3Editor, OpensAndClosesWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display (DISPLAY is not set); ctest runs this test under Xvfb";

    ASSERT_TRUE (plugin->hasEditor());

    AudioThread audio (*plugin, 512);
    audio.start();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("window " + juce::String (round + 1));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 924);

        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        ASSERT_TRUE (audio.idleWhileProcessing (16, 300)) << "the audio thread stalled while the window was open";
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 924);

        editor.reset();
        ASSERT_TRUE (audio.idleWhileProcessing (16, 50)) << "the audio thread stalled after the window closed";
    }

    audio.stop();
    EXPECT_EQ (audio.firstProblem(), "");
}
