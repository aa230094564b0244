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
