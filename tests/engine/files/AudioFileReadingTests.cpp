/*
 * Tests the steps that turn an audio file into loop material: opening a reader on a file, copying
 * the reader's samples into a buffer piece by piece, and smoothing a loop's end into its start.
 * The copying tests use a fake reader whose length, samples and point of failure are chosen
 * freely. The opening tests write real WAV and AIFF files and then patch single header fields, so
 * that a refusal can be traced to that field. Allocation probes check that a stated size alone
 * doesn't reserve memory.
 */
#include "engine/files/AudioFileReading.h"
#include "fixtures/AllocationProbe.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The number of frames the tests expect per read; expected read counts and the places where
    // reads fail are worked out from it.
    constexpr int piece = 65536;

    /** A reader that produces value(channel, index) and fails the read that reaches failAt,
        having written that read's samples up to failAt (a decoder breaking off mid-block). */
    class FakeReader : public juce::AudioFormatReader
    {
    public:
        FakeReader (int channels, juce::int64 length, bool floatingPoint = true)
            : juce::AudioFormatReader (nullptr, "Fake")
        {
            // Fields that a real decoder fills from the file's header. The length is only a claim
            // here: readSamples goes by failAt and doesn't look at it.
            numChannels = (unsigned int) channels;
            lengthInSamples = length;
            sampleRate = 44100.0;
            bitsPerSample = 32;
            usesFloatingPointData = floatingPoint;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            ++reads;
            // With failAt at 500, a read of 65,536 frames from 0 writes 500 samples and returns
            // false. For a read that starts beyond failAt the end lies before the start, and
            // nothing is written.
            const auto end = juce::jmin (start + count, failAt);

            for (int c = 0; c < numDest; ++c)
            {
                // A null destination means the caller doesn't want that channel.
                if (dest[c] == nullptr)
                    continue;

                for (auto i = start; i < end; ++i)
                {
                    const float v = value (c, i);

                    // The destination is typed as int even for float data, so a float's bits are
                    // copied in unchanged. An integer reader stores full-scale 32-bit values
                    // instead: 0.5 becomes 1,073,741,824.
                    if (usesFloatingPointData)
                        std::memcpy (dest[c] + offset + (i - start), &v, sizeof (v));
                    else
                        dest[c][offset + (i - start)] = (int) std::lround (v * (double) 0x7fffffff);
                }
            }

            return start + count <= failAt;
        }

        // Runs from 1/128 to 100/128 and starts over, with every channel after the first negated.
        // It is never 0, so an unwritten sample shows, as do swapped channels, and each value is
        // exact as a float.
        std::function<float (int, juce::int64)> value = [] (int c, juce::int64 i) { return (float) ((i % 100) + 1) / 128.0f * (c == 0 ? 1.0f : -1.0f); };
        juce::int64 failAt = std::numeric_limits<juce::int64>::max();
        int reads = 0;
    };
}

//==============================================================================
TEST (ReadReaderIntoBuffer, ReadsEveryPieceOfTheFirstTwoChannels)
{
    // Four channels, of which two are wanted, and 131,082 frames: two full pieces and one of 10,
    // hence three reads.
    FakeReader reader (4, 2 * piece + 10);
    juce::AudioBuffer<float> buffer;

    EXPECT_EQ (readReaderIntoBuffer (reader, buffer, 1 << 30), 2 * piece + 10);
    EXPECT_EQ (reader.reads, 3);
    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer.getNumSamples(), 2 * piece + 10);

    // The first sample, one inside the first piece, the first of the second piece and the very
    // last, where a wrong offset between pieces would show.
    for (int i : { 0, 99, piece, 2 * piece + 9 })
    {
        EXPECT_EQ (buffer.getSample (0, i), reader.value (0, i));
        EXPECT_EQ (buffer.getSample (1, i), reader.value (1, i));
    }
}

