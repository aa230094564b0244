#include "engine/plugin/KestovanAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    // Kept for the life of the process: libFuzzer leaves through exit(), after the framework's
    // own statics are gone, so nothing here may be torn down then.
    KestovanAudioProcessor& processor()
    {
        static auto* framework = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new KestovanAudioProcessor();
        juce::ignoreUnused (framework);
        return *instance;
    }

    bool within (float value, float low, float high) { return std::isfinite (value) && value >= low && value <= high; }
}

/** Any bytes go to the processor as a state block from a host. Whatever it makes of them keeps
    every setting finite and within its range, and the processor still saves a state it reads
    back to the same bytes. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    check (within (p.getEngine().getLoopLevel(), 0.0f, 4.0f));
    check (within (p.getEngine().getInputLevel(), 0.0f, 4.0f));
    check (within (p.getBrightness(), 0.0f, 1.0f));
    check (within (p.getPads().padsLevel.load(), 0.0f, 2.0f));

    for (int pad = 0; pad < PadBank::numPads; ++pad)
        check (within (p.getPads().getPadGain (pad), 0.0f, 2.0f));

    const auto slicer = p.getSlicerSettings();
    check (std::isfinite (slicer.bpm) && slicer.bpm >= 20.0 && slicer.bpm <= 400.0);
    check (slicer.beatsPerBar >= 1 && slicer.beatsPerBar <= 16);
    check (slicer.bars >= 1 && slicer.bars <= 64);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    p.getStateInformation (again);
    check (saved == again);
    return 0;
}
