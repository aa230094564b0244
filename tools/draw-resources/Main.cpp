/*
 * Renders the faceplate and the icon in memory, then writes them as PNGs into the folder given as
 * the sole argument. Both are drawn before either is saved. The first failed write ends the run
 * with 1, leaving earlier files in place.
 */
#include "FaceplateArtwork.h"
#include "IconArtwork.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream appends to an existing file, so a leftover PNG would keep its old bytes
        // in front.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;
        // Flushing first lets the status reflect bytes that were still in the buffer.
        return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
    }
}

/** Draws the pictures that both deliverables compile in: tapewise_draw_resources <folder>. */
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tapewise_draw_resources <resources folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const std::pair<const char*, juce::Image> pictures[] = {
        { "LooperKestovan.png", drawFaceplate() },
        { "TapewiseIcon.png", drawIcon() },
    };

    for (auto& [name, image] : pictures)
    {
        const auto file = folder.getChildFile (name);

        if (! writePng (image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.getFullPathName() << "\n";
    }

    return 0;
}
