#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pictures compiled into both deliverables; empty images in a build without them. */
namespace EditorPictures
{
    /** The 800 × 800 faceplate drawn behind the editor's controls. */
    juce::Image faceplate();

    /** The program icon. */
    juce::Image programIcon();
}
