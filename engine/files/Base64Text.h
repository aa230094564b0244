#pragma once

#include <juce_core/juce_core.h>

/** The framework's base-64 text of a block of bytes, as juce::MemoryBlock::toBase64Encoding
    writes it and fromBase64Encoding reads it: the byte count, a dot, then six bits a character,
    least significant first. Written and read here for speed: a loop file's audio is hundreds of
    megabytes of it. */
namespace Base64Text
{
    /** The text juce::MemoryBlock::toBase64Encoding gives for these bytes. */
    juce::String encode (const juce::uint8* bytes, size_t numBytes);

    /** The characters of encode's text after the dot for these bytes, written to `out`; returns
        how many. A piece whose size is a multiple of three may be followed by the next piece, so
        that a long block can be written a piece at a time. */
    size_t encodeInto (const juce::uint8* bytes, size_t numBytes, char* out) noexcept;

    /** The number of characters encodeInto writes for `numBytes` bytes. */
    size_t numCharacters (size_t numBytes) noexcept;

    /** The exact length of encode's text for a block of `numBytes` bytes. */
    juce::int64 encodedLength (juce::int64 numBytes) noexcept;

    //==============================================================================
    /** The framework's alphabet: each character carries its index's six bits. */
    constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    /** The value of a character that the framework's decoder skips. */
    constexpr juce::uint8 carriesNoBits = 0xff;

    /** The six bits each byte carries as a character of the text: a character of the alphabet
        its index, any other from '+' to 'z' 0, and the rest, like those in `leftOut`,
        carriesNoBits. */
    struct CharacterValues
    {
        juce::uint8 value[256] {};

        constexpr explicit CharacterValues (const char* leftOut = "")
        {
            for (int c = 0; c < 256; ++c)
                value[c] = (c >= '+' && c <= 'z') ? 0 : carriesNoBits;

            for (int i = 0; i < 64; ++i)
                value[(unsigned char) alphabet[i]] = (juce::uint8) i;

            for (; *leftOut != 0; ++leftOut)
                value[(unsigned char) *leftOut] = carriesNoBits;
        }
    };

    /** The framework's decoder's view of every character. */
    inline constexpr CharacterValues characterValues;

    /** Decodes four characters that all carry bits into three whole bytes; false, and nothing
        written, when one of them carries none. All four are read, so they must all be there. */
    inline bool decodeGroup (const CharacterValues& values, const unsigned char* c, juce::uint8* out) noexcept
    {
        const juce::uint32 v0 = values.value[c[0]], v1 = values.value[c[1]], v2 = values.value[c[2]], v3 = values.value[c[3]];

        if (((v0 | v1 | v2 | v3) & 0xc0) != 0)
            return false;

        const auto v = v0 | v1 << 6 | v2 << 12 | v3 << 18;
        out[0] = (juce::uint8) v;
        out[1] = (juce::uint8) (v >> 8);
        out[2] = (juce::uint8) (v >> 16);
        return true;
    }

    /** The bytes of a text as juce::MemoryBlock::fromBase64Encoding produces them: characters
        '+' to 'z' carry six bits each, least significant first, others are skipped, and past the
        last character every byte is 0. */
    class Decoder
    {
    public:
        /** Reads the characters that follow the dot; the text must outlive the decoder. */
        explicit Decoder (const char* afterDot) noexcept : next (afterDot) {}

        juce::uint8 read() noexcept;

        /** The next `count` bytes, as `count` calls of read() would give them. */
        void readInto (juce::uint8* out, size_t count) noexcept;

    private:
        const char* next;
        juce::uint32 bits = 0;
        int numBits = 0;
    };
}
