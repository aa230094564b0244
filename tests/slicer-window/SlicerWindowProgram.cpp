// Shows the slicer panel where the editor lays it, over the faceplate, on a drum loop that was
// installed in the engine as the current loop; a thread of its own plays the processor's audio
// like a sound card would, so that the preview runs. What the panel holds is written, whenever
// it changes, to the state file named on the command line, for the window test to read.
//
// usage: tapewise_slicer_window <state file>

#include "editor/slicer/SlicerComponent.h"
#include "engine/plugin/KestovanAudioProcessor.h"
#include "fixtures/SlicerComponentTestProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
    // The loop, the processor's preparation and the pump share these values; a buffer longer than
    // the prepared block would break the promise made to prepareToPlay.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr double loopSeconds = 4.0; // two bars of four at 120 BPM

    /** Kick on every beat, snare on two and four, closed hats on the eighths, and a bass note. */
    juce::AudioBuffer<float> drumLoop()
    {
        // 176400 samples, with 22050 to the beat and 11025 to the eighth: eight beats that divide
        // evenly, so the last one is not cut short.
        const int length = (int) (sampleRate * loopSeconds);
        const int beat = (int) (sampleRate * 0.5);
        juce::AudioBuffer<float> loop (2, length);
        // The fixed seed makes the noise, and so the whole loop, the same in every run.
        juce::Random noise (7);

        for (int i = 0; i < length; ++i)
        {
            // Sample 33075, for example, is in beat 1 at inBeat 11025 and inEighth 0: a new hat
            // starts while that beat's snare has already decayed for a quarter of a second.
            const int inBeat = i % beat, inEighth = i % (beat / 2), beatIndex = i / beat;
            const double t = inBeat / sampleRate, te = inEighth / sampleRate;
            // The factor on t falls from 140 towards 50, which gives the drop in pitch. As t
            // restarts with the beat, each kick begins at the sine's zero.
            const double kick = std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 90.0 * std::exp (-t * 30.0)) * t)
                              * std::exp (-t * 9.0) * 0.8;
            const double snare = beatIndex % 2 == 1 ? (noise.nextFloat() * 2.0 - 1.0) * std::exp (-t * 18.0) * 0.45 : 0.0;
            const double hat = (noise.nextFloat() * 2.0 - 1.0) * std::exp (-te * 90.0) * 0.12;
            // Runs on i rather than t, so its phase carries on across beats. 55 Hz over four
            // seconds is 220 whole cycles, so the bass also joins up where the loop repeats. Beats
            // 3 and 7 drop to 0.054.
            const double bass = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / sampleRate) * 0.18
                              * (beatIndex % 4 == 3 ? 0.3 : 1.0);
            const auto value = (float) (kick + snare + hat + bass);
            loop.setSample (0, i, value);
            loop.setSample (1, i, value * 0.95f);
        }

        return loop;
    }

    /** Runs the processor's blocks at the pace of a sound card. */
    class AudioPump : private juce::HighResolutionTimer
    {
    public:
        explicit AudioPump (KestovanAudioProcessor& p) : processor (p)
        {
            // The timer takes whole milliseconds: 11.6 becomes 12, so audio advances about three
            // per cent slower than real time.
            startTimer (juce::roundToInt (1000.0 * blockSize / sampleRate));
        }

        // Stopping here waits for a callback in progress, so none can touch the buffers once they
        // are destroyed.
        ~AudioPump() override { stopTimer(); }

    private:
        void hiResTimerCallback() override
        {
            // processBlock works in place: without this, one block's output would be the next
            // one's input.
            io.clear();
            processor.processBlock (io, midi);
        }

        KestovanAudioProcessor& processor;
        juce::AudioBuffer<float> io { 2, blockSize };
        juce::MidiBuffer midi;
    };

    class Window : public juce::DocumentWindow,
                   private juce::Timer
    {
    public:
        Window (KestovanAudioProcessor& p, const juce::File& stateFileToWrite)
            : juce::DocumentWindow ("Slicer window test", juce::Colours::black, 0), processor (p),
              stateFile (stateFileToWrite)
        {
            setUsingNativeTitleBar (true);
            // createEditor hands over ownership. The window therefore takes the editor as
            // non-owned content, or it would be deleted twice; the true makes the window fit the
            // editor's size.
            editor.reset (processor.createEditor());
            setContentNonOwned (editor.get(), true);

            // Reads the length from the engine, so the loop must be installed before this window
            // is made.
            auto loopSource = makeCurrentLoopSource (processor.getEngine().getLoopBuffer(),
                                                     processor.getEngine().status().loopLength, sampleRate);
            slicer = std::make_unique<SlicerComponent> (processor, loopSource, juce::String());
            // Only records the call. The panel stays in place, and its later state is still
            // reported.
            slicer->onClose = [this] (bool set) { closes.add (set ? "true" : "false"); };
            editor->addAndMakeVisible (*slicer);
            slicer->setTopLeftPosition ((editor->getWidth() - slicer->getWidth()) / 2, 70);

            centreWithSize (getWidth(), getHeight());
            setVisible (true);
            // Started last, because the callback dereferences the slicer.
            startTimer (20);
        }

        ~Window() override
        {
            stopTimer();
            // The panel goes before the editor that is its parent, and the window lets go of its
            // content before the editor is deleted.
            slicer.reset();
            clearContentComponent();
            editor.reset();
        }

        void closeButtonPressed() override { juce::JUCEApplication::quit(); }

    private:
        void timerCallback() override
        {
            // As the editor does when it opens the panel; the window must be active first.
            if (! focusGiven && isActiveWindow())
            {
                slicer->grabKeyboardFocus();
                // Set only once the focus has really arrived, so a failed grab is tried again at
                // the next tick. After that the focus is left alone, and "focused" shows where it
                // went.
                focusGiven = slicer->hasKeyboardFocus (false);
            }

            SlicerComponentTestProbe probe (*slicer);
            const auto settings = processor.getSlicerSettings();
            const auto origin = slicer->getScreenPosition();
            const auto& preview = processor.getSlicePreview();

            juce::StringArray lines;
            lines.add ("origin=" + juce::String (origin.x) + "," + juce::String (origin.y));
            lines.add ("samples=" + juce::String (processor.getEngine().status().loopLength));
            lines.add ("start=" + juce::String (probe.start()));
            lines.add ("end=" + juce::String (probe.end()));
            lines.add ("view=" + juce::String (probe.viewStart(), 1) + "," + juce::String (probe.viewEnd(), 1));
            lines.add ("lock=" + juce::String (settings.lockToTempo ? 1 : 0));
            lines.add ("snap=" + juce::String (settings.snapToZero ? 1 : 0));
            lines.add ("previewing=" + juce::String (preview.previewPlaying.load() ? 1 : 0));
            lines.add ("playhead=" + juce::String (preview.playheadPosition.load()));
            lines.add ("preview_text=" + probe.preview().getButtonText());
            lines.add ("focused=" + juce::String (slicer->hasKeyboardFocus (false) ? 1 : 0));
            lines.add ("closes=" + closes.joinIntoString (","));
            const auto text = lines.joinIntoString ("\n") + "\n";

            // An idle panel causes no writes, while a moving playhead can cause one per tick.
            if (text == written)
                return;

            // Written beside the target and then swapped in, so that a reader does not meet a
            // half-written file. If either step fails, `written` keeps its old value and the next
            // tick tries again.
            juce::TemporaryFile temporary (stateFile);
            if (temporary.getFile().replaceWithText (text, false, false, "\n") && temporary.overwriteTargetFileWithTemporary())
                written = text;
        }

        KestovanAudioProcessor& processor;
        juce::File stateFile;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<SlicerComponent> slicer;
        juce::StringArray closes;
        juce::String written;
        bool focusGiven = false;
    };

    class SlicerWindowProgram : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Slicer window test"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& commandLine) override
        {
            // A relative path is resolved against the working directory; an absolute one is taken
            // as it is.
            const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.unquoted().trim());

            processor = std::make_unique<KestovanAudioProcessor>();
            processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);

            // Installed before the pump exists, so no block is being processed meanwhile.
            const auto loop = drumLoop();
            if (! processor->getEngine().setLoop (loop, loop.getNumSamples()))
            {
                // The program ends with exit code 1; shutdown then finds the window and pump still
                // null, which reset accepts.
                setApplicationReturnValue (1);
                quit();
                return;
            }

            pump = std::make_unique<AudioPump> (*processor);
            window = std::make_unique<Window> (*processor, stateFile);
        }

        void shutdown() override
        {
            // The reverse of creation: window and pump both hold references to the processor, so
            // it must go last.
            window.reset();
            pump.reset();
            processor.reset();
        }

    private:
        std::unique_ptr<KestovanAudioProcessor> processor;
        std::unique_ptr<AudioPump> pump;
        std::unique_ptr<Window> window;
    };
}

START_JUCE_APPLICATION (SlicerWindowProgram)
