#include "HostedLooper.h"

#include <vector>

using namespace HostedTapewise;

namespace
{
    const std::vector<double> hostRates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const std::vector<int> hostBlockSizes { 1, 32, 64, 256, 512, 1024, 4096 };

    /** The lengths a host hands over after announcing `prepared`: full blocks, single samples,
        odd remainders and empty calls (some hosts send those to pass parameter changes), never
        more than it announced. */
    std::vector<int> varyingBlockLengths (int prepared)
    {
        return { prepared, 0, 1, prepared / 2 + 1, juce::jmax (1, prepared - 1), prepared, 0, prepared };
    }

    /** Notes, a controller and a pitch bend that nothing is bound to, spread over the block as a
        keyboard would send them. */
    void addUnboundMidi (juce::MidiBuffer& midi, int numSamples, int blockIndex)
    {
        const int note = 40 + blockIndex % 24;
        const int last = juce::jmax (0, numSamples - 1);
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 64, blockIndex % 2 == 0 ? 127 : 0), last / 2);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + blockIndex % 100), last / 2);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), last);
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

        return largest;
    }

    /** What came out of a run over silence that hit the pad once at its first sample. */
    struct PadRun
    {
        float peak = 0.0f;
        double soundingSeconds = 0.0; // up to the last sample that was not exactly zero
    };
}

class HostedLooperRuns : public HostedLooper
{
protected:
    /** Prepares again without releasing first, as hosts do when the user changes the device. */
    void prepare (double rate, int blockSize)
    {
        plugin->prepareToPlay (rate, blockSize);
        sampleRate = rate;
        preparedBlockSize = blockSize;
    }

    /** Runs `seconds` of blocks of varying length; `fill` makes each block's input and MIDI,
        `check` sees the output. Stops at the first fatal failure. */
    template <typename Fill, typename Check>
    void run (double seconds, Fill&& fill, Check&& check)
    {
        const auto lengths = varyingBlockLengths (preparedBlockSize);
        const auto total = (int) (sampleRate * seconds);
        int blockIndex = 0;

        for (int done = 0; done < total; ++blockIndex)
        {
            const int length = lengths[(size_t) blockIndex % lengths.size()];
            juce::AudioBuffer<float> buffer (2, length);
            juce::MidiBuffer midi;
            fill (buffer, midi, done, blockIndex);
            const juce::AudioBuffer<float> input (buffer);

            plugin->processBlock (buffer, midi);

            ASSERT_EQ (firstUnfitSample (buffer), "") << "block " << blockIndex << " of " << length << " samples";
            ASSERT_TRUE (midi.isEmpty()) << "block " << blockIndex << ": " << midi.getNumEvents() << " MIDI events out";
            check (input, buffer, done, blockIndex);

            if (testing::Test::HasFatalFailure())
                return;

            done += length;
        }
    }

    /** An idle looper with no pad sounding hands its input straight through. */
    void passesNoiseAndUnboundMidiThrough()
    {
        run (
            0.02,
            [this] (auto& buffer, auto& midi, int, int blockIndex) {
                fillWithNoise (buffer, random);
                addUnboundMidi (midi, buffer.getNumSamples(), blockIndex);
            },
            [] (const auto& input, const auto& output, int, int blockIndex) {
                ASSERT_LT (largestDifference (output, input), 1.0e-6f) << "block " << blockIndex;
            });
    }

    PadRun playsThePadOverSilence()
    {
        PadRun result;

        run (
            0.04,
            [] (auto& buffer, auto& midi, int done, int) {
                buffer.clear();

                if (done == 0 && buffer.getNumSamples() > 0)
                    addPadHit (midi, 0);
            },
            [&] (const auto&, const auto& output, int done, int) {
                for (int channel = 0; channel < output.getNumChannels(); ++channel)
                {
                    for (int i = 0; i < output.getNumSamples(); ++i)
                    {
                        const auto sample = std::abs (output.getSample (channel, i));
                        result.peak = juce::jmax (result.peak, sample);

                        if (sample != 0.0f)
                            result.soundingSeconds = juce::jmax (result.soundingSeconds, (done + i + 1) / sampleRate);
                    }
                }
            });

        return result;
    }

    /** One host set-up: the pad plays its whole sound at this rate and then leaves exact silence,
        and the noise passes through untouched. */
    void checkRunsCleanly()
    {
        const auto pad = playsThePadOverSilence();

        if (HasFatalFailure())
            return;

        EXPECT_GT (pad.peak, 0.2f) << "the pad did not sound";
        // The sound is resampled to the prepared rate: it lasts as long at every rate.
        EXPECT_NEAR (pad.soundingSeconds, padSoundSeconds, 0.001) << "the pad's sound, or its silence after it";

        passesNoiseAndUnboundMidiThrough();
    }

    juce::Random random { 1234 };
    double sampleRate = 44100.0;
    int preparedBlockSize = 512;
};

class HostedLooperAtRate : public HostedLooperRuns, public testing::WithParamInterface<double>
{};

TEST_P (HostedLooperAtRate, RunsCleanlyAtEveryBlockSize)
{
    for (const int blockSize : hostBlockSizes)
    {
        SCOPED_TRACE (juce::String (GetParam()) + " Hz, prepared for blocks of " + juce::String (blockSize));
        prepare (GetParam(), blockSize);
        checkRunsCleanly();

        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, HostedLooperAtRate, testing::ValuesIn (hostRates),
                          [] (const testing::TestParamInfo<double>& rate) {
                              return std::to_string ((int) rate.param) + "Hz";
                          });

// A host that moves to another device prepares again at the new rate, without releasing the
// plug-in in between; the pad must follow every change of rate.
TEST_F (HostedLooperRuns, PreparesAgainAtEveryRateWithoutReleasing)
{
    const std::vector<std::pair<double, int>> setUps {
        { 48000.0, 512 }, { 192000.0, 64 }, { 22050.0, 4096 }, { 96000.0, 1 }, { 44100.0, 1024 }, { 88200.0, 32 }, { 192000.0, 256 }, { 22050.0, 64 }, { 48000.0, 4096 }, { 44100.0, 512 }
    };

    for (const auto& [rate, blockSize] : setUps)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, prepared for blocks of " + juce::String (blockSize));
        prepare (rate, blockSize);
        checkRunsCleanly();

        if (HasFatalFailure())
            return;
    }
}

// Hosts open a project by restoring the state first and preparing afterwards; the pad's sound may
// then finish loading before or after the first preparation.
TEST_F (HostedLooperRuns, PlaysAPadRestoredBeforeTheFirstPrepare)
{
    juce::String error;
    plugin = load (format, 96000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;

    restore (*padBindingTree (padSound));
    prepare (96000.0, 256);
    ASSERT_TRUE (waitUntilPadSounds (256));

    // Preparing again ends the voices that the wait started.
    prepare (96000.0, 128);
    checkRunsCleanly();
}
