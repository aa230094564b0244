/*
 * Brings the engine, the pads, the slice preview and the settings together behind JUCE's audio,
 * MIDI and editor callbacks. Members that are atomic can be read and written from different
 * threads without a lock; the plain ones have no such protection of their own. Members are built
 * from top to bottom and destroyed in reverse, so moving one changes what still exists while
 * another is torn down.
 */
#pragma once

#include "ButtonMapping.h"
#include "LoopEngine.h"
#include "MidiLearnEvent.h"
#include "PadBank.h"
#include "PadHit.h"
#include "SlicePreviewPlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The atomic pointer below needs no more than this declaration, which keeps the editor's header
// out of this one.
class KestovanAudioProcessorEditor;

/** The system's audio processor: owns the loop engine, the pads, the slice preview, the bindings
    and every setting of the plug-in state. */
class KestovanAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    static constexpr int learnQueueCapacity = 256;
    static constexpr int maxMidiPadHitsPerBlock = 256;

    KestovanAudioProcessor();
    ~KestovanAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // This override would hide the base class's double-precision overload; the using declaration
    // after it keeps that one visible.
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

    /** Takes the oldest waiting learn event; false when none is waiting. Message thread. */
    bool popLearnEvent (MidiLearnEvent& event);

    /** Copies the loop length limit and the Echo Stop switch into the engine. Message thread. */
    void updateEngineLimits();

    // ---- members, in declaration order ---------------------------------------------------------
    std::atomic<KestovanAudioProcessorEditor*> activeEditor { nullptr };
    std::array<ButtonMapping, numTransportButtons> buttonBindings {};
    bool echoStopEnabled = true;
    float brightness = 1.0f;
    // Hands out indices only; the events themselves lie in learnEvents, so both must have the same
    // capacity. AbstractFifo keeps one slot free, so at most 255 events can wait.
    juce::AbstractFifo learnFifo { learnQueueCapacity };
    std::array<MidiLearnEvent, learnQueueCapacity> learnEvents {};
    PadBank pads;
    // Each entry can be read or changed whole on its own, but the set of them is not updated as
    // one.
    std::array<std::atomic<int>, PadBank::numPads> padMidi;
    std::array<int, PadBank::numPads> padKeys {};
    std::atomic<bool> padsToLoop { true };
    SlicePreviewPlayer slicePreview;
    // With the defaults below, two bars of four beats at 120 BPM last 8 * 60 / 120 = 4 seconds.
    double slicerBpm = 120.0;
    int slicerBeatsPerBar = 4;
    int slicerBars = 2;
    bool slicerLockToTempo = false;
    bool slicerSnapToZero = true;
    // Belongs together with sliceSourceVersion: the editor reopens this file on SLICE only while
    // the version equals the engine's change count.
    juce::String sliceSourcePath;
    int sliceSourceVersion = 0;
    LoopEngine engine;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> padScratch;
    // Fixed storage for the hits of one block; valid indices run from 0 to maxMidiPadHitsPerBlock
    // - 1.
    PadHit midiPadHits[maxMidiPadHitsPerBlock];

private:
    void timerCallback() override;

    int collectMidi (const juce::MidiBuffer& midi) noexcept;
    void pushLearnEvent (const MidiLearnEvent& event) noexcept;
    void runSubBlocks (juce::AudioBuffer<float>& buffer, int numHits) noexcept;

    void readBindings (const juce::XmlElement& bindings);
    void readPads (const juce::XmlElement& padsElement);
    void restorePadSound (int pad, const juce::String& path);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovanAudioProcessor)
};
