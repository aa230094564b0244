// A drag source for the window tests: shows a small window titled "drag-files" and, each time the
// pointer is pressed on it and moved, drags the files named on the command line out of it with the
// desktop's own drag-and-drop protocol, as a file manager does. It stays open, so that a drag the
// target had no time to answer can be made again, and quits when its window is closed.
//
// While a drag is on, the middle of the window is orange instead of dark cyan, so that a test can
// tell from a screenshot when a drag has started and when it has ended. Each drag prints
// "drag started" or "drag refused".
//
// usage: drag-files <file>...

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    class DragSource : public juce::Component
    {
    public:
        explicit DragSource (juce::StringArray filesToDrag) : files (std::move (filesToDrag))
        {
            setName ("drag-files");
            setSize (200, 200);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (dragging ? juce::Colours::orange : juce::Colours::darkcyan);
            g.setColour (juce::Colours::white);
            // Along the top edge, so that the middle, where the tests read the colour, stays plain.
            g.drawFittedText (files.size() == 1 ? "1 file" : juce::String (files.size()) + " files", getLocalBounds().removeFromTop (30),
                              juce::Justification::centred, 1);
        }

        void mouseDrag (const juce::MouseEvent&) override
        {
            if (dragging)
                return;

            setDragging (true);
            const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles (
                files, false, this, [safeThis = juce::Component::SafePointer<DragSource> (this)] {
                    if (safeThis != nullptr)
                        safeThis->setDragging (false);
                });

            std::cout << (started ? "drag started" : "drag refused") << std::endl;

            if (! started)
                setDragging (false);
        }

        void userTriedToCloseWindow() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    private:
        void setDragging (bool isDragging)
        {
            dragging = isDragging;
            repaint();
        }

        juce::StringArray files;
        bool dragging = false;
    };
}

int main (int argc, char** argv)
{
    juce::StringArray files;

    for (int i = 1; i < argc; ++i)
        files.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).getFullPathName());

    if (files.isEmpty())
    {
        std::cerr << "usage: drag-files <file>..." << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    DragSource source (files);
    // Right of the standalone window on the tests' 1280-pixel screen, so that it covers none of it.
    source.setTopLeftPosition (1060, 60);
    source.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                         | juce::ComponentPeer::windowAppearsOnTaskbar);
    source.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
