#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the pedal that more than one picture or the window paint with, so that what the
    window draws beside and over the faceplate matches what the picture prints. */
namespace FaceplatePalette
{
    /** Around the pedal: the picture's backdrop, and the window wherever no picture covers it. */
    inline const juce::Colour backdrop { 0xFF0B0E13 };

    /** The pedal's accent: the knobs' value arcs, the printed details and the program icon's loop. */
    inline const juce::Colour accent { 0xFF5FC8FF };

    /** The printed red of recording: the REC/PLAY legend and the program icon's record dot. */
    inline const juce::Colour record { 0xFFE5484D };

    /** What went right: a pad that is ready to take a sound, a finished action. */
    inline const juce::Colour success { 0xFF8FE39A };
}
