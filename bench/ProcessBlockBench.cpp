#include "BenchEngine.h"
#include "Benches.h"

#include "engine/plugin/KestovanAudioProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int numVoicesWanted = PadBank::numVoices;
    constexpr double padSeconds = 20.0;
    constexpr double previewSeconds = 10.0;
    constexpr double voiceSpacingSeconds = 0.25;

    struct StateCase
    {
        const char* name;
        LoopEngine::State state;
        int loopBytesPerFrame; // what the state must read or write of the loop or its echo copy
    };

    // Every block reads the stereo input and writes the stereo output in place: 16 bytes a frame.
    constexpr int ioBytesPerFrame = 2 * 2 * (int) sizeof (float);

    const StateCase stateCases[] = {
        { "idle", LoopEngine::idle, 0 },
        { "recording", LoopEngine::recording, 8 },
        { "playing", LoopEngine::playing, 8 },
        { "overdubbing", LoopEngine::overdubbing, 16 },
        { "echostop", LoopEngine::echoStopping, 8 },
    };

    // 32 voices read a stereo sample each and fill the pad mix once; the preview reads its source.
    constexpr int padBytesPerFrame = numVoicesWanted * 8 + 8 + 8;

    /** A processor as a host runs it, fed its own output back as the next input at half the input
        level (so that the signal stays bounded and the buffer stays in cache, as a host's does). */
    class ProcessorRig
    {
    public:
        ProcessorRig (int blockSizeToUse, bool withPads, const juce::AudioBuffer<float>& loopAudio,
                      const ScratchFolder& scratch)
            : blockSize (blockSizeToUse), pads (withPads), loop (loopAudio), io (makeNoise (2, blockSizeToUse, 7))
        {
            processor.setPlayConfigDetails (2, 2, benchSampleRate, blockSize);
            processor.prepareToPlay (benchSampleRate, blockSize);
            processor.getEngine().setInputLevel (0.5f);

            makeWaitsReturnAtOnce (processor.getEngine());

            if (pads)
                loadPads (scratch);
        }

        int getBlockSize() const { return blockSize; }

        void runBlocks (int count)
        {
            for (int i = 0; i < count; ++i)
                processor.processBlock (io, midi);
        }

        /** Puts the engine into the state (and the 32 voices and the preview into play), untimed,
            so that a trial of `frames` frames stays in it. */
        void enter (LoopEngine::State wanted, int frames)
        {
            // First, in whatever state the engine is in: the audio the voices need to spread out
            // would run a take or an Echo Stop past the state being entered.
            if (pads)
                topUpVoices();

            auto& engine = processor.getEngine();
            const auto status = engine.status();
            const int current = status.state;

            switch (wanted)
            {
                case LoopEngine::idle:
                    if (current != LoopEngine::idle || status.loopLength > 0)
                        engine.clear();
                    break;

                case LoopEngine::recording:
                    if (current != LoopEngine::recording || status.recordPosition + 2 * frames > status.capacity)
                        engine.startRecording();
                    break;

                case LoopEngine::playing:
                    if (current != LoopEngine::playing)
                    {
                        ensureFullLoop();
                        engine.play();
                    }
                    break;

                case LoopEngine::overdubbing:
                    if (current != LoopEngine::overdubbing)
                    {
                        // A fresh loop every time, so that the undo entries of earlier overdubs
                        // don't pile up: only the overdub itself is measured.
                        installFullLoop();
                        engine.play();
                        engine.startOverdub();
                    }
                    break;

                case LoopEngine::echoStopping:
                    // A trial is shorter than the quarter-second fade, so it never reaches the end
                    // of the ring-out; every trial starts a fresh one.
                    ensureFullLoop();
                    engine.play();
                    runBlocks (1);
                    engine.stop();
                    break;
            }

            runBlocks (1);

            if (engine.status().state != wanted)
                Report::error ("the engine did not enter state " + juce::String ((int) wanted));
        }

        int countSoundingVoices() const
        {
            int count = 0;

            for (int v = 0; v < PadBank::numVoices; ++v)
                if (processor.getPads().getVoice (v).isUnreleased())
                    ++count;

            return count;
        }

    private:
        void ensureFullLoop()
        {
            const auto status = processor.getEngine().status();

            if (status.loopLength != status.capacity || status.state == LoopEngine::recording)
                installFullLoop();
        }

        void installFullLoop()
        {
            auto& engine = processor.getEngine();

            if (! engine.setLoop (loop, engine.status().capacity))
                Report::error ("setLoop refused a full loop");
        }

        void loadPads (const ScratchFolder& scratch)
        {
            const int padLength = (int) (benchSampleRate * padSeconds);

            for (int pad = 0; pad < PadBank::numPads; ++pad)
            {
                const auto file = scratch.file ("pad" + juce::String (pad) + ".wav");

                if (! file.existsAsFile() && ! BenchWav::write (file, makeNoise (2, padLength, 100 + pad), benchSampleRate, 32))
                    Report::error ("could not write " + file.getFullPathName());

                processor.getPads().loadPad (pad, file.getFullPathName());
            }

            const double deadline = now() + 60.0;

            for (int pad = 0; pad < PadBank::numPads; ++pad)
                while (! processor.getPads().getPadInfo (pad).hasSample && now() < deadline)
                    juce::Thread::sleep (5);

            for (int pad = 0; pad < PadBank::numPads; ++pad)
                if (! processor.getPads().getPadInfo (pad).hasSample)
                    Report::error ("pad " + juce::String (pad + 1) + " did not load");

            const int previewLength = (int) (benchSampleRate * previewSeconds);
            processor.getSlicePreview().setSource (makeCurrentLoopSource (loop, previewLength, benchSampleRate));
            processor.getSlicePreview().setRegion (previewLength / 4, previewLength / 2, SliceSource::blendAfterEnd);
            processor.getSlicePreview().previewPlaying.store (true);
        }

        /** Starts missing voices a quarter of a second apart, as a player hitting pads does, so
            that each of the 32 voices reads a place in memory of its own. Voices started one
            block apart would read neighbouring pages: streams a memory prefetcher takes for
            one. */
        void topUpVoices()
        {
            const int spacingBlocks = (int) std::ceil (voiceSpacingSeconds * benchSampleRate / blockSize);

            for (int guard = 0; guard < 4 * numVoicesWanted && countSoundingVoices() < numVoicesWanted; ++guard)
            {
                std::array<int, PadBank::numPads> perPad {};

                for (int v = 0; v < PadBank::numVoices; ++v)
                    if (const auto& voice = processor.getPads().getVoice (v); voice.isUnreleased() && voice.pad >= 0)
                        ++perPad[(size_t) voice.pad];

                // Round the pads, so that even one pad's voices lie two seconds apart.
                for (int step = 0; step < PadBank::numPads; ++step)
                {
                    const int pad = (nextPad + step) % PadBank::numPads;

                    if (perPad[(size_t) pad] < PadBank::maxUnreleasedVoicesPerPad)
                    {
                        processor.getPads().trigger (pad);
                        nextPad = (pad + 1) % PadBank::numPads;
                        break;
                    }
                }

                runBlocks (spacingBlocks);
            }
        }

        const int blockSize;
        const bool pads;
        int nextPad = 0;
        const juce::AudioBuffer<float>& loop;
        KestovanAudioProcessor processor;
        juce::AudioBuffer<float> io;
        juce::MidiBuffer midi;
    };

    /** The memory-traffic floor: a plain copy, block by block, of the bytes a block must touch,
        from a source as large as the loop buffer, read onwards as the loop is. */
    class CopyFloor
    {
    public:
        explicit CopyFloor (size_t sourceBytes) : source (sourceBytes, 1) {}

        double time (size_t bytesPerBlock, int blocks)
        {
            if (destinationBlock.size() != bytesPerBlock)
                destinationBlock.assign (bytesPerBlock, 0);

            const double start = now();

            for (int b = 0; b < blocks; ++b)
            {
                if (offset + bytesPerBlock > source.size())
                    offset = 0;

                std::memcpy (destinationBlock.data(), source.data() + offset, bytesPerBlock);
                offset += bytesPerBlock;
            }

            const double elapsed = now() - start;
            sink += destinationBlock[0];
            return elapsed;
        }

        int sink = 0;

    private:
        std::vector<char> source, destinationBlock;
        size_t offset = 0;
    };

    void benchConfiguration (ProcessorRig& rig, CopyFloor& floor, const BenchOptions& options, const juce::String& variant)
    {
        const int blockSize = rig.getBlockSize();
        const int trialFrames = options.shortMode ? 4800 : 9600; // below the Echo Stop fade
        const int blocks = juce::jmax (1, trialFrames / blockSize);
        const int frames = blocks * blockSize;
        const int rounds = options.shortMode ? 5 : 41;

        for (const auto& stateCase : stateCases)
        {
            const int bytesPerFrame = ioBytesPerFrame + stateCase.loopBytesPerFrame
                                    + (variant == "alone" ? 0 : padBytesPerFrame);

            rig.enter (stateCase.state, frames);
            rig.runBlocks (blocks); // warms the caches and the branch predictors

            const auto result = compareSideBySide (
                rounds,
                [&] {
                    rig.enter (stateCase.state, frames);
                    return timeOnce ([&] { rig.runBlocks (blocks); });
                },
                [&] { return floor.time ((size_t) (bytesPerFrame * blockSize), blocks); });

            const auto name = "processBlock." + juce::String (stateCase.name) + "." + juce::String (blockSize) + "." + variant;
            const double nsPerFrame = result.subject / frames * 1e9;
            Report::figure (name + ".time", nsPerFrame, "ns/frame");
            Report::figure (name + ".realtime", (frames / benchSampleRate) / result.subject, "x");
            Report::figure (name + ".floor", result.reference / frames * 1e9, "ns/frame");
            Report::figure (name + ".floor_ratio", result.ratio, "x");

            if (variant != "alone" && rig.countSoundingVoices() < numVoicesWanted)
                Report::error (name + ": fewer than 32 pad voices sounded");
        }
    }
}

void runProcessBlockBench (const BenchOptions& options)
{
    ScratchFolder scratch;
    const int capacity = (int) (benchSampleRate * LooperLimits::maxLoopSeconds);
    const auto loop = makeNoise (2, capacity, 3);
    CopyFloor floor ((size_t) capacity * 2 * sizeof (float));

    for (const int blockSize : { 64, 512 })
    {
        for (const bool withPads : { false, true })
        {
            ProcessorRig rig (blockSize, withPads, loop, scratch);
            benchConfiguration (rig, floor, options, withPads ? "pads32+preview" : "alone");
        }
    }
}
