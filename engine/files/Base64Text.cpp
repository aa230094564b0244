/*
 * Turns bytes into base-64 text and back, carrying six bits a character with the lowest bits
 * first. encode writes the byte count and the dot and leaves the rest to encodeInto. Decoder keeps
 * its place in the text and the bits left over between calls, so reads of any size can follow one
 * another.
 */
#include "engine/files/Base64Text.h"

namespace
{
    using Base64Text::alphabet;

    // Rounds the bits up to whole characters: 3 bytes are 24 bits and take 4, while 4 bytes are 32
    // bits and take 6.
    constexpr juce::int64 numCharactersFor (juce::int64 numBytes) noexcept { return (numBytes * 8 + 5) / 6; }
}

//==============================================================================
juce::String Base64Text::encode (const juce::uint8* bytes, size_t numBytes)
{
    const auto numChars = numCharacters (numBytes);

    juce::String text ((unsigned int) numBytes);
    const auto prefixBytes = text.getNumBytesAsUTF8();
    // The two extra bytes hold the dot and the closing zero. The address is taken only after this
    // call, which may move the text.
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
        out[0] = alphabet[v & 63];
        out[1] = alphabet[(v >> 6) & 63];
        out[2] = alphabet[(v >> 12) & 63];
        out[3] = alphabet[v >> 18];
        out += 4;
    }

    // The last one or two bytes, the bits past them 0.
    juce::uint32 rest = 0;

    for (size_t j = 0; i + j < numBytes; ++j)
        rest |= (juce::uint32) bytes[i + j] << (8 * j);

    // One byte left over takes 2 characters and two take 3: for 4 bytes, i is 3 and 6 - 3 / 3 * 4
    // leaves 2.
    for (size_t k = 0; k < numChars - i / 3 * 4; ++k)
        *out++ = alphabet[(rest >> (6 * k)) & 63];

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

        const auto value = characterValues.value[c];

        if (value != carriesNoBits)
        {
            bits |= (juce::uint32) value << numBits;
            numBits += 6;
        }
    }

    const auto byte = (juce::uint8) (bits & 0xff);
    bits >>= 8;
    // At the end of the text fewer than 8 bits may be held; the missing ones read as 0, and the
    // count must not go negative.
    numBits = juce::jmax (0, numBits - 8);
    return byte;
}

void Base64Text::Decoder::readInto (juce::uint8* out, size_t count) noexcept
{
    for (size_t done = 0; done < count;)
    {
        // Four characters that all carry bits make three whole bytes. A text ends at its zero, so
        // the fourth may be read once the first three are not the end.
        const auto* c = reinterpret_cast<const unsigned char*> (next);

        // A group can start only where no bits are held over. When c[3] is the closing zero it
        // carries no bits, so decodeGroup declines and read() finishes the text.
        if (numBits == 0 && count - done >= 3 && c[0] != 0 && c[1] != 0 && c[2] != 0
            && decodeGroup (characterValues, c, out + done))
        {
            done += 3;
            next += 4;
            continue;
        }

        out[done++] = read();
    }
}
