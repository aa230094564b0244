/*
 * Runs a complete processor with sounds on its pads and compares the output of processBlock,
 * sample by sample, with what the pads should add. PadProcessor does the groundwork: it writes
 * audio to a temporary WAV file, loads it and waits for the load to finish, binds a MIDI code to
 * the pad, and then runs host blocks under a real-time probe. A pad has to be loaded and bound
 * before the block whose MIDI should fire it. The probe's counts add up over all blocks of one
 * PadProcessor, so a test can check them once at its end.
 */
#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/plugin/PadMidiCode.h"
#include "engine/slicer/SliceSource.h"
#include "fixtures/PadBankFixture.h"
#include "fixtures/RealtimeProbe.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;

    /** A processor whose pads are watched, prepared at 48 kHz. */
    struct PadProcessor
    {
        explicit PadProcessor (int blockSize = 256)
        {
            // Attached before any load is asked for, so the watch sees every job the tests start.
            watch.attach (processor.getPads());
            processor.prepareToPlay (rate, blockSize);
        }

        // Returns only when the pad's load is done. A failed ASSERT leaves this helper but not the
        // test that called it, which then runs on with the pad not loaded.
        void give (int pad, const juce::AudioBuffer<float>& audio)
        {
            // The running number gives each load its own file, so replacing a sound never
            // overwrites the one loaded before. In the 32-voice test pad 5 first reads pad5-6.wav
            // and later pad5-9.wav.
            const auto file = folder.getFile ("pad" + juce::String (pad) + "-" + juce::String (++filesWritten) + ".wav");
            ASSERT_TRUE (WavFixtures::write (file, audio, rate));
            ASSERT_TRUE (loadPadAndWait (processor.getPads(), watch, pad, file.getFullPathName()));
        }

        void bind (int pad, int number, int channel = 1, bool controller = false)
        {
            processor.setPadMidiCode (pad, PadMidiCode::make (number, channel, controller));
        }

        /** Runs one host block over `audio` (changed in place), counting what the audio thread
            must never do. */
        void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer midi = {})
        {
            // Only processBlock runs inside the probe. `midi` is passed by value, so copying it is
            // over by then and isn't counted against the audio thread.
            const auto seen = RealtimeProbe::count ([&] { processor.processBlock (audio, midi); });
            audioThreadViolations.allocations += seen.allocations;
            audioThreadViolations.frees += seen.frees;
            audioThreadViolations.locks += seen.locks;
        }

        RealtimeViolations audioThreadViolations;

        // The input is all zeros, so whatever the returned buffer holds was put there by the
        // processor.
        juce::AudioBuffer<float> processSilence (int numSamples, juce::MidiBuffer midi = {}, int numChannels = 2)
        {
            juce::AudioBuffer<float> audio (numChannels, numSamples);
            audio.clear();
            process (audio, std::move (midi));
            return audio;
        }

        int voicesOf (int pad) const
        {
            int count = 0;

            // The conditional applies to the whole `&&` expression: a voice adds 1 only if it is
            // active and also belongs to this pad.
            for (int v = 0; v < PadBank::numVoices; ++v)
                count += processor.getPads().getVoice (v).active && processor.getPads().getVoice (v).pad == pad ? 1 : 0;

            return count;
        }

        // Members are destroyed in reverse order, so the folder with the WAV files goes last,
        // after the processor that may still be reading from it.
        TemporaryFolder folder;
        PadLoadWatch watch; // before the processor: it outlives the pad bank's jobs
        KestovanAudioProcessor processor;
        int filesWritten = 0;
    };

    juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, int>> notesAndPositions)
    {
        juce::MidiBuffer midi;

        for (const auto& [note, position] : notesAndPositions)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);

        return midi;
    }

    // Three samples long: 1, 0.5, 0.25 on the left and half of that on the right. Powers of two
    // are exact as floats, so the results can be compared for equality.
    const auto shortHit = [] (int k, int c) { return k < 3 ? (c == 0 ? 1.0f : 0.5f) / (float) (1 << k) : 0.0f; };
}

TEST (KestovanAudioProcessorPads, MidiHitsSoundAtTheirSampleInsideEachSubBlock)
{
    PadProcessor p (256);
    p.give (0, makeAudio (2, 3, shortHit));
    p.bind (0, 36);
    p.processor.setPadsToLoop (false);

    // 1000 samples run as sub-blocks of 256, 256, 256 and 232; 600 is offset 88 of the third.
    const auto out = p.processSilence (1000, notesAt ({ { 36, 3 }, { 36, 600 }, { 36, 999 }, { 36, 1000 } }));

    // The hit at 999 is on the block's last sample, so only its first sample is heard. Position
    // 1000 is one past the end and has no entry.
    const int starts[] = { 3, 600, 999 };

    for (int k = 0; k < 1000; ++k)
    {
        float left = 0.0f, right = 0.0f;

        for (const int start : starts)
        {
            // No two hits overlap, so the expected value is assigned rather than summed. At k =
            // 601 the hit from 600 is at its second sample: 0.5 left, 0.25 right.
            if (k >= start && k - start < 3)
            {
                left = shortHit (k - start, 0);
                right = shortHit (k - start, 1);
            }
        }

        ASSERT_EQ (out.getSample (0, k), left) << k;
        ASSERT_EQ (out.getSample (1, k), right) << k;
    }

    EXPECT_EQ (p.processor.getPads().triggerCounts[0].load(), 3); // the event at 1000 lies outside the block
}

