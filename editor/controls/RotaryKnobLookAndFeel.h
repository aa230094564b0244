#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws every rotary knob of the window: a black body with a shaded face, a faint rim, the value
    as an accent arc and a white pointer. */
class RotaryKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};
