#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The built VST3 bundle as a host sees it, through the framework's own VST3 hosting: loading it,
    driving its audio as a host's audio thread does, and the state block the host keeps in its
    project. Nothing here links the plug-in's code: everything goes through the bundle. */
namespace HostedTapewise
{
    juce::File builtBundle();

    /** The bundle's one plug-in class, as a host's scan describes it. */
    juce::PluginDescription describe (juce::VST3PluginFormat&, juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat&, double sampleRate,
                                                     int blockSize, juce::String& error);

    // ---- state ----------------------------------------------------------------------------------
    /** The block the host stores: the framework host's wrapper around the plug-in's component and
        controller states. */
    juce::MemoryBlock hostState (juce::AudioPluginInstance&);

    /** The plug-in's component state inside a host block (empty when there is none). */
    juce::MemoryBlock componentState (const juce::MemoryBlock& hostState);

    /** A host block that hands the plug-in these component bytes, as a project load does. */
    juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& componentState);

    /** The plug-in's own tree inside its component state, or null when it holds none. */
    std::unique_ptr<juce::XmlElement> pluginTree (const juce::MemoryBlock& componentState);

    /** Component bytes that carry this tree in the framework's binary XML form. */
    juce::MemoryBlock componentStateFor (const juce::XmlElement& tree);

    // ---- a pad to play --------------------------------------------------------------------------
    /** The pad the host checks play: pad 0, bound to note 38 on MIDI channel 10. */
    constexpr int padNote = 38;
    constexpr int padChannel = 10;

    /** The plug-in's pad MIDI code: note in bits 0..7, channel in bits 8..15, bit 16 for a
        controller, as its state stores it. */
    constexpr int padMidiCode (int note, int channel, bool controller) noexcept
    {
        return note | (channel << 8) | (controller ? 1 << 16 : 0);
    }

    /** The pad's sound: 10 ms of a decaying tone at 44.1 kHz, so that every other rate resamples it. */
    constexpr double padSoundSeconds = 0.01;
    bool writePadSound (const juce::File&);

    /** A state that gives pad 0 this sound and binds it; it names nothing else, so everything else
        keeps its setting. */
    std::unique_ptr<juce::XmlElement> padBindingTree (const juce::File& sound);

    // ---- audio ----------------------------------------------------------------------------------
    void fillWithNoise (juce::AudioBuffer<float>&, juce::Random&, float level = 0.5f);

    /** Where the first NaN, infinity or subnormal sample lies, or an empty string when there is
        none: the words go straight into a failure message. */
    juce::String firstUnfitSample (const juce::AudioBuffer<float>&);

    /** Stands in for a host's audio thread: processes noise blocks with MIDI notes in them, as
        fast as it can, until it is stopped, and keeps count of what it saw. The plug-in must be
        prepared for the block size first. */
    class AudioThread : private juce::Thread
    {
    public:
        AudioThread (juce::AudioPluginInstance&, int blockSize);
        ~AudioThread() override;

        void start();
        void stop();

        juce::int64 blocksProcessed() const noexcept { return blocks.load(); }

        /** Host idle time on the message thread, in which the plug-in's own timers and loaders
            run, for at least `milliseconds` and until this thread has processed `count` more
            blocks. False when it has not done so within ten seconds. */
        bool idleWhileProcessing (int count, int milliseconds = 0);

        /** The first unfit output sample or MIDI output seen, empty when every block was sound. */
        juce::String firstProblem() const;

    private:
        void run() override;
        void report (const juce::String& problem);

        juce::AudioPluginInstance& plugin;
        const int blockSize;
        std::atomic<juce::int64> blocks { 0 };
        juce::CriticalSection problemLock;
        juce::String problem;
    };
}