TEST (ReadReaderIntoBuffer, ReadsAMonoReaderIntoOneChannelAndStopsAtTheLimit)
{
    FakeReader reader (1, 1000);
    juce::AudioBuffer<float> buffer;

    EXPECT_EQ (readReaderIntoBuffer (reader, buffer, 600), 600);
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), 600);
}

TEST (ReadReaderIntoBuffer, GivesNothingForNoSamplesOrMoreThanAnIntCanCount)
{
    juce::AudioBuffer<float> buffer;
    // A buffer counts its samples in an int, so a length of 2^31 gives nothing at all rather than
    // a shortened read, even when the limit passed in would allow it.
    FakeReader empty (2, 0), huge (2, (juce::int64) std::numeric_limits<int>::max() + 1), noChannels (0, 100);

    EXPECT_EQ (readReaderIntoBuffer (empty, buffer, 100), 0);
    EXPECT_EQ (readReaderIntoBuffer (huge, buffer, std::numeric_limits<juce::int64>::max()), 0);
    EXPECT_EQ (readReaderIntoBuffer (noChannels, buffer, 100), 0);
    EXPECT_EQ (readReaderIntoBuffer (huge, buffer, 0), 0);
}

TEST (ReadReaderIntoBuffer, AFailedPieceEndsTheReadAfterItsLastNonZeroSample)
{
    struct Case
    {
        juce::int64 failAt;
        juce::int64 lastNonZero;
        int expected;
    };

    // After a failed read, zeros at the end can't be told from samples that were never written, so
    // they are dropped. In the first case real silence from 2 * piece + 1000 up to the failure
    // goes too; in the second the two complete pieces stay whole.
    for (const auto& c : { Case { 2 * piece + 2000, 2 * piece + 999, 2 * piece + 1000 }, // inside the third piece
                           Case { 2 * piece + 2000, 2 * piece - 1, 2 * piece },          // the third piece is silent
                           Case { 500, 99, 100 } })                                      // inside the first piece
    {
        // Five pieces are claimed, so there would be more to read after the failure if the loop
        // went on.
        FakeReader reader (2, 5 * piece);
        reader.failAt = c.failAt;
        const auto lastNonZero = c.lastNonZero;
        // Only the second channel carries sound, so the search for the last non-zero sample has to
        // look at both channels.
        reader.value = [lastNonZero] (int channel, juce::int64 i) { return i <= lastNonZero && channel == 1 ? 0.5f : 0.0f; };

        juce::AudioBuffer<float> buffer;
        EXPECT_EQ (readReaderIntoBuffer (reader, buffer, 5 * piece), c.expected) << c.failAt;
        EXPECT_EQ (buffer.getNumSamples(), c.expected);
        EXPECT_EQ (reader.reads, (int) (c.failAt / piece) + 1) << "reading stops at the failed piece";
    }
}

TEST (ReadReaderIntoBuffer, AFailedPieceOfAnIntegerReaderKeepsRealSamples)
{
    // The framework converts a read to float only when it succeeds.
    FakeReader reader (1, 3000, false);
    reader.failAt = 1000;
    reader.value = [] (int, juce::int64) { return 0.5f; };

    juce::AudioBuffer<float> buffer;
    ASSERT_EQ (readReaderIntoBuffer (reader, buffer, 3000), 1000);
    // The stored integer for 0.5 is 0x40000000, whose bits read as a float are 2.0, so an
    // unconverted piece would be plainly wrong. The tolerance allows for the rounding of the
    // integer scale.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR (buffer.getSample (0, 999), 0.5f, 1e-6f);
}

