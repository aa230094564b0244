/*
 * Writes a juce::XmlElement tree to a stream as indented XML text. writeElement calls itself for
 * child elements, while escaped turns text and attribute values into characters that can stand in
 * markup. The output helpers also advance a shared byte position, and writeElement takes
 * differences of it to decide where attributes wrap, so output that went round them would upset
 * the wrapping.
 */
#include "engine/files/XmlTextWriter.h"

#include <cstring>

namespace
{
    constexpr const char* newLine = "\r\n";
    constexpr int lineWrapLength = 60;

    /** The characters the framework writes as they are. */
    struct LegalCharacters
    {
        bool legal[128] {};

        constexpr LegalCharacters()
        {
            for (int c = 0; c < 128; ++c)
                legal[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

            // The markup characters &, ", < and > are left out, as are tabs and line breaks, so
            // escaped deals with them one by one. The apostrophe can stay because values are
            // written in double quotes.
            for (const char* c = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *c != 0; ++c)
                legal[(int) *c] = true;
        }
    };

    bool isLegal (juce::uint32 c) noexcept
    {
        static constexpr LegalCharacters table;
        // The range test comes first, as it keeps the index inside the table.
        return c < 128 && table.legal[c];
    }
}

//==============================================================================
void XmlTextWriter::writeDocument (const juce::XmlElement& root)
{
    put ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    put (newLine);
    put (newLine);
    writeElement (root, 0);
    put (newLine);
}

void XmlTextWriter::put (const char* text, size_t numBytes)
{
    out.write (text, numBytes);
    position += (juce::int64) numBytes;
}

void XmlTextWriter::put (const char* text) { put (text, std::strlen (text)); }

void XmlTextWriter::put (const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    put (raw, std::strlen (raw));
}

void XmlTextWriter::putByte (char c) { put (&c, 1); }

void XmlTextWriter::spaces (size_t count)
{
    out.writeRepeatedByte (' ', count);
    position += (juce::int64) count;
}

// Copies runs of legal characters whole and replaces what lies between: "a<b" goes out as "a",
// "&lt;", "b". With changeNewLines, as for attribute values, a line feed becomes "&#10;"; in text
// it stays as it is.
void XmlTextWriter::escaped (const juce::String& text, bool changeNewLines)
{
    const char* raw = text.toRawUTF8();
    const size_t numBytes = std::strlen (raw);

    for (size_t i = 0; i < numBytes;)
    {
        size_t runEnd = i;

        while (runEnd < numBytes && isLegal ((unsigned char) raw[runEnd]))
            ++runEnd;

        put (raw + i, runEnd - i);

        if (runEnd == numBytes)
            return;

        // Decoding the whole character gives one reference for all its bytes: the two bytes of é
        // become "&#233;".
        juce::CharPointer_UTF8 p (raw + runEnd);
        const auto character = (juce::uint32) p.getAndAdvance();
        i = (size_t) (p.getAddress() - raw);

        if (character == 0)
            return;

        if (isLegal (character))
        {
            putByte ((char) character);
            continue;
        }

        switch (character)
        {
            case '&': put ("&amp;"); break;
            case '"': put ("&quot;"); break;
            case '>': put ("&gt;"); break;
            case '<': put ("&lt;"); break;

            case '\n':
            case '\r':
                if (! changeNewLines)
                {
                    putByte ((char) character);
                    break;
                }
                JUCE_FALLTHROUGH
            default:
                put ("&#" + juce::String ((int) character) + ";");
                break;
        }
    }
}

void XmlTextWriter::writeElement (const juce::XmlElement& element, int indentation)
{
    spaces ((size_t) indentation);

    // Text children are written by the loop further down, so here only a root that is itself text
    // takes this branch.
    if (element.isTextElement())
    {
        escaped (element.getText(), false);
        return;
    }

    const auto& tagName = element.getTagName();
    putByte ('<');
    put (tagName);

    const auto attributeIndent = (size_t) (indentation + tagName.length() + 1);
    int lineLength = 0;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (lineLength > lineWrapLength)
        {
            put (newLine);
            spaces (attributeIndent);
            lineLength = 0;
        }

        // Measured after any wrap, so the indentation isn't counted, but escapes are: a="<" adds 9
        // bytes, four of them for "&lt;".
        const auto start = position;
        putByte (' ');
        put (element.getAttributeName (i));
        put ("=\"", 2);
        escaped (element.getAttributeValue (i), true);
        putByte ('"');
        lineLength += (int) (position - start);
    }

    if (element.getNumChildElements() == 0)
    {
        put ("/>", 2);
        return;
    }

    putByte ('>');
    // White space next to text would become part of it, so a child right after text gets neither
    // line break nor indentation. In <p>hi<b/></p> the b follows "hi" directly, while the closing
    // tag, coming after an element, goes on a new line.
    bool lastWasText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            escaped (child->getText(), false);
            lastWasText = true;
            continue;
        }

        if (! lastWasText)
            put (newLine);

        writeElement (*child, lastWasText ? 0 : indentation + 2);
        lastWasText = false;
    }

    if (! lastWasText)
    {
        put (newLine);
        spaces ((size_t) indentation);
    }

    put ("</", 2);
    put (tagName);
    putByte ('>');
}