TEST (KestovanAudioProcessorPads, AnOnMessageFiresEveryPadBoundToExactlyItsCode)
{
    PadProcessor p (64);

    for (int pad = 0; pad < 4; ++pad)
        p.give (pad, constantAudio (1, 480, 0.5f));

    p.bind (0, 36);
    p.bind (1, 36);          // the same code: both fire
    p.bind (2, 20, 1, true); // a controller
    p.bind (3, 40, 2);

    // `fired` holds how many new triggers each of pads 0 to 3 must show after this one message.
    const struct
    {
        const char* label;
        juce::MidiMessage message;
        std::array<int, 4> fired;
    } cases[] = {
        { "note 36 channel 1", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), { 1, 1, 0, 0 } },
        { "note 36 channel 2", juce::MidiMessage::noteOn (2, 36, (juce::uint8) 100), { 0, 0, 0, 0 } },
        { "controller 36 channel 1", juce::MidiMessage::controllerEvent (1, 36, 127), { 0, 0, 0, 0 } },
        { "velocity 0 is a note-off", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), { 0, 0, 0, 0 } },
        { "controller value 63 is off", juce::MidiMessage::controllerEvent (1, 20, 63), { 0, 0, 0, 0 } },
        { "controller value 64 is on", juce::MidiMessage::controllerEvent (1, 20, 64), { 0, 0, 1, 0 } },
        { "note 20 is not controller 20", juce::MidiMessage::noteOn (1, 20, (juce::uint8) 100), { 0, 0, 0, 0 } },
        { "note 40 channel 2", juce::MidiMessage::noteOn (2, 40, (juce::uint8) 1), { 0, 0, 0, 1 } },
        { "note-off", juce::MidiMessage::noteOff (2, 40), { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // All cases share one processor and its counters keep running, so each case compares the
        // difference over its own block, not the totals.
        std::array<int, 4> before {};

        for (int pad = 0; pad < 4; ++pad)
            before[(size_t) pad] = p.processor.getPads().triggerCounts[(size_t) pad].load();

        juce::MidiBuffer midi;
        midi.addEvent (c.message, 10);
        p.processSilence (64, midi);

        for (int pad = 0; pad < 4; ++pad)
            EXPECT_EQ (p.processor.getPads().triggerCounts[(size_t) pad].load() - before[(size_t) pad], c.fired[(size_t) pad])
                << c.label << ", pad " << pad;
    }
}

