/*
 * Measures what painting the editor costs while a loop plays, in two comparisons that draw into
 * one 800 × 800 image. The first sets a whole paint against drawing the bare faceplate picture;
 * the second sets a timer frame, which paints only what changed, against a whole paint. Audio
 * blocks run on this same thread between the timed parts. The figures are printed once both
 * comparisons are done, so an early return leaves them out.
 */
#include "BenchEngine.h"
#include "Benches.h"

#include "editor/window/EditorPictures.h"
#include "editor/window/KestovanAudioProcessorEditor.h"
#include "engine/plugin/KestovanAudioProcessor.h"

namespace
{
    constexpr int topSize = 800; // the timer repaints the top 800 × 800
    constexpr double repaintSeconds = 0.016;
}

void runEditorPaintBench (const BenchOptions& options)
{
    const auto faceplate = EditorPictures::faceplate();

    if (! faceplate.isValid())
    {
        Report::notAvailable ("editor.paint800.time", "no faceplate picture is compiled in");
        return;
    }

    KestovanAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchSampleRate, 512);
    processor.prepareToPlay (benchSampleRate, 512);
    makeWaitsReturnAtOnce (processor.getEngine());

    // 192000 samples per channel. A full run advances 300 × 1024 samples in each comparison, so
    // the loop wraps round while it is being painted.
    const int loopLength = (int) benchSampleRate * 4;
    processor.getEngine().setLoop (makeNoise (2, loopLength, 13), loopLength);
    processor.getEngine().play();

    juce::AudioBuffer<float> io (2, 512);
    juce::MidiBuffer midi;
    const auto advanceAudio = [&] {
        // About 16 ms of audio between two frames, so that the dot moves as it does on screen.
        for (int i = 0; i < 2; ++i)
        {
            // processBlock writes its output into the same buffer, which would otherwise come back
            // as the next block's input.
            io.clear();
            processor.processBlock (io, midi);
        }
    };

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);

    // The image's bounds clip the drawing, so a whole paint costs only what falls into the top 800
    // × 800.
    juce::Image frame (juce::Image::ARGB, topSize, topSize, true);
    const int frames = options.shortMode ? 20 : 300;

    const auto result = compareSideBySide (
        frames,
        [&] {
            // Outside timeOnce: the audio work moves the playback on but is not counted as
            // painting.
            advanceAudio();
            return timeOnce ([&] {
                juce::Graphics g (frame);
                editor->paintEntireComponent (g, false);
            });
        },
        [&] {
            return timeOnce ([&] {
                juce::Graphics g (frame);
                g.drawImage (faceplate, juce::Rectangle<float> (0.0f, 0.0f, (float) topSize, (float) topSize),
                             juce::RectanglePlacement::stretchToFit);
            });
        });

    // What the 16 ms timer costs while the loop plays: reading the frame and painting only the
    // areas it changed, against painting the whole faceplate.
    auto* window = dynamic_cast<KestovanAudioProcessorEditor*> (editor.get());

    if (window == nullptr)
    {
        Report::error ("the processor's editor is not the looper's window");
        return;
    }

    const auto frameResult = compareSideBySide (
        frames,
        [&] {
            advanceAudio();
            return timeOnce ([&] {
                // Finding the changed areas is part of a frame's cost, so it is timed along with
                // the painting.
                const auto changed = window->refreshFaceplate();
                juce::Graphics g (frame);

                // False when the clip becomes empty: a frame in which nothing changed costs the
                // refresh alone.
                if (g.reduceClipRegion (changed))
                    editor->paintEntireComponent (g, false);
            });
        },
        [&] {
            return timeOnce ([&] {
                juce::Graphics g (frame);
                editor->paintEntireComponent (g, false);
            });
        });

    // A stopped loop would leave little to repaint and make the frame figures look too good.
    if (processor.getEngine().status().state != LoopEngine::playing)
        Report::error ("the loop stopped playing while the editor painted");

    Report::figure ("editor.paint800.time", result.subject * 1e3, "ms/frame");
    Report::figure ("editor.faceplate.time", result.reference * 1e3, "ms/frame");
    Report::figure ("editor.paint800.faceplate_ratio", result.ratio, "x");
    // A paint of 4 ms is 0.004 / 0.016 × 100 = 25 % of the timer's interval.
    Report::figure ("editor.paint800.share_of_16ms", result.subject / repaintSeconds * 100.0, "%");
    Report::figure ("editor.frame.time", frameResult.subject * 1e3, "ms/frame");
    Report::figure ("editor.frame.paint800_ratio", frameResult.ratio, "x");
    Report::figure ("editor.frame.share_of_16ms", frameResult.subject / repaintSeconds * 100.0, "%");

    // The editor has to be gone before the processor it was created from.
    editor.reset();
}
