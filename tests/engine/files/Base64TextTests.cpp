#include "engine/files/Base64Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** Bytes 0, 1, 2 ... 255, 0, 1 ...: three times round, every value stands at every place of a
        three-byte group, so every character of the alphabet is written. */
    std::vector<juce::uint8> countingBytes (size_t numBytes)
    {
        std::vector<juce::uint8> bytes (numBytes);

        for (size_t i = 0; i < numBytes; ++i)
            bytes[i] = (juce::uint8) i;

        return bytes;
    }

    juce::String frameworkText (const std::vector<juce::uint8>& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
    }

    /** The text with `noise` put in after every `every` characters past the dot. */
    juce::String withNoise (const juce::String& text, const juce::String& noise, int every)
    {
        const auto dot = text.indexOfChar ('.') + 1;
        juce::String noisy = text.substring (0, dot);

        for (int i = dot; i < text.length(); i += every)
            noisy << text.substring (i, i + every) << noise;

        return noisy;
    }
}

TEST (Base64Text, EncodesAnyBytesAsTheFrameworkDoes)
{
    const auto bytes = countingBytes (3 * 256 + 2);

    for (size_t numBytes = 0; numBytes <= bytes.size(); ++numBytes)
    {
        const std::vector<juce::uint8> block (bytes.begin(), bytes.begin() + (std::ptrdiff_t) numBytes);
        const auto text = Base64Text::encode (block.data(), block.size());

        ASSERT_EQ (text, frameworkText (block)) << numBytes << " bytes";
        ASSERT_EQ (Base64Text::encodedLength ((juce::int64) numBytes), text.length()) << numBytes << " bytes";
    }

    // Blocks too large to encode here, a whole loop's among them.
    for (juce::int64 numBytes : { 0, 4, 8, 16, 21168000 })
        EXPECT_EQ (Base64Text::encodedLength (numBytes), juce::String (numBytes).length() + 1 + (8 * numBytes + 5) / 6);
}

TEST (Base64Text, DecodesAsTheFrameworkDoesHoweverTheBytesAreAskedFor)
{
    // Pieces of one and two bytes leave bits over between calls; the framework skips characters
    // outside '+'..'z' (a multi-byte one whole) and counts the others in that range as 0.
    struct Noise
    {
        const char* what;
        juce::String text;
        int every;
    };
    const Noise noises[] = { { "none", {}, 1 },
                             { "spaces and line ends", " \r\n", 5 },
                             { "a character outside ASCII", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 7 },
                             { "characters that count 0", ":[", 11 } };

    const size_t lengths[] = { 1, 2, 3, 3 * 256 + 2 };
    const size_t pieces[] = { 1, 2, 3, 4, 5, 7, 4096 };

    for (const auto numBytes : lengths)
    {
        const auto bytes = countingBytes (numBytes);

        for (const auto& noise : noises)
        {
            const auto text = withNoise (frameworkText (bytes), noise.text, noise.every);
            // Asked for more bytes than the count: past the text's last character every byte is 0.
            juce::MemoryBlock expected;
            ASSERT_TRUE (expected.fromBase64Encoding (juce::String (numBytes + 4) + text.fromFirstOccurrenceOf (".", true, false)));

            for (const auto piece : pieces)
            {
                std::vector<juce::uint8> decoded (expected.getSize(), 0xee);
                Base64Text::Decoder decoder (text.toRawUTF8() + text.indexOfChar ('.') + 1);

                for (size_t done = 0; done < decoded.size(); done += piece)
                    decoder.readInto (decoded.data() + done, juce::jmin (piece, decoded.size() - done));

                EXPECT_EQ (juce::MemoryBlock (decoded.data(), decoded.size()), expected)
                    << numBytes << " bytes, noise: " << noise.what << ", pieces of " << piece;
            }
        }
    }
}
