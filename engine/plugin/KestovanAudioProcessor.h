#pragma once

#include "engine/plugin/ButtonMapping.h"
#include "engine/looper/LoopEngine.h"
#include "engine/plugin/MidiLearnEvent.h"
#include "engine/pads/PadBank.h"
#include "engine/pads/PadHit.h"
#include "engine/slicer/SlicePreviewPlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The system's audio processor: owns the loop engine, the pads, the slice preview, the bindings
    and every setting of the plug-in state. */
class KestovanAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    static constexpr int learnQueueCapacity = 256;
    static constexpr int maxMidiPadHitsPerBlock = 256;

    /** Hears that a host has restored a state, once every setting has been taken over. */
    class StateListener
    {
    public:
        virtual ~StateListener() = default;

        /** Called on the thread that restored the state. */
        virtual void stateRestored() = 0;
    };

    /** The slicer's tempo grid and how it places its cuts. */
    struct SlicerSettings
    {
        /** What the slicer accepts and a restored state is held within. */
        static constexpr double minBpm = 20.0, maxBpm = 400.0;
        static constexpr int minBeatsPerBar = 1, maxBeatsPerBar = 16;
        static constexpr int minBars = 1, maxBars = 64;

        double bpm = 120.0;
        int beatsPerBar = 4;
        int bars = 2;
        bool lockToTempo = false;
        bool snapToZero = true;
    };

    KestovanAudioProcessor();
    ~KestovanAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    /** Takes the oldest waiting learn event; false when none is waiting. Message thread. */
    bool popLearnEvent (MidiLearnEvent& event);

    /** Makes this the one listener told of restored states, in place of any listener before it. */
    void setStateListener (StateListener* listener) noexcept;

    /** Stops telling this listener of restored states, unless another has already taken its
        place: that one stays. */
    void removeStateListener (StateListener* listener) noexcept;

    StateListener* getStateListener() const noexcept;

    //==============================================================================================
    LoopEngine& getEngine() noexcept { return engine; }
    const LoopEngine& getEngine() const noexcept { return engine; }
    PadBank& getPads() noexcept { return pads; }
    const PadBank& getPads() const noexcept { return pads; }
    SlicePreviewPlayer& getSlicePreview() noexcept { return slicePreview; }

    //==============================================================================================
    // The settings of the plug-in state. Message thread, but for the atomic ones, which a host
    // thread may read while the window writes them.
    ButtonMapping getBinding (TransportButton button) const noexcept;
    void setBinding (TransportButton button, const ButtonMapping& binding) noexcept;

    bool isEchoStopEnabled() const noexcept;
    /** Switches Echo Stop and hands the engine its limits again, the switch among them. */
    void setEchoStopEnabled (bool shouldBeEnabled);

    /** The status display's brightness as stored: a restored state keeps it within 0 to 1, the
        window's knob writes what it shows. */
    float getBrightness() const noexcept;
    void setBrightness (float newBrightness) noexcept;

    /** A pad's MIDI code (see PadMidiCode); read by the audio thread for every MIDI message. */
    int32_t getPadMidiCode (int pad) const noexcept;
    void setPadMidiCode (int pad, int32_t code) noexcept;

    /** A pad's computer key code; 0 = none. */
    int getPadKeyCode (int pad) const noexcept;
    void setPadKeyCode (int pad, int keyCode) noexcept;

    /** Plays a pad from the window (a click or a key) at the start of the next audio block. While
        no audio runs the trigger is dropped and false returned: queued up, every one of them
        would sound at once when audio comes back. */
    bool triggerPad (int pad);

    /** Whether the pads play into the loop's input (recorded with it) or on top of its output. */
    bool getPadsToLoop() const noexcept;
    void setPadsToLoop (bool shouldFeedTheLoop) noexcept;

    SlicerSettings getSlicerSettings() const noexcept;
    void setSlicerSettings (const SlicerSettings& newSettings) noexcept;

    /** The link from the current loop to the file it came from: the file's path and the link's
        version. */
    juce::String getSliceSourcePath() const;
    int getSliceSourceVersion() const noexcept;
    void setSliceSource (const juce::String& path, int version);

private:
    friend struct KestovanAudioProcessorTestProbe;

    void timerCallback() override;

    int collectMidi (const juce::MidiBuffer& midi) noexcept;
    void pushLearnEvent (const MidiLearnEvent& event) noexcept;
    void runSubBlocks (juce::AudioBuffer<float>& buffer, int numHits) noexcept;

    /** Copies the loop length limit and the Echo Stop switch into the engine. Message thread. */
    void updateEngineLimits();

    void readBindings (const juce::XmlElement& bindings);
    void readPads (const juce::XmlElement& padsElement);
    void readSlicer (const juce::XmlElement& slicer);
    void restorePadSound (int pad, const juce::String& path);

    // ---- members, in declaration order ---------------------------------------------------------
    std::atomic<StateListener*> stateListener { nullptr };
    std::array<ButtonMapping, numTransportButtons> buttonBindings {};
    std::atomic<bool> echoStopEnabled { true };
    std::atomic<float> brightness { 1.0f };
    juce::AbstractFifo learnFifo { learnQueueCapacity };
    std::array<MidiLearnEvent, learnQueueCapacity> learnEvents {};
    PadBank pads;
    std::array<std::atomic<int32_t>, PadBank::numPads> padMidi;
    std::array<int, PadBank::numPads> padKeys {};
    std::atomic<bool> padsToLoop { true };
    SlicePreviewPlayer slicePreview;
    SlicerSettings slicerSettings;
    juce::String sliceSourcePath;
    int sliceSourceVersion = 0;
    LoopEngine engine;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> padScratch;
    PadHit midiPadHits[maxMidiPadHitsPerBlock];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovanAudioProcessor)
};
