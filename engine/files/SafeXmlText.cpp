/*
 * Walks XML text once, moving a single shared pointer forward, and answers whether it keeps to the
 * accepted form. scanDocument passes what precedes the root, then scanElements alternates between
 * scanTag for an opening tag and a loop over the content that follows it. Nesting is a plain
 * counter, so deep input costs no stack here. Each helper expects the pointer at a certain
 * character and leaves it after what it consumed, and a refusal from one of them ends the whole
 * scan. What follows the root's end is not looked at.
 */
#include "engine/files/SafeXmlText.h"

#include <cstring>

namespace
{
    /** Follows the framework's XML parser over the text, token for token, without building
        anything and without recursion. Every step either consumes exactly what the parser would
        consume or refuses the text. */
    class MarkupScanner
    {
    public:
        // The scanner keeps only a pointer into the text, so the string must outlive it and stay
        // unchanged.
        MarkupScanner (const juce::String& text, int maxDepthToAllow)
            : p (text.getCharPointer()), maxDepth (maxDepthToAllow) {}

        bool scanDocument()
        {
            // Empty text fails the test for '<'. A "<!DOCTYPE" passes it but is refused in
            // scanTag, since '!' can't start a name.
            return skipSpaceAndComments (true) && *p == '<' && scanElements();
        }

    private:
        enum class Tag
        {
            open,
            selfClosed,
            invalid
        };

        juce::String::CharPointerType p;
        const int maxDepth;

        // The terminating zero is not a name character, which is what stops skipName at the end of
        // the text.
        static bool isNameChar (juce::juce_wchar c) noexcept
        {
            if (c < 160)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';

            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        // Compares without moving p. The comparison ends at the first difference, so a text
        // shorter than `s` is not read past its terminator.
        bool startsWith (const char* s) const noexcept
        {
            return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (s), (int) std::strlen (s)) == 0;
        }

        // Moves p behind the next terminator, or leaves it in place and returns false when there
        // is none. Callers step over the opening mark first, so in "<!-->" the dashes of the
        // opening can't also serve as the closing.
        bool skipPast (const char* terminator) noexcept
        {
            const auto offset = p.indexOf (juce::CharPointer_ASCII (terminator));

            if (offset < 0)
                return false;

            p += offset + (int) std::strlen (terminator);
            return true;
        }

        void skipName() noexcept
        {
            while (isNameChar (*p))
                ++p;
        }

        /** What the parser skips between tokens: white space, comments and, before the root,
            processing instructions. Inside the root they are refused: the parser skips one there,
            then steps back in front of it to read the text that follows and never gets past it. */
        bool skipSpaceAndComments (bool processingInstructionsAllowed = false) noexcept
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();

                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! processingInstructionsAllowed)
                        return false;

                    p += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // Called with p on the '&'; on success p stands just behind the ';'.
        bool scanReference() noexcept
        {
            ++p;

            for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) std::strlen (name);

                // The semicolon is part of each name, so "&AMP;" passes and "&amp" without one
                // does not.
                if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            if (*p != '#')
                return false;

            ++p;
            const bool hex = (*p == 'x' || *p == 'X');

            if (hex)
                ++p;

            int digits = 0;

            for (;; ++p, ++digits)
            {
                const auto c = *p;

                if (hex ? juce::CharacterFunctions::getHexDigitValue (c) < 0 : (c < '0' || c > '9'))
                    break;
            }

            // At least one digit is needed, so "&#;" is refused while "&#x41;" passes with two.
            // The end of the text also stops the digit loop and then fails the test for ';'.
            if (digits < 1 || digits > (hex ? 8 : 12) || *p != ';')
                return false;

