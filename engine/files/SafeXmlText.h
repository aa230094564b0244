#pragma once

#include <juce_core/juce_core.h>

/** A check of XML text from outside before the framework's parser sees it. */
namespace SafeXmlText
{
    /** True when `text` is plain markup that the framework's parser can take without harm:
        elements, attributes in quotes, text, comments and CDATA, processing instructions before
        the root element only, the five named character entities and numeric character references,
        and elements nested at most maxDepth deep.

        Refused are document type and entity declarations (the parser would expand them, even from
        other files), references it would misread past the end of the text, processing
        instructions inside the root (before text they make the parser loop for ever) and nesting
        deeper than maxDepth (the parser recurses once per level and would run out of stack).
        Anything outside the plain form is refused too, since only there the parser's path can be
        followed exactly. */
    bool isSafeToParse (const juce::String& text, int maxDepth);
}