TEST (ReadReaderIntoBuffer, ALengthClaimAloneNeverSizesTheBuffer)
{
    // The claim amounts to 16 GiB for two channels of floats, yet 10 frames arrive. The 2 MB
    // budget leaves room for a piece of 65,536 frames, which takes 512 KiB.
    FakeReader reader (2, std::numeric_limits<int>::max());
    reader.failAt = 10;

    juce::AudioBuffer<float> buffer;
    AllocationProbe probe;
    EXPECT_EQ (readReaderIntoBuffer (reader, buffer, std::numeric_limits<int>::max()), 10);
    EXPECT_LT (probe.total(), AllocationProbe::megabytes (2));
}

//==============================================================================
TEST (SmoothLoopEnd, BendsTheEndTowardTheContinuationThatLandsOnTheFirstSample)
{
    // The last two samples continue straight to 0.4; the first is 0.5, so d = 0.1.
    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (0, 998, 0.2f);
    buffer.setSample (0, 999, 0.3f);

    // The span covers samples 900 to 999, numbered k = 1 to 100, and each gains d * (0.5 - 0.5 *
    // cos (pi * k / 100)). Sample 900 is k = 1, 949 is k = 50 with half of d, and 999 is k = 100
    // with all of it: 0.3 + 0.1.
    smoothLoopEnd (buffer, 1000, 100);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 999), 0.4f);     // the full d
    EXPECT_NEAR (buffer.getSample (0, 949), 0.05f, 1e-7f); // half way: d / 2
    EXPECT_NEAR (buffer.getSample (0, 900), 0.1f * (0.5f - 0.5f * std::cos (3.1415927f / 100.0f)), 1e-9f);
    EXPECT_EQ (buffer.getSample (0, 899), 0.0f); // before the span
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
}

TEST (SmoothLoopEnd, SpanIsAtMostHalfTheLoopAndAtLeastOneSample)
{
    // With silence at the end the continuation is 0, so d equals the first sample, 1 or -1. Each
    // smoothed sample then shows its own weight directly, and the opposite signs show that each
    // channel uses its own d.
    auto impulse = [] (int length) {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, -1.0f);
        return buffer;
    };

    // Half of 600 is 300, less than the 441 asked for, so the span begins at sample 300 and 299
    // stays untouched.
    auto halfLoop = impulse (600);
    smoothLoopEnd (halfLoop, 600, 441);
    EXPECT_EQ (halfLoop.getSample (0, 299), 0.0f);
    EXPECT_GT (halfLoop.getSample (0, 300), 0.0f);
    EXPECT_FLOAT_EQ (halfLoop.getSample (0, 599), 1.0f);
    EXPECT_FLOAT_EQ (halfLoop.getSample (1, 599), -1.0f);

    // A span of 0 is raised to 1: only the last sample moves, and it takes the whole of d.
    auto noSpan = impulse (600);
    smoothLoopEnd (noSpan, 600, 0);
    EXPECT_EQ (noSpan.getSample (0, 598), 0.0f);
    EXPECT_FLOAT_EQ (noSpan.getSample (0, 599), 1.0f);

    // Too short, or longer than the buffer: nothing changes.
    auto tiny = impulse (3);
    smoothLoopEnd (tiny, 3, 441);
    EXPECT_EQ (tiny.getSample (0, 2), 0.0f);

    auto shortBuffer = impulse (100);
    smoothLoopEnd (shortBuffer, 101, 10);
    EXPECT_EQ (shortBuffer.getSample (0, 99), 0.0f);
}

//==============================================================================
namespace
{
    class OpenReader : public ::testing::Test
    {
    protected:
        juce::File wav (const juce::String& name, int frames, double rate = 44100.0, int channels = 1, int bits = 16)
        {
            auto file = folder.getFile (name);
            // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so
            // can't be used in a function that returns one.
            EXPECT_TRUE (WavFixtures::write (file, AudioFileFixtures::sine (channels, frames, rate), rate, bits));
            return file;
        }

