#pragma once

#include <juce_graphics/juce_graphics.h>

/** The lettering printed on the pedal: one sans-serif family in a few weights, tracked wide the
    way panel legends are screened. */
namespace PrintedText
{
    enum class Weight
    {
        regular,
        bold
    };

    juce::Font font (float height, Weight weight = Weight::bold, float tracking = 0.06f);

    /** Prints a single line centred in the area. */
    void print (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                const juce::Font& font, juce::Colour colour,
                juce::Justification justification = juce::Justification::centred);

    /** Prints text with a faint dark edge below it, so that light legends stay crisp on the
        lighter metal. */
    void printEmbossed (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        const juce::Font& font, juce::Colour colour,
                        juce::Justification justification = juce::Justification::centred);

    float width (const juce::Font& font, const juce::String& text);
}
