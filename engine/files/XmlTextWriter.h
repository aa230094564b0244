#pragma once

#include <juce_core/juce_core.h>

/** The framework's text form of an XML tree (juce::XmlElement::writeTo with the default
    TextFormat: the UTF-8 declaration, two-space indents, CR LF, attributes wrapped after 60
    characters), byte for byte, but with one write per run of plain text instead of one per
    character: a loop file's audio is hundreds of megabytes of attribute text. */
class XmlTextWriter
{
public:
    explicit XmlTextWriter (juce::OutputStream& stream) : out (stream) {}

    void writeDocument (const juce::XmlElement& root);

private:
    juce::OutputStream& out;
    juce::int64 position = 0;

    void put (const char* text, size_t numBytes);
    void put (const char* text);
    void put (const juce::String& text);
    void putByte (char c);
    void spaces (size_t count);

    /** As the framework escapes text: plain runs go out whole, every other character is decoded
        and written as the framework does. */
    void escaped (const juce::String& text, bool changeNewLines);

    void writeElement (const juce::XmlElement& element, int indentation);
};
