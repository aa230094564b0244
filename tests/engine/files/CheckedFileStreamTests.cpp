#include "engine/files/CheckedFileStream.h"
#include "fixtures/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr size_t buffer = CheckedFileStream::bufferSize;

    /** Bytes that differ from piece to piece and along each piece, so that a piece written out of
        order or a byte lost shows. */
    std::vector<char> pieceOf (size_t numBytes, int index)
    {
        std::vector<char> bytes (numBytes);

        for (size_t i = 0; i < numBytes; ++i)
            bytes[i] = (char) (index * 37 + (int) (i % 251));

        return bytes;
    }
}

TEST (CheckedFileStream, WritesEveryPieceInOrderWhereverItMeetsTheBuffer)
{
    // In turn: gathered, filling the buffer exactly, after a full buffer, larger than the buffer
    // with a byte waiting, the buffer's size into an empty buffer, far larger, empty, a last few.
    const size_t sizes[] = { 100, buffer - 100, 1, buffer + 1, buffer, 7, 3 * buffer, 0, 5 };

    TemporaryFolder folder;
    const auto file = folder.getFile ("pieces");
    juce::MemoryBlock expected;

    {
        CheckedFileStream stream (file);
        int index = 0;

        for (const auto size : sizes)
        {
            const auto piece = pieceOf (size, index++);
            EXPECT_TRUE (stream.write (piece.data(), piece.size())) << size;
            expected.append (piece.data(), piece.size());
            EXPECT_EQ (stream.getPosition(), (juce::int64) expected.getSize()) << size;
        }

        EXPECT_TRUE (stream.finish());
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.getSize(), expected.getSize());
    EXPECT_TRUE (written == expected);
}

TEST (CheckedFileStream, ReportsAFailedWriteWhereverItIsFound)
{
    TemporaryFolder folder;
    struct Case
    {
        const char* why;
        juce::File file;
        size_t size;
        bool writeSucceeds;
    };

    for (const auto& c : { Case { "a full disk, found when the buffer goes out", juce::File ("/dev/full"), 100, true },
                           Case { "a full disk, found by a write larger than the buffer", juce::File ("/dev/full"), buffer + 1, false },
                           Case { "a file that can't be opened", folder.getFile ("missing/file"), 100, false } })
    {
        CheckedFileStream stream (c.file);
        const auto piece = pieceOf (c.size, 0);

        EXPECT_EQ (stream.write (piece.data(), piece.size()), c.writeSucceeds) << c.why;
        EXPECT_FALSE (stream.finish()) << c.why;
        EXPECT_FALSE (stream.write (piece.data(), 1)) << c.why << ": a failure is remembered";
    }
}
