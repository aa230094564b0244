// A drag source for the window tests: shows a small window titled "drag-files" and, when the
// pointer is pressed on it and moved, drags the files named on the command line out of it with
// the desktop's own drag-and-drop protocol, as a file manager does. It quits once the drag has
// ended, whether it was dropped or not.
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
            setSize (160, 120);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkslategrey);
            g.setColour (juce::Colours::white);
            g.drawFittedText (juce::String (files.size()) + " files", getLocalBounds(), juce::Justification::centred, 1);
        }

        void mouseDrag (const juce::MouseEvent&) override
        {
            if (dragging)
                return;

            dragging = true;
            const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles (
                files, false, this, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });

            std::cout << (started ? "drag started" : "drag refused") << std::endl;

            if (! started)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        }

    private:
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
    source.setTopLeftPosition (20, 20);
    source.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    source.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
