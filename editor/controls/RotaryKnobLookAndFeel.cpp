/*
 * Paints a knob from the back forwards, each layer centred on the same point and sized from the
 * shorter side of the slider's area.
 */
#include "editor/controls/RotaryKnobLookAndFeel.h"

#include "editor/faceplate/FaceplatePalette.h"

void RotaryKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPosProportional, float rotaryStartAngle,
                                              float rotaryEndAngle, juce::Slider&)
{
    // Three pixels stay free on each side, and an area under six pixels gives an empty box, not a
    // negative one. An area of 116 × 116 gives a body 110 across (radius 55), a face of 104, a rim
    // of 84.2 and an arc of radius 50.
    const juce::Rectangle<float> box ((float) x + 3.0f, (float) y + 3.0f,
                                      (float) juce::jmax (width - 6, 0), (float) juce::jmax (height - 6, 0));
    const auto diameter = juce::jmin (box.getWidth(), box.getHeight());
    const auto radius = diameter / 2.0f;
    const auto knob = juce::Rectangle<float> (diameter, diameter).withCentre (box.getCentre());
    const auto centre = knob.getCentre();

    g.setColour (juce::Colour (0xFF050505));
    g.fillEllipse (knob);

    const auto faceSide = juce::jmax (diameter - 6.0f, 0.0f);
    const auto face = juce::Rectangle<float> (faceSide, faceSide).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A3A3A), face.getCentreX(), face.getY(),
                                             juce::Colour (0xFF0A0A0A), face.getCentreX(), face.getBottom(), false));
    g.fillEllipse (face);

    const auto rimSide = juce::jmax (faceSide - 0.36f * radius, 0.0f);
    g.setColour (juce::Colour (0x55FFFFFF));
    g.drawEllipse (juce::Rectangle<float> (rimSide, rimSide).withCentre (centre), 1.0f);

    // The arc's end and the pointer share this angle, so they cannot disagree about the value.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, radius - 5.0f, radius - 5.0f, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (FaceplatePalette::accent);
    g.strokePath (valueArc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Angles run clockwise from twelve o'clock and y grows downwards, hence sine for x and minus
    // cosine for y: angle 0 gives (0, -1), straight up.
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    g.setColour (juce::Colours::white);
    g.drawLine ({ centre + direction * (0.42f * radius), centre + direction * (0.8f * radius) }, 3.0f);
}
