/*
 * Drives a KestovanAudioProcessor the way a host does, through prepareToPlay and processBlock, and
 * checks what its getters, its learn queue and two test probes then show. No processor is shared
 * between tests, so no state passes from one to the next. MIDI enters with a block, is emptied
 * from the buffer by that block, and comes back as MidiLearnEvents that the test pops. Audio work
 * is measured by the engine's block counter. Some tests skip prepareToPlay, because MIDI must be
 * classified before it while audio must stay as it is.
 */
#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/plugin/PadMidiCode.h"
#include "fixtures/KestovanAudioProcessorTestProbe.h"
#include "fixtures/LoopEngineTestProbe.h"

#include <gtest/gtest.h>

namespace
{
    // Pops until popLearnEvent returns false, so the queue is empty afterwards and a second call
    // sees only what later blocks have added.
    std::vector<MidiLearnEvent> drainLearnQueue (KestovanAudioProcessor& processor)
    {
        std::vector<MidiLearnEvent> events;
        MidiLearnEvent event;

        while (processor.popLearnEvent (event))
            events.push_back (event);

        return events;
    }

    // The audio is silent and thrown away, so this suits only tests that look at MIDI or at
    // counters. The MIDI buffer is the caller's own, so the caller can see that processBlock
    // emptied it. A numSamples of 0 makes an empty host block.
    void runBlock (KestovanAudioProcessor& processor, juce::MidiBuffer& midi, int numSamples = 64, int numChannels = 2)
    {
        juce::AudioBuffer<float> audio (numChannels, numSamples);
        audio.clear();
        processor.processBlock (audio, midi);
    }
}

TEST (KestovanAudioProcessor, AnswersTheFrameworkAsAPlugInEffect)
{
    KestovanAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tapewise");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (KestovanAudioProcessor, StartsWithDefaultSettings)
{
    KestovanAudioProcessor processor;

    for (int button = 0; button < numTransportButtons; ++button)
    {
        // An unbound button holds -1 for note and channel, values that no MIDI message carries:
        // note numbers start at 0 and channels at 1.
        const auto binding = processor.getBinding ((TransportButton) button);
        EXPECT_EQ (binding.note, -1);
        EXPECT_EQ (binding.channel, -1);
        EXPECT_FALSE (binding.isCC);
        EXPECT_EQ (binding.matchMode, 0);
        EXPECT_EQ (binding.keyCode, 0);
    }

    for (int pad = 0; pad < PadBank::numPads; ++pad)
    {
        EXPECT_EQ (processor.getPadMidiCode (pad), -1);
        EXPECT_EQ (processor.getPadKeyCode (pad), 0);
    }

    EXPECT_TRUE (processor.isEchoStopEnabled());
    // The setting and the engine's copy of it are read separately: the constructor must already
    // have brought them into line, since nothing has been prepared or processed yet.
    EXPECT_TRUE (processor.getEngine().isEchoStopActive());
    EXPECT_FLOAT_EQ (processor.getBrightness(), 1.0f);
    EXPECT_TRUE (processor.getPadsToLoop());
    const auto slicer = processor.getSlicerSettings();
    EXPECT_DOUBLE_EQ (slicer.bpm, 120.0);
    EXPECT_EQ (slicer.beatsPerBar, 4);
    EXPECT_EQ (slicer.bars, 2);
    EXPECT_FALSE (slicer.lockToTempo);
    EXPECT_TRUE (slicer.snapToZero);
    EXPECT_TRUE (processor.getSliceSourcePath().isEmpty());
    EXPECT_EQ (processor.getSliceSourceVersion(), 0);
    EXPECT_EQ (processor.getStateListener(), nullptr);
    // A size of 0 can only mean "not prepared", because prepareToPlay raises it to at least 1.
    EXPECT_EQ (KestovanAudioProcessorTestProbe (processor).preparedBlockSize(), 0);
}

TEST (KestovanAudioProcessor, SupportsOnlyStereoInAndOut)
{
    KestovanAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Each refused row changes just one side of the stereo pair, so a check that looked only at
    // inputs or only at outputs would fail here.
    const struct
    {
        Set in, out;
        bool supported;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported);
    }
}

TEST (KestovanAudioProcessor, ClassifiesMidiIntoLearnEvents)
{
    KestovanAudioProcessor processor;
    // The positions rise from 0 to 10, which fixes the order in the buffer; the results are
    // compared by index and rely on it.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 37, (juce::uint8) 0), 1); // velocity 0: a note-off
    midi.addEvent (juce::MidiMessage::noteOff (16, 38), 2);
    // A controller counts as on from value 64: 63 gives an event with `on` false, 64 one with `on`
    // true. Both are queued.
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 20, 63), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 21, 64), 4);
    // Pitch wheel, program change, both kinds of aftertouch and SysEx must leave no event. With
    // the truncated note-on, eleven messages go in and five events come out.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 5);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 6);
    midi.addEvent (juce::MidiMessage::aftertouchChange (1, 36, 50), 7);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 50), 8);
    const juce::uint8 sysex[] = { 0x7d, 0x01, 0x02 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 3), 9);
    // Truncated, as a host may pass it: added as raw bytes, since a juce::MidiMessage of the
    // wrong length is itself a framework assertion. It must not be read past its end.
    const juce::uint8 truncatedNoteOn[] = { 0x90, 0x24 };
    midi.addEvent (truncatedNoteOn, 2, 10);

    runBlock (processor, midi); // not prepared: MIDI is still classified

    const auto events = drainLearnQueue (processor);
    // This has to be an ASSERT: the loop below runs to events.size() and would read past
    // `expected` if there were more than five.
    ASSERT_EQ (events.size(), 5u);

    const struct
    {
        int number, channel;
        bool on, isCC;
    } expected[] = {
        { 36, 1, true, false },
        { 37, 2, false, false },
        { 38, 16, false, false },
        { 20, 3, false, true },
        { 21, 3, true, true },
    };

    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].number, expected[i].number) << i;
        EXPECT_EQ (events[i].channel, expected[i].channel) << i;
        EXPECT_EQ (events[i].on, expected[i].on) << i;
        EXPECT_EQ (events[i].isCC, expected[i].isCC) << i;
    }

    EXPECT_TRUE (midi.isEmpty());
}