            ++p;
            return true;
        }

        // Starts behind the opening quote and ends behind the matching one. The other kind of
        // quote, and a '<', are ordinary characters here.
        bool scanQuoted (juce::juce_wchar quote) noexcept
        {
            for (;;)
            {
                // Plain ASCII goes past a byte at a time: a loop file's audio is hundreds of
                // megabytes of it.
                auto* raw = reinterpret_cast<const unsigned char*> (p.getAddress());

                // Stopping at bytes of 0x80 and above leaves p at the start of a whole UTF-8
                // character, ready to be decoded.
                while (*raw != 0 && *raw < 0x80 && *raw != quote && *raw != '&')
                    ++raw;

                p = juce::String::CharPointerType (reinterpret_cast<const char*> (raw));
                const auto c = *p;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! scanReference())
                        return false;
                }
                else
                {
                    // Only a character beyond ASCII gets here, and ++p steps over all of its
                    // bytes.
                    ++p;
                }
            }
        }

        // Called with p on '<'. The result tells scanElements whether the element has content to
        // follow, and p is then behind the '>'.
        Tag scanTag() noexcept
        {
            ++p;

            if (! isNameChar (*p))
                return Tag::invalid;

            skipName();

            for (;;)
            {
                if (! skipSpaceAndComments())
                    return Tag::invalid;

                const auto c = *p;

                // Looking one character ahead is within bounds: *p is not zero, so p[1] is at
                // worst the terminator.
                if (c == '/' && p[1] == '>')
                {
                    p += 2;
                    return Tag::selfClosed;
                }

                if (c == '>')
                {
                    ++p;
                    return Tag::open;
                }

                if (! isNameChar (c))
                    return Tag::invalid;

                skipName();

                // An attribute without a value is refused, as the name must be followed by '=' and
                // a quoted string.
                if (! skipSpaceAndComments() || *p != '=')
                    return Tag::invalid;

                ++p;

                if (! skipSpaceAndComments())
                    return Tag::invalid;

                const auto quote = *p;

                if (quote != '"' && quote != '\'')
                    return Tag::invalid;

                ++p;

                if (! scanQuoted (quote))
                    return Tag::invalid;
            }
        }

        /** Character data up to the next tag. */
        bool scanText() noexcept
        {
            for (;;)
            {
                const auto c = *p;

                if (c == '<')
                {
                    // A comment doesn't end the text, so "a<!-- b -->c" is one run. Any other '<'
                    // is left unconsumed for scanElements to judge.
                    if (! startsWith ("<!--"))
                        return true;

                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (c == 0)
                {
                    return false;
                }
                else if (c == '&')
                {
                    if (! scanReference())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        /** From the root's opening '<' to the end of the root. */
        bool scanElements() noexcept
        {
            for (int depth = 0;;)
            {
                const auto tag = scanTag();

                if (tag == Tag::invalid)
                    return false;

                // Only a tag left open raises the depth: with maxDepth 2, "<a><b><c>" is refused
                // at c, where the count reaches 3.
                if (tag == Tag::open && ++depth > maxDepth)
                    return false;

                // Depth can be 0 here only when the root closed itself, as in "<a/>".
                if (depth == 0)
                    return true;

                // Element content, up to the next opening tag.
                for (;;)
                {
                    if (! skipSpaceAndComments() || *p == 0)
                        return false;

                    if (*p != '<')
                    {
                        if (! scanText())
                            return false;

                        continue;
                    }

                    if (p[1] == '/')
                    {
                        // Everything up to the next '>' is taken as the closing tag, and it ends
                        // the innermost open element.
                        const auto end = p.indexOf ((juce::juce_wchar) '>');

                        // Without its '>' the parser closes every open element here.
                        if (end < 0)
                            return true;

                        p += end + 1;

                        if (--depth == 0)
                            return true;

                        continue;
                    }

                    if (startsWith ("<![CDATA["))
                    {
                        // Nine characters is the length of the opening mark. Inside the section
                        // only "]]>" counts, so tags and '&' in it are not scanned.
                        p += 9;

                        if (! skipPast ("]]>"))
                            return false;

                        continue;
                    }

                    // p stays on the '<', where scanTag expects it.
                    break;
                }
            }
        }
    };
}

bool SafeXmlText::isSafeToParse (const juce::String& text, int maxDepth)
{
    return MarkupScanner (text, maxDepth).scanDocument();
}
