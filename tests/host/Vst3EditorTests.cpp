#include "HostedLooper.h"

#include <cmath>
#include <utility>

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

namespace
{
    constexpr int recPlayNote = 36, stopNote = 37, bindingChannel = 1;

    /** The bindings a project brings back: REC/PLAY and STOP on two notes of channel 1. */
    std::unique_ptr<juce::XmlElement> transportBindingTree()
    {
        auto root = std::make_unique<juce::XmlElement> ("KestovanState");
        auto* bindings = root->createNewChildElement ("MidiMappings");
        bindings->setAttribute ("version", "2");

        for (auto [name, note] : { std::pair { "RecButton", recPlayNote }, std::pair { "StopButton", stopNote } })
        {
            auto* button = bindings->createNewChildElement (name);
            button->setAttribute ("note", note);
            button->setAttribute ("channel", bindingChannel);
            button->setAttribute ("isCC", "0");
            button->setAttribute ("matchMode", 0);
            button->setAttribute ("keyCode", 0);
        }

        return root;
    }

    /** Plays blocks as a host does while its window is open: audio, then the host's idle time in
        which the plug-in's window takes in the MIDI it was sent. */
    class HostTransport
    {
    public:
        static constexpr int blockSize = 512;
        static constexpr double sampleRate = 44100.0;

        explicit HostTransport (juce::AudioPluginInstance& p) : plugin (p) {}

        /** One block of the sine (or silence) with these notes at its start; its output peak. */
        float block (bool sine, std::initializer_list<juce::MidiMessage> notes = {})
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = sine ? 0.5f * (float) std::sin (phase) : 0.0f;
                phase += juce::MathConstants<double>::twoPi * 440.0 / sampleRate;

                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, value);
            }

            juce::MidiBuffer midi;
            for (const auto& note : notes)
                midi.addEvent (note, 0);

            plugin.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            return buffer.getMagnitude (0, blockSize);
        }

        /** Silent blocks for this many seconds of audio and at least as long in real time, so that
            the window's timer has taken in what came before; the loudest output. */
        float silence (double seconds)
        {
            float peak = 0.0f;
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) (seconds * 1000.0);

            for (int i = 0; i < blocksIn (seconds) || juce::Time::getMillisecondCounter() < until; ++i)
                peak = juce::jmax (peak, block (false));

            return peak;
        }

        static int blocksIn (double seconds) { return (int) (seconds * sampleRate / blockSize); }

    private:
        juce::AudioPluginInstance& plugin;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        double phase = 0.0;
    };
}

// A project brings back MIDI bindings for REC/PLAY and STOP; with the window open, a foot
// controller's notes record a loop, play it and stop it.
TEST_F (Vst3Editor, RestoredBindingsPlayTheLooperFromMidi)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display (DISPLAY is not set); ctest runs this test under Xvfb";

    restore (*transportBindingTree());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    HostTransport host (*plugin);
    const auto press = [] (int note) { return juce::MidiMessage::noteOn (bindingChannel, note, (juce::uint8) 100); };
    const auto release = [] (int note) { return juce::MidiMessage::noteOff (bindingChannel, note); };

    host.block (false, { press (recPlayNote) });
    host.silence (0.2);
    host.block (true, { release (recPlayNote) });

    for (int i = 0; i < HostTransport::blocksIn (1.0); ++i)
        host.block (true);

    host.block (true, { press (recPlayNote) });
    host.block (true, { release (recPlayNote) });
    EXPECT_GT (host.silence (3.0), 0.2f) << "the recorded sine does not play back with the input silent";

    host.block (false, { press (stopNote) });
    host.silence (0.2);
    host.block (false, { release (stopNote) });
    host.silence (2.9);
    EXPECT_LT (host.silence (0.1), 1.0e-3f) << "the loop still sounds three seconds after a short STOP";

    editor.reset();
}