TEST (KestovanAudioProcessor, LearnQueueHoldsAtMost255EventsAndDropsTheRest)
{
    KestovanAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // Three blocks of 100 make 300 events with no draining in between, so 45 find no room. The
    // running index modulo 128 gives each a valid note number.
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;

        for (int i = 0; i < 100; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, (block * 100 + i) % 128, (juce::uint8) 90), 0);

        runBlock (processor, midi);
    }

    const auto events = drainLearnQueue (processor);
    ASSERT_EQ (events.size(), 255u);
    EXPECT_EQ (events.front().number, 0);
    // The 255th event has index 254, so its note is 126. Had the queue dropped the oldest events
    // instead, the front would be note 45.
    EXPECT_EQ (events.back().number, 254 % 128); // the oldest events stay; later ones are dropped

    juce::MidiBuffer more;
    more.addEvent (juce::MidiMessage::noteOn (1, 99, (juce::uint8) 90), 0);
    runBlock (processor, more);
    // Draining makes room again, and a size of exactly 1 shows that none of the 45 dropped events
    // turns up late.
    EXPECT_EQ (drainLearnQueue (processor).size(), 1u);
}

TEST (KestovanAudioProcessor, PadMidiCodePacksNumberChannelAndControllerFlag)
{
    // The number fills the low byte, the channel starts at bit 8 and the controller flag is bit
    // 16. Note 36 is 0x24 and channel 1 adds 0x100, which gives 0x0124. The channel is stored as 1
    // to 16, so channel 16 adds 0x1000 and still stays below the flag: 0x10000 + 0x1000 + 0x24 =
    // 0x11024.
    EXPECT_EQ (PadMidiCode::make (36, 1, false), 0x0124);
    EXPECT_EQ (PadMidiCode::make (36, 16, true), 0x11024);
    EXPECT_EQ (PadMidiCode::make (127, 10, false), 0x0a7f);
    EXPECT_EQ (PadMidiCode::number (0x11024), 36);
    EXPECT_EQ (PadMidiCode::channel (0x11024), 16);
    EXPECT_TRUE (PadMidiCode::isController (0x11024));
    EXPECT_FALSE (PadMidiCode::isController (0x0124));
}

TEST (KestovanAudioProcessor, LeavesAudioUntouchedUntilPrepared)
{
    KestovanAudioProcessor processor;
    // The left channel holds 0.25 and the right 0.5, so silenced, scaled or swapped channels would
    // all show.
    juce::AudioBuffer<float> audio (2, 32);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            audio.setSample (c, i, 0.25f * (float) (c + 1));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 3);
    processor.processBlock (audio, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (LoopEngineTestProbe (processor.getEngine()).blockCount(), 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ (audio.getSample (c, i), 0.25f * (float) (c + 1));
}

TEST (KestovanAudioProcessor, SplitsHostBlocksIntoPreparedSubBlocks)
{
    const struct
    {
        int prepared, hostBlock;
        // The host block divided by the prepared size, rounded up: 1000 / 256 gives 4 chunks, the
        // last one shorter.
        int64_t expectedChunks;
    } cases[] = {
        { 256, 1000, 4 }, // 256, 256, 256 and 232
        { 256, 256, 1 },
        { 256, 100, 1 },
        { 0, 5, 5 },  // a prepared size of 0 becomes 1
        { 64, 0, 0 }, // an empty block does no audio work
    };

    for (const auto& c : cases)
    {
        KestovanAudioProcessor processor;
        processor.prepareToPlay (44100.0, c.prepared);
        const KestovanAudioProcessorTestProbe probe (processor);
        EXPECT_EQ (probe.preparedBlockSize(), juce::jmax (1, c.prepared));
        EXPECT_EQ (probe.padScratch().getNumChannels(), 2);
        // The scratch buffer is as long as one sub-block, which is why a longer host block has to
        // be split.
        EXPECT_EQ (probe.padScratch().getNumSamples(), juce::jmax (1, c.prepared));

        // Only the difference is compared, so anything counted during preparation does not matter.
        const auto before = LoopEngineTestProbe (processor.getEngine()).blockCount();
        juce::MidiBuffer midi;
        runBlock (processor, midi, c.hostBlock);
        EXPECT_EQ (LoopEngineTestProbe (processor.getEngine()).blockCount() - before, c.expectedChunks) << c.prepared << " " << c.hostBlock;
    }
}

TEST (KestovanAudioProcessor, LimitsTheEngineToSixtySecondsAndMirrorsEchoStop)
{
    KestovanAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // The limit follows the sample rate, 48000 * 60 = 2880000 samples; the block size of 512 plays
    // no part.
    EXPECT_EQ (processor.getEngine().status().maxLoopLength, 48000 * 60);

    // No block runs between the two calls, so the setter itself must pass the change on to the
    // engine.
    processor.setEchoStopEnabled (false);
    EXPECT_FALSE (processor.getEngine().isEchoStopActive());
}
