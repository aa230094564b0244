#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program icon, 512 × 512: a loop arrow around a record light, bold enough to read at 16 px. */
juce::Image drawIcon();
