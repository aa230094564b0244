/*
 * Checks which XML texts the gate in front of the framework's parser lets through, and how deep
 * elements may nest. Markup that the framework wrote itself must pass, while a table of short
 * texts pins the verdict on malformed, truncated or entity-bearing input. The second argument of
 * isSafeToParse() is the largest number of elements that may be open at once, and it is inclusive.
 */
#include "engine/files/SafeXmlText.h"

#include <gtest/gtest.h>

TEST (SafeXmlText, PassesPlainMarkupAsTheFrameworkWritesIt)
{
    juce::XmlElement root ("Root");
    // Quotes, angle brackets, an ampersand, line breaks, a tab and a two-byte UTF-8 character have
    // to be escaped or carried over by the writer, so the check must accept the references that
    // the writer produces for them.
    root.setAttribute ("text", juce::String::fromUTF8 ("a < b & \"c\" > d\r\n\t\xc3\xa9"));
    auto* child = root.createNewChildElement ("Child");
    child->addTextElement ("some & text < here");
    child->createNewChildElement ("Leaf")->setAttribute ("n", 1);

    // Root, Child and Leaf are three levels, yet a limit of 2 is enough: Leaf has no content and
    // is written as a self-closing tag, which doesn't stay open.
    EXPECT_TRUE (SafeXmlText::isSafeToParse (root.toString(), 2));
    EXPECT_TRUE (SafeXmlText::isSafeToParse (root.toString (juce::XmlElement::TextFormat().singleLine()), 2));
    EXPECT_FALSE (SafeXmlText::isSafeToParse (root.toString(), 1)) << "two elements open at once";
}

TEST (SafeXmlText, TellsPlainMarkupFromWhatTheParserWouldMisread)
{
    struct Case
    {
        const char* text;
        bool safe;
    };

    // The limit of 8 decides none of these rows. Even if the tags quoted inside the comment and
    // the CDATA section were counted, the fullest row would open six.
    for (const auto& c : { Case { "<a/>", true },
                           Case { "\xef\xbb\xbf<a/>", false }, // a byte-order mark the caller strips
                           Case { "  <?xml version=\"1.0\"?>\n<!-- note --><a b='1' c = \"2\"/> trailing", true },
                           Case { "<a><!-- <b><b><b> --><![CDATA[<b><b>]]>text &amp;&#65;&#x41;</a>", true },
                           Case { "<?pi before the root?><a/>", true },
                           Case { "<a><?pi?>text</a>", false }, // the parser would loop for ever
                           Case { "<a><?pi?><b/></a>", false },
                           Case { "<a <?pi?> b='1'/>", false },
                           Case { "<a><b></b><b/></a>", true },
                           Case { "<a x=\"&lt;&GT;&quot;&apos;\"/>", true },
                           Case { "<a><b>", false }, // never closed
                           Case { "<a></", true },   // the parser closes everything here
                           Case { "text before <a/>", false },
                           Case { "", false },
                           Case { "<!DOCTYPE a><a/>", false },
                           Case { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
                           Case { "<a><!ENTITY e \"x\"></a>", false },
                           Case { "<a>&e;</a>", false }, // a named entity it would look up
                           Case { "<a b=\"&#x", false }, // read past the end of the text
                           Case { "<a b=\"&#x;\"/>", false },
                           Case { "<a b=\"&#1234567890123;\"/>", false },
                           Case { "<a b=\"&#xZ;\"/>", false },
                           Case { "<a b=\"&", false },
                           Case { "<a b=1/>", false }, // unquoted values
                           Case { "<a b/>", false },
                           Case { "<a \"b\"/>", false },
                           Case { "<a b=\"1/>", false },
                           Case { "< a/>", false },
                           Case { "<a><!x></a>", false },
                           Case { "<a><!-- unclosed </a>", false },
                           Case { "<a><![CDATA[ unclosed </a>", false },
                           Case { "<?xml never closed <a/>", false } })
        EXPECT_EQ (SafeXmlText::isSafeToParse (juce::String::fromUTF8 (c.text), 8), c.safe) << c.text;
}

TEST (SafeXmlText, CountsNestingWithoutRecursing)
{
    // The attribute value holds "/>" on purpose: a scan that ignored quotes would take each tag
    // for a self-closing one and count no depth. A depth of 2 gives two such opening tags followed
    // by two closing ones.
    const auto nested = [] (int depth) {
        return juce::String::repeatedString ("<a x=\"/>\">", depth) + juce::String::repeatedString ("</a>", depth);
    };

    EXPECT_TRUE (SafeXmlText::isSafeToParse (nested (16), 16));
    EXPECT_FALSE (SafeXmlText::isSafeToParse (nested (17), 16));
    // A check that called itself once per level would risk exhausting the stack at a million
    // levels, so this must come back as a plain refusal.
    EXPECT_FALSE (SafeXmlText::isSafeToParse (nested (1000000), 16));

    // Siblings don't add depth, however many.
    EXPECT_TRUE (SafeXmlText::isSafeToParse ("<r>" + juce::String::repeatedString ("<a></a><b/>", 100000) + "</r>", 2));
}
