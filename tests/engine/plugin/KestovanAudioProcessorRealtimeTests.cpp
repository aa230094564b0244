#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/plugin/PadMidiCode.h"
#include "fixtures/RealtimeProbe.h"
#include "fixtures/ThreadProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Keeps the optimiser from dropping an allocation that is never used.
    void keep (void* pointer)
    {
        asm volatile(""
                     :
                     : "g"(pointer)
                     : "memory");
    }
}

// A probe that missed its hooks would let every real-time test pass: show that it sees each kind
// of call on its own thread, and nothing from other threads or outside its lifetime.
TEST (RealtimeProbe, SeesAllocationsFreesAndLocksOnItsOwnThreadOnly)
{
    std::mutex mutex;

    const auto seen = RealtimeProbe::count ([&] {
        std::vector<float> floats (64);
        keep (floats.data());
        auto* raw = std::malloc (16);
        keep (raw);
        std::free (raw);
        const std::lock_guard<std::mutex> lock (mutex);
    });
    EXPECT_EQ (seen.allocations, 2);
    EXPECT_EQ (seen.frees, 2);
    EXPECT_EQ (seen.locks, 1);

    juce::CriticalSection section;
    const auto framework = RealtimeProbe::count ([&] {
        const juce::ScopedLock lock (section);
        juce::String text ("a string long enough to need the heap");
        keep (&text);
    });
    EXPECT_GE (framework.allocations, 1);
    EXPECT_GE (framework.locks, 1);

    std::atomic<int> step { 0 };
    std::thread other ([&] {
        while (step.load() != 1)
            std::this_thread::yield();

        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto* numbers = new int[100];
            keep (numbers);
            delete[] numbers;
        }

        step.store (2);
    });

    RealtimeViolations elsewhere;
    bool otherFinished = false;
    {
        RealtimeProbe probe;
        step.store (1);
        otherFinished = eventually ([&] { return step.load() == 2; });
        elsewhere = probe.violations();
    }
    other.join();
    ASSERT_TRUE (otherFinished) << "the other thread never got through its work under the probe";
    EXPECT_TRUE (elsewhere.none()) << elsewhere;

    EXPECT_TRUE (RealtimeProbe::count ([] {}).none());
}

namespace
{
    /** A processor prepared as a host would, fed host blocks of noise and MIDI, each block's
        processBlock under a probe. Block lengths cycle through the prepared size, a longer one
        that splits into sub-blocks, a short one and a single sample. */
    class ProbedProcessor
    {
    public:
        static constexpr double sampleRate = 48000.0;
        static constexpr int preparedBlockSize = 512;

        ProbedProcessor()
        {
            processor.setRateAndBufferSizeDetails (sampleRate, preparedBlockSize);
            processor.prepareToPlay (sampleRate, preparedBlockSize);

            // Two pads on one note and one on a controller, so that every block also finds hits.
            processor.setPadMidiCode (0, PadMidiCode::make (36, 1, false));
            processor.setPadMidiCode (1, PadMidiCode::make (36, 1, false));
            processor.setPadMidiCode (2, PadMidiCode::make (20, 1, true));

            midi.ensureSize (4096);
        }

        /** Runs host blocks; returns what their processBlock calls did, summed. */
        RealtimeViolations runBlocks (int count)
        {
            RealtimeViolations total;

            for (int i = 0; i < count; ++i)
                add (total, runBlock());

            return total;
        }

        /** Runs host blocks until the engine reaches the state, at most maxBlocks of them. */
        RealtimeViolations runBlocksUntil (LoopEngine::State wanted, int maxBlocks)
        {
            RealtimeViolations total;

            for (int i = 0; i < maxBlocks && state() != wanted; ++i)
                add (total, runBlock());

            return total;
        }

        int state() const { return processor.getEngine().status().state; }

        KestovanAudioProcessor processor;

    private:
        RealtimeViolations runBlock()
        {
            static constexpr int lengths[] = { preparedBlockSize, 700, 100, 1 };
            const int numSamples = lengths[blockIndex++ % 4];

            for (int channel = 0; channel < host.getNumChannels(); ++channel)
                for (int i = 0; i < numSamples; ++i)
                    host.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), numSamples / 2);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), numSamples / 2);
            midi.addEvent (juce::MidiMessage::createSysExMessage (sysEx, (int) sizeof (sysEx)), numSamples / 2);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), numSamples - 1);

            juce::AudioBuffer<float> block (host.getArrayOfWritePointers(), host.getNumChannels(), numSamples);

            return RealtimeProbe::count ([&] { processor.processBlock (block, midi); });
        }

        static void add (RealtimeViolations& total, const RealtimeViolations& block)
        {
            total.allocations += block.allocations;
            total.frees += block.frees;
            total.locks += block.locks;
        }

        static constexpr juce::uint8 sysEx[] = { 0x7d, 0x01, 0x02, 0x03 };

        juce::AudioBuffer<float> host { 2, 1024 };
        juce::MidiBuffer midi;
        juce::Random random { 99 };
        int blockIndex = 0;
    };
}

// Every state of the looper, and the moves between them, with MIDI in every block: none of it may
// allocate, free or lock on the audio thread.
TEST (KestovanAudioProcessorRealtime, ProcessBlockNeverAllocatesFreesOrLocksInAnyState)
{
    ProbedProcessor probed;
    auto& engine = probed.processor.getEngine();
    ASSERT_TRUE (probed.processor.isEchoStopEnabled());

    const auto idle = probed.runBlocks (8);
    EXPECT_TRUE (idle.none()) << "idle: " << idle;
    EXPECT_EQ (probed.state(), LoopEngine::idle);

    engine.startRecording();
    const auto recording = probed.runBlocks (24);
    EXPECT_TRUE (recording.none()) << "recording: " << recording;
    EXPECT_EQ (probed.state(), LoopEngine::recording);

    engine.play();
    const auto closing = probed.runBlocksUntil (LoopEngine::playing, 16);
    EXPECT_TRUE (closing.none()) << "closing the take: " << closing;
    ASSERT_EQ (probed.state(), LoopEngine::playing);
    EXPECT_GT (engine.status().loopLength, 0);

    // Long enough to cross the loop's seam more than once.
    const auto playing = probed.runBlocks (48);
    EXPECT_TRUE (playing.none()) << "playing: " << playing;

    engine.startOverdub();
    ASSERT_EQ (probed.state(), LoopEngine::overdubbing);
    const auto overdubbing = probed.runBlocks (48);
    EXPECT_TRUE (overdubbing.none()) << "overdubbing: " << overdubbing;

    engine.stop();
    ASSERT_EQ (probed.state(), LoopEngine::echoStopping);
    const auto echoStop = probed.runBlocksUntil (LoopEngine::idle, 4000);
    EXPECT_TRUE (echoStop.none()) << "Echo Stop: " << echoStop;
    EXPECT_EQ (probed.state(), LoopEngine::idle) << "the echo never rang out";
}
