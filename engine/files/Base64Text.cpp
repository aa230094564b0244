#include "engine/files/Base64Text.h"

namespace
{
    /** The framework's base-64 alphabet ".ABC...Zabc...z0123456789+"; other characters in range
        count 0. */
    constexpr char base64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    struct Base64Values
    {
        juce::uint8 value[256] {};

        constexpr Base64Values()
        {
            for (int i = 0; i < 64; ++i)
                value[(unsigned char) base64Alphabet[i]] = (juce::uint8) i;
        }
    };

    constexpr Base64Values base64Values;

    constexpr bool isGroup (unsigned char c) noexcept { return c >= '+' && c <= 'z'; }

    constexpr juce::int64 numCharactersFor (juce::int64 numBytes) noexcept { return (numBytes * 8 + 5) / 6; }
}

//==============================================================================
juce::String Base64Text::encode (const juce::uint8* bytes, size_t numBytes)
{
    const auto numChars = numCharacters (numBytes);

    juce::String text ((unsigned int) numBytes);
    const auto prefixBytes = text.getNumBytesAsUTF8();
    text.preallocateBytes (prefixBytes + 2 + numChars);
    char* out = text.getCharPointer().getAddress() + prefixBytes;
    *out++ = '.';
    out += encodeInto (bytes, numBytes, out);
    *out = 0;
    return text;
}

size_t Base64Text::encodeInto (const juce::uint8* bytes, size_t numBytes, char* out) noexcept
{
    // Three bytes at a time rather than six bits at a time.
    const auto numChars = numCharacters (numBytes);
    const auto* start = out;
    size_t i = 0;

    for (; i + 3 <= numBytes; i += 3)
    {
        const auto v = (juce::uint32) bytes[i] | (juce::uint32) bytes[i + 1] << 8 | (juce::uint32) bytes[i + 2] << 16;
        out[0] = base64Alphabet[v & 63];
        out[1] = base64Alphabet[(v >> 6) & 63];
        out[2] = base64Alphabet[(v >> 12) & 63];
        out[3] = base64Alphabet[v >> 18];
        out += 4;
    }

    // The last one or two bytes, the bits past them 0.
    juce::uint32 rest = 0;

    for (size_t j = 0; i + j < numBytes; ++j)
        rest |= (juce::uint32) bytes[i + j] << (8 * j);

    for (size_t k = 0; k < numChars - i / 3 * 4; ++k)
        *out++ = base64Alphabet[(rest >> (6 * k)) & 63];

    return (size_t) (out - start);
}

size_t Base64Text::numCharacters (size_t numBytes) noexcept
{
    return (size_t) numCharactersFor ((juce::int64) numBytes);
}

juce::int64 Base64Text::encodedLength (juce::int64 numBytes) noexcept
{
    return juce::String (numBytes).length() + 1 + numCharactersFor (numBytes);
}

//==============================================================================
juce::uint8 Base64Text::Decoder::read() noexcept
{
    while (numBits < 8 && *next != 0)
    {
        const auto c = (unsigned char) *next++;

        if (isGroup (c))
        {
            bits |= (juce::uint32) base64Values.value[c] << numBits;
            numBits += 6;
        }
    }

    const auto byte = (juce::uint8) (bits & 0xff);
    bits >>= 8;
    numBits = juce::jmax (0, numBits - 8);
    return byte;
}

void Base64Text::Decoder::readInto (juce::uint8* out, size_t count) noexcept
{
    for (size_t done = 0; done < count;)
    {
        // Four characters that all carry bits make three whole bytes; the tests stop at the
        // text's end, which carries none.
        const auto* c = reinterpret_cast<const unsigned char*> (next);

        if (numBits == 0 && count - done >= 3
            && isGroup (c[0]) && isGroup (c[1]) && isGroup (c[2]) && isGroup (c[3]))
        {
            const auto v = (juce::uint32) base64Values.value[c[0]]
                         | (juce::uint32) base64Values.value[c[1]] << 6
                         | (juce::uint32) base64Values.value[c[2]] << 12
                         | (juce::uint32) base64Values.value[c[3]] << 18;
            out[done] = (juce::uint8) v;
            out[done + 1] = (juce::uint8) (v >> 8);
            out[done + 2] = (juce::uint8) (v >> 16);
            done += 3;
            next += 4;
            continue;
        }

        out[done++] = read();
    }
}