        /** A WAV of `frames` 16-bit mono samples with an extra chunk before the data. */
        juce::File wavWithChunk (const juce::String& name, const char* chunkId, juce::uint32 statedLength, int frames)
        {
            juce::MemoryOutputStream out;
            // What the RIFF size counts ahead of the data chunk: "WAVE", the fmt chunk with its
            // 8-byte header, and the extra chunk with its own. The RIFF id and the size field
            // aren't counted; with 100 frames the size is 52 + 8 + 200 = 260.
            const auto fmtAndChunk = 4 + 8 + 16 + 8 + 16;
            out.write ("RIFF", 4);
            out.writeInt (fmtAndChunk + 8 + frames * 2);
            out.write ("WAVE", 4);
            out.write ("fmt ", 4);
            out.writeInt (16);
            // In order: PCM, one channel, 44,100 frames per second, 88,200 bytes per second, 2
            // bytes per frame, 16 bits per sample.
            out.writeShort (1);
            out.writeShort (1);
            out.writeInt (44100);
            out.writeInt (88200);
            out.writeShort (2);
            out.writeShort (16);
            out.write (chunkId, 4);
            // Only the stated length varies. Sixteen bytes follow whatever it says, so a stated 16
            // makes a correct file and a larger value makes a false claim.
            out.writeInt ((int) statedLength);
            out.writeRepeatedByte (0, 16);
            out.write ("data", 4);
            out.writeInt (frames * 2);

            for (int i = 0; i < frames; ++i)
                out.writeShort ((short) (i * 7));

            auto file = folder.getFile (name);
            EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
            return file;
        }

        TemporaryFolder folder;
    };
}

