// A small program of the window tests' own, so that they can drag files onto the standalone
// program the way a file manager does: over X11's drag-and-drop protocol, from another process.
//
//   tapewise_drag_source <file>...               a window that drags the files once pressed and moved
//   tapewise_drag_source --write-loop <file> <frames> <rate> <level>
//                                                writes a loop file of a sine at that level and quits
#include "engine/files/LoopFileFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
    // Starts one desktop drag per press-and-move. The dragging flag is the only state, and the
    // colour shows it to whoever watches the window.
    class DragSource final : public juce::Component
    {
    public:
        explicit DragSource (juce::StringArray filesToDrag) : files (std::move (filesToDrag)) { setSize (200, 200); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (dragging ? juce::Colours::orange : juce::Colours::darkcyan);
            g.setColour (juce::Colours::white);
            g.drawFittedText ("drag " + juce::String (files.size()) + " file(s)", getLocalBounds(), juce::Justification::centred, 2);
        }

        void mouseDrag (const juce::MouseEvent&) override
        {
            // Mouse drag events keep coming while the button is down, so without this check each
            // movement would start another drag.
            if (dragging)
                return;

            dragging = true;
            repaint();
            // The false offers the files for copying, not moving, so a drop should leave the
            // originals in place. The callback holds a bare pointer to this component, which
            // therefore has to outlive the drag.
            juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, [this] {
                dragging = false;
                repaint();
            });
        }

    private:
        juce::StringArray files;
        bool dragging = false;
    };

    class DragSourceWindow final : public juce::DocumentWindow
    {
    public:
        explicit DragSourceWindow (juce::StringArray files)
            : juce::DocumentWindow ("Tapewise drag source", juce::Colours::black, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            // The window takes ownership of the component and, through the true, sizes itself to
            // the component's 200 by 200.
            setContentOwned (new DragSource (std::move (files)), true);
            setTopLeftPosition (1000, 60);
            setVisible (true);
        }

        // A DocumentWindow does not close by itself; quitting leads to shutdown(), which frees the
        // window.
        void closeButtonPressed() override { juce::JUCEApplication::quit(); }
    };

    // Writes the same 440 Hz sine to both channels, with level as its peak. At 44100 Hz frame 25
    // is about a quarter of a cycle in (440 * 25 / 44100 = 0.249), so it lies near the first peak.
    // Returns whether the write succeeded.
    bool writeLoop (const juce::File& file, int frames, double rate, float level)
    {
        juce::AudioBuffer<float> loop (2, frames);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                loop.setSample (c, i, level * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) rate));

        return LoopFileFormat::writeDocument (*LoopFileFormat::createDocument (loop, frames, rate, {}, {}), file);
    }

    class DragSourceApp final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Tapewise drag source"; }
        const juce::String getApplicationVersion() override { return "1"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto arguments = getCommandLineParameterArray();
            const auto here = juce::File::getCurrentWorkingDirectory();

            // An empty argument list yields an empty string here. The switch counts only with
            // exactly four values after it; otherwise all arguments, the switch included, are
            // taken as files to drag.
            if (arguments[0] == "--write-loop" && arguments.size() == 5)
            {
                const bool written = writeLoop (here.getChildFile (arguments[1]), arguments[2].getIntValue(),
                                                arguments[3].getDoubleValue(), arguments[4].getFloatValue());
                // The exit code tells the calling process whether the file was written. quit()
                // only asks the message loop to end, so the return is what keeps a window from
                // opening.
                setApplicationReturnValue (written ? 0 : 1);
                quit();
                return;
            }

            juce::StringArray files;

            // Relative names are resolved against the working folder, since the receiving process
            // needs full paths; absolute ones stay as they are.
            for (const auto& argument : arguments)
                files.add (here.getChildFile (argument).getFullPathName());

            window = std::make_unique<DragSourceWindow> (files);
        }

        // The window has to go while JUCE's GUI is still running, before the application object
        // itself is destroyed.
        void shutdown() override { window.reset(); }

    private:
        std::unique_ptr<DragSourceWindow> window;
    };
}

START_JUCE_APPLICATION (DragSourceApp)
