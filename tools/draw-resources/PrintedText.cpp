/*
 * Chooses the lettering's font family and prints single lines of text, flat or with a dark edge.
 * Callers build a font, may measure a text with it, and hand it to a print function.
 */
#include "PrintedText.h"

namespace PrintedText
{
    namespace
    {
        // A neo-grotesque face is what panel legends are set in; fall back to the system's sans
        // serif where it is not installed.
        juce::String familyName()
        {
            // Filled on the first call and then kept, so the installed fonts are listed once per
            // run.
            static const juce::String name = [] {
                const auto installed = juce::Font::findAllTypefaceNames();

                // The order is the preference: the first name found wins.
                for (auto candidate : { "Nimbus Sans", "Liberation Sans", "DejaVu Sans" })
                    if (installed.contains (candidate))
                        return juce::String (candidate);

                return juce::Font::getDefaultSansSerifFontName();
            }();

            return name;
        }
    }

    juce::Font font (float height, Weight weight, float tracking)
    {
        juce::Font result (familyName(), height,
                           weight == Weight::bold ? juce::Font::bold : juce::Font::plain);
        // Tracking is a share of the height: 0.2 at height 44 adds 8.8 px per letter.
        result.setExtraKerningFactor (tracking);
        return result;
    }

    void print (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                const juce::Font& font, juce::Colour colour, juce::Justification justification)
    {
        // Font and colour stay set on g afterwards.
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    }

    void printEmbossed (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        const juce::Font& font, juce::Colour colour, juce::Justification justification)
    {
        // The dark copy goes first, or it would cover the text.
        print (g, text, area.translated (0.0f, 1.0f), font, juce::Colours::black.withAlpha (0.55f), justification);
        print (g, text, area, font, colour, justification);
    }

    float width (const juce::Font& font, const juce::String& text)
    {
        return font.getStringWidthFloat (text);
    }
}
