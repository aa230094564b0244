#include "BenchEngine.h"
#include "Benches.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/slicer/SlicerComponent.h"
#include "engine/plugin/KestovanAudioProcessor.h"
#include "fixtures/SlicerComponentTestProbe.h"

namespace
{
    constexpr double sourceSeconds = 300.0; // the longest file the slicer reads
    constexpr double frameSeconds = 0.033;  // the panel's timer repaints the waveform this often
    constexpr int blockSize = 512;

    /** What opening the panel, which builds the peaks, is measured against: one read of every
        sample of the source, the least that any look at the whole source costs. A copy would
        write as many bytes again, which the peaks never do, and so flatter them. */
    double readSourceOnce (const SliceSource& source)
    {
        juce::Range<float> range;

        const auto seconds = timeOnce ([&] {
            for (int channel = 0; channel < 2; ++channel)
                range = range.getUnionWith (
                    juce::FloatVectorOperations::findMinAndMax (source.audio.getReadPointer (channel), source.numSamples));
        });

        // The range is used, so that the read cannot be left out.
        if (range.getLength() < 0.0f)
            Report::error ("the source's range came out negative");

        return seconds;
    }

    /** What a repaint of an area is measured against: every pixel of it set once, by the plain
        fill of the same rectangle, in the waveform's background colour, under the same clip in
        the same image. No repaint of the area can do less. */
    double fillAreaOnce (juce::Image& frame, juce::Rectangle<int> area)
    {
        return timeOnce ([&] {
            juce::Graphics g (frame);
            g.reduceClipRegion (area);
            g.setColour (FaceplatePalette::field);
            g.fillRect (area);
        });
    }
}

void runSlicerBench (const BenchOptions& options)
{
    KestovanAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchSampleRate, blockSize);
    processor.prepareToPlay (benchSampleRate, blockSize);
    makeWaitsReturnAtOnce (processor.getEngine());

    const int numSamples = (int) (benchSampleRate * sourceSeconds);
    const auto source = makeCurrentLoopSource (makeNoise (2, numSamples, 17), numSamples, benchSampleRate);

    if (source == nullptr)
    {
        Report::notAvailable ("slicer.source+peaks.5min.time", "no memory for a five-minute source");
        return;
    }

    // Opening the panel builds the peak cache of the whole source; the rest of its building is
    // a handful of controls.
    std::unique_ptr<SlicerComponent> panel;
    const auto opening = compareSideBySide (
        options.shortMode ? 2 : 10,
        [&] {
            panel.reset();
            return timeOnce ([&] { panel = std::make_unique<SlicerComponent> (processor, source, juce::String()); });
        },
        [&] { return readSourceOnce (*source); });

    Report::figure ("slicer.source+peaks.5min.time", opening.subject * 1e3, "ms");
    Report::figure ("slicer.read.5min.time", opening.reference * 1e3, "ms");
    Report::figure ("slicer.source+peaks.5min.read_ratio", opening.ratio, "x");

    // While the preview plays the timer repaints the waveform area alone: the whole paint runs
    // under that clip, over the whole source (the widest columns) as the panel opens.
    auto& preview = processor.getSlicePreview();
    preview.setRegion (0, (int) benchSampleRate * 4, 0);
    preview.previewPlaying.store (true);

    const auto waveformArea = SlicerComponentTestProbe (*panel).waveformArea();
    juce::Image frame (juce::Image::ARGB, SlicerComponent::panelWidth, SlicerComponent::panelHeight, true);
    juce::AudioBuffer<float> io (2, blockSize);
    juce::MidiBuffer midi;
    const int blocksPerFrame = juce::roundToInt (frameSeconds * benchSampleRate / blockSize);
    const int startPosition = preview.playheadPosition.load();

    const auto repaint = compareSideBySide (
        options.shortMode ? 20 : 200,
        [&] {
            for (int i = 0; i < blocksPerFrame; ++i)
            {
                io.clear();
                processor.processBlock (io, midi);
            }

            return timeOnce ([&] {
                juce::Graphics g (frame);
                g.reduceClipRegion (waveformArea);
                panel->paintEntireComponent (g, false);
            });
        },
        [&] { return fillAreaOnce (frame, waveformArea); });

    if (! preview.previewPlaying.load() || preview.playheadPosition.load() == startPosition)
        Report::error ("the slice preview did not play while the waveform repainted");

    Report::figure ("slicer.waveform.repaint.time", repaint.subject * 1e3, "ms/frame");
    Report::figure ("slicer.waveform.fill.time", repaint.reference * 1e3, "ms/frame");
    Report::figure ("slicer.waveform.repaint.fill_ratio", repaint.ratio, "x");
    Report::figure ("slicer.waveform.repaint.share_of_33ms", repaint.subject / frameSeconds * 100.0, "%");

    panel.reset();
}