// With TO LOOP the pads are part of the live input that the engine monitors and records; without
// it they are added on top of whatever the engine gives out. A second engine fed the same way
// says what the processor's output must be.
TEST (KestovanAudioProcessorPads, ToLoopFeedsThePadsIntoTheEngineOrAddsThemAfterIt)
{
    constexpr int blockSize = 256;
    // Both signals are multiples of 1/64, so adding them loses nothing to rounding. For k = 2 on
    // the right channel this gives (14 + 3) % 16 = 1, hence 1/64.
    const auto input = makeAudio (2, blockSize, [] (int k, int c) { return (float) ((k * 7 + c * 3) % 16) / 64.0f; });
    // The ramp changes with each sample and the right channel is negated, so a hit that is one
    // sample late or has its channels swapped fails the comparison.
    const auto padSound = makeAudio (2, 4800, [] (int k, int c) { return (float) (k % 32) / 64.0f * (c == 0 ? 1.0f : -1.0f); });

    for (const bool toLoop : { true, false })
    {
        SCOPED_TRACE (toLoop ? "TO LOOP on" : "TO LOOP off");
        PadProcessor p (blockSize);
        p.give (0, padSound);
        p.bind (0, 36);
        p.processor.setPadsToLoop (toLoop);

        auto out = input;
        p.process (out, notesAt ({ { 36, 20 } }));

        // The pad's share built by hand: 20 silent samples up to the hit, then the first 236
        // samples of its sound.
        juce::AudioBuffer<float> padMix (2, blockSize);
        padMix.clear();

        for (int c = 0; c < 2; ++c)
            padMix.copyFrom (c, 20, padSound, c, 0, blockSize - 20);

        LoopEngine reference;
        reference.prepare (rate, blockSize);
        auto expected = input;
        reference.process (expected, toLoop ? &padMix : nullptr);

        if (! toLoop)
            for (int c = 0; c < 2; ++c)
                expected.addFrom (c, 0, padMix, c, 0, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                ASSERT_EQ (out.getSample (c, k), expected.getSample (c, k)) << "channel " << c << " sample " << k;
    }
}

TEST (KestovanAudioProcessorPads, AMonoHostBufferGetsTheLeftPadChannelAndExtraChannelsStayAsTheyCame)
{
    PadProcessor p (64);
    p.give (0, makeAudio (2, 480, [] (int, int c) { return c == 0 ? 0.5f : 0.25f; }));
    p.bind (0, 36);
    p.processor.setPadsToLoop (false);

    // The pad's channels are 0.5 and 0.25. A mono output of 0.5 means the left one was taken as it
    // is; an average would give 0.375.
    const auto mono = p.processSilence (64, notesAt ({ { 36, 0 } }), 1);
    EXPECT_EQ (mono.getSample (0, 10), 0.5f);

    juce::AudioBuffer<float> wide (3, 64);
    wide.clear();
    juce::FloatVectorOperations::fill (wide.getWritePointer (2), 9.0f, 64);
    // No new hit is needed: the sound has 480 samples and the mono block used 64, so the same
    // voice carries on here.
    p.process (wide);

    EXPECT_EQ (wide.getSample (0, 10), 0.5f);
    EXPECT_EQ (wide.getSample (1, 10), 0.25f);
    EXPECT_EQ (wide.getSample (2, 10), 9.0f);
}

// Every processBlock here is audio-thread work under the heaviest pad load: 32 voices sounding
// and one pad's sample replaced underneath them. This is the scenario a real-time-safety check
// (no allocation, no lock on the audio thread) should wrap.
TEST (KestovanAudioProcessorPads, ThirtyTwoVoicesPlayOnWhileOnePadIsReplaced)
{
    PadProcessor p (128);
    p.processor.setPadsToLoop (false);

    for (int pad = 0; pad < PadBank::numPads; ++pad)
    {
        // Two seconds per sound, far longer than all the blocks below together, so no voice ends
        // by running out. The levels differ from pad to pad, 0.01 to 0.08, so the output's sum
        // tells which pads are heard.
        p.give (pad, constantAudio (2, 96000, 0.01f * (float) (pad + 1)));
        p.bind (pad, 36 + pad);
    }

    juce::MidiBuffer fourEach;

    for (int pad = 0; pad < PadBank::numPads; ++pad)
        for (int i = 0; i < 4; ++i)
            fourEach.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 100), i);

    p.processSilence (128, fourEach);

    for (int pad = 0; pad < PadBank::numPads; ++pad)
    {
        EXPECT_EQ (p.voicesOf (pad), 4) << pad;
        EXPECT_TRUE (p.processor.getPads().padSounding[(size_t) pad].load()) << pad;
    }

    p.give (5, constantAudio (1, 4800, 0.5f));
    p.processSilence (128); // takes the new sample over: pad 5's old voices end in this block

    EXPECT_EQ (p.voicesOf (5), 0);
    EXPECT_FALSE (p.processor.getPads().padSounding[5].load());

    for (const int pad : { 0, 4, 6, 7 })
        EXPECT_EQ (p.voicesOf (pad), 4) << pad;

    // Called between blocks, outside the probe, so anything released here is not released by the
    // audio thread.
    p.processor.getPads().releaseRetired();
    const auto out = p.processSilence (128, notesAt ({ { 41, 0 } }));
    EXPECT_EQ (p.voicesOf (5), 1);
    // Seven pads still have four voices each: 4 * 0.30 = 1.2. Pad 5's old 0.06 is missing from the
    // sum and its one new voice adds 0.5, making 1.7. Hundredths aren't exact in binary, hence the
    // tolerance.
    EXPECT_NEAR (out.getSample (0, 0), 4.0f * (0.01f + 0.02f + 0.03f + 0.04f + 0.05f + 0.07f + 0.08f) + 0.5f, 1.0e-5f);

    // Thirty-two voices, a pad swapped under them and the slicer's preview on top: the audio
    // thread still neither allocates, frees nor locks.
    juce::AudioBuffer<float> loop (2, 4800);
    loop.clear();
    p.processor.getSlicePreview().setSource (makeCurrentLoopSource (loop, loop.getNumSamples(), rate));
    p.processor.getSlicePreview().setRegion (100, 2000, 0);
    p.processor.getSlicePreview().previewPlaying.store (true);
    // 29 voices are still sounding when these 32 hits arrive, so there are not enough idle voices
    // for all of them.
    p.processSilence (128, fourEach);
    p.give (3, constantAudio (2, 9600, 0.25f));
    p.processSilence (128, fourEach);
    p.processor.getPads().releaseRetired();
    // Longer than the prepared 128 samples, so it also covers the split into sub-blocks: seven of
    // 128 and one of 104.
    p.processSilence (1000, fourEach);

    EXPECT_TRUE (p.audioThreadViolations.none()) << p.audioThreadViolations;
}
