#pragma once

#include <juce_graphics/juce_graphics.h>

/** The looper pedal's faceplate, 800 × 800 and opaque: the enclosure with every legend, the
    sockets and windows the window's lights and displays sit in, and the printed keys and
    footswitches under the window's invisible buttons. */
juce::Image drawFaceplate();
