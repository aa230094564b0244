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
        int loopReadBytesPerFrame;  // what the state must read of the loop or its echo copy
        int loopWriteBytesPerFrame; // what it must write of the loop
    };

    // The host's input and output stay in cache from block to block, as a host's do, so they
    // cost the block next to nothing and the floor leaves them out.
    const StateCase stateCases[] = {
        { "idle", LoopEngine::idle, 0, 0 },
        { "recording", LoopEngine::recording, 0, 8 },
        { "playing", LoopEngine::playing, 8, 0 },
        { "overdubbing", LoopEngine::overdubbing, 8, 8 },
        { "echostop", LoopEngine::echoStopping, 8, 0 },
    };

    // 32 voices read a stereo sample each and the preview reads its source; the pad mix they
    // fill is one block long and stays in cache.
    constexpr int padReadBytesPerFrame = numVoicesWanted * 8 + 8;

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

    /** The memory-traffic floor: per block, the far-memory bytes the block must read and write,
        with the framework's vector operations on a region as large as the loop buffer, walked
        onwards as the loop is. Bytes read and written both are one read-modify-write pass over
        the same place, as an overdub makes; the block-sized buffer on the other side stays in
        cache. */
    class CopyFloor
    {
    public:
        explicit CopyFloor (size_t farBytes) : far (farBytes / sizeof (float), 0.25f) {}

        double time (int readBytesPerFrame, int writeBytesPerFrame, int blockSize, int blocks)
        {
            const int readFloats = readBytesPerFrame / (int) sizeof (float) * blockSize;
            const int writeFloats = writeBytesPerFrame / (int) sizeof (float) * blockSize;
            const int both = juce::jmin (readFloats, writeFloats);
            const int readOnly = readFloats - both, writeOnly = writeFloats - both;
            const int perBlock = both + readOnly + writeOnly;

            if ((int) near.size() < perBlock)
                near.assign ((size_t) perBlock, 0.5f);

            const double start = now();

            for (int b = 0; b < blocks && perBlock > 0; ++b)
            {
                if (offset + (size_t) perBlock > far.size())
                    offset = 0;

                float* at = far.data() + offset;
                juce::FloatVectorOperations::add (at, near.data(), both);
                juce::FloatVectorOperations::copy (near.data(), at + both, readOnly);
                juce::FloatVectorOperations::copy (at + both + readOnly, near.data(), writeOnly);
                offset += (size_t) perBlock;
            }

            const double elapsed = now() - start;
            if (! near.empty())
                sink += near[0];
            return elapsed;
        }

        float sink = 0.0f;

    private:
        std::vector<float> far, near;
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
            const int readBytesPerFrame = stateCase.loopReadBytesPerFrame + (variant == "alone" ? 0 : padReadBytesPerFrame);

            rig.enter (stateCase.state, frames);
            rig.runBlocks (blocks); // warms the caches and the branch predictors

            const auto result = compareSideBySide (
                rounds,
                [&] {
                    rig.enter (stateCase.state, frames);
                    return timeOnce ([&] { rig.runBlocks (blocks); });
                },
                [&] { return floor.time (readBytesPerFrame, stateCase.loopWriteBytesPerFrame, blockSize, blocks); });

            const auto name = "processBlock." + juce::String (stateCase.name) + "." + juce::String (blockSize) + "." + variant;
            const double nsPerFrame = result.subject / frames * 1e9;
            Report::figure (name + ".time", nsPerFrame, "ns/frame");
            Report::figure (name + ".realtime", (frames / benchSampleRate) / result.subject, "x");
            Report::figure (name + ".floor", result.reference / frames * 1e9, "ns/frame");

            if (readBytesPerFrame + stateCase.loopWriteBytesPerFrame > 0)
                Report::figure (name + ".floor_ratio", result.ratio, "x");
            else
                Report::notAvailable (name + ".floor_ratio", "the state reads and writes no loop memory");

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