TEST_F (OpenReader, OpensOnlyRegularFiles)
{
    const auto fifo = folder.getFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = folder.getFile ("zero.wav");
    ASSERT_EQ (::symlink ("/dev/zero", device.getFullPathName().toRawUTF8()), 0);

    // A FIFO would block the open until a writer came; the device would never end.
    EXPECT_EQ (AudioFileReading::openReader (fifo), nullptr);
    EXPECT_EQ (AudioFileReading::openReader (device), nullptr);
    EXPECT_EQ (AudioFileReading::openReader (folder.getFolder()), nullptr);
    EXPECT_EQ (AudioFileReading::openReader (folder.getFile ("missing.wav")), nullptr);
    EXPECT_EQ (AudioFileReading::openReader ({}), nullptr);

    // A link to a regular file opens while the link to a device doesn't: what counts is the file
    // the link leads to.
    const auto link = folder.getFile ("link.wav");
    ASSERT_EQ (::symlink (wav ("real.wav", 100).getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_NE (AudioFileReading::openReader (link), nullptr);
}

TEST_F (OpenReader, RefusesImpossibleRatesAndChannelCounts)
{
    struct Case
    {
        std::uint32_t rate;
        bool opens;
    };

    // Any rate above 0 opens; whether its audio fits is for the length it converts to.
    for (const auto& c : { Case { 0, false }, Case { 1, true }, Case { 800, true }, Case { 768000, true },
                           Case { 768001, false }, Case { 2000000000, false } })
    {
        const auto file = wav ("rate.wav", 100);
        // Offset 4 in the fmt chunk is the sample rate. The file is written afresh for each case,
        // so no earlier patch carries over.
        ASSERT_TRUE (WavFixtures::patchChunkField (file, "fmt ", 4, c.rate));
        EXPECT_EQ (AudioFileReading::openReader (file) != nullptr, c.opens) << c.rate;
    }

    for (std::uint32_t channels : { 256u, 257u, 65535u })
    {
        const auto wide = wav ("wide.wav", 10000);
        // One little-endian 32-bit write covers two fields: the format tag in the low half and the
        // channel count in the high half. 256 is the most that opens.
        ASSERT_TRUE (WavFixtures::patchChunkField (wide, "fmt ", 0, 1u | (channels << 16))); // PCM, n channels
        EXPECT_EQ (AudioFileReading::openReader (wide) != nullptr, channels <= 256) << channels;
    }
}

TEST_F (OpenReader, CutsAStatedLengthToWhatTheFileHolds)
{
    const auto file = wav ("long claim.wav", 1000);
    // Offset -4 is the chunk's own size field, just ahead of its contents.
    ASSERT_TRUE (WavFixtures::patchChunkField (file, "data", -4, 0x80000000u)); // 2^30 frames

    auto reader = AudioFileReading::openReader (file);
    ASSERT_NE (reader, nullptr);
    // The cut length must keep all real frames and can't exceed the file's size at two bytes per
    // frame. The upper bound is loose by the size of the headers.
    EXPECT_GE (reader->lengthInSamples, 1000);
    EXPECT_LE (reader->lengthInSamples, file.getSize() / 2);
}

TEST_F (OpenReader, RefusesMetadataChunksLargerThanTheFile)
{
    // The framework's reader would allocate these at their stated size before reading them.
    for (const char* id : { "bext", "smpl", "inst", "cue " })
    {
        AllocationProbe probe;
        EXPECT_EQ (AudioFileReading::openReader (wavWithChunk ("meta.wav", id, 0xfffffff0u, 100)), nullptr) << id;
        EXPECT_LT (probe.largest(), AllocationProbe::megabytes (16)) << id;
    }

    // The same chunk with a true length opens, so it is the size that was refused above and not
    // the chunk's presence.
    EXPECT_NE (AudioFileReading::openReader (wavWithChunk ("honest.wav", "bext", 16, 100)), nullptr);
}

TEST_F (OpenReader, RefusesFramesTooWideForTheFrameworkToDecode)
{
    // A WAV above 64 bits per sample takes its frame width from the byte rate; 10,000 bytes per
    // frame would leave the framework's reader looping without progress.
    const auto file = wav ("wide frames.wav", 20000);
    // Offset 8 is the byte rate, set here to 441,000,000; offset 12 below holds the block align in
    // its low half and the bits per sample in its high half.
    ASSERT_TRUE (WavFixtures::patchChunkField (file, "fmt ", 8, 44100u * 10000u));
    ASSERT_TRUE (WavFixtures::patchChunkField (file, "fmt ", 12, (100u << 16) | 2u)); // block align 2, 100 bits
    EXPECT_EQ (AudioFileReading::openReader (file), nullptr);

    // AIFF: the sample size field of COMM alone.
    const auto aiff = folder.getFile ("wide.aiff");
    ASSERT_TRUE (AudioFileFixtures::write (aiff, AudioFileFixtures::sine (2, 5000, 44100.0), 44100.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (aiff.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    // The search starts after the 12 bytes of "FORM", the size and the form type. Its bound keeps
    // 16 bytes from the match inside the block, enough for the two bytes patched below.
    int comm = 12;

    while (comm + 16 < (int) bytes.getSize() && std::memcmp (data + comm, "COMM", 4) != 0)
        ++comm;

    ASSERT_EQ (std::memcmp (data + comm, "COMM", 4), 0);
    // Past the chunk's 8-byte header come two bytes of channel count and four of frame count, then
    // the sample size, high byte first as in all of AIFF.
    data[comm + 8 + 6] = (char) 0x7f; // 32,767 bits per sample
    data[comm + 8 + 7] = (char) 0xff;
    ASSERT_TRUE (aiff.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (AudioFileReading::openReader (aiff), nullptr);
}

TEST (FileNameFromPath, CutsAtEitherSeparator)
{
    // The backslash cuts on every platform, not just where it separates folders, and a name
    // without either separator comes back whole.
    EXPECT_EQ (AudioFileReading::fileNameFromPath ("/home/a/take.wav"), "take.wav");
    EXPECT_EQ (AudioFileReading::fileNameFromPath ("C:\\Music\\drums.WAV"), "drums.WAV");
    EXPECT_EQ (AudioFileReading::fileNameFromPath ("plain.flac"), "plain.flac");
}
