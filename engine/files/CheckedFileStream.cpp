/*
 * Gathers small writes in a buffer and passes them to the file in order, holding on to any
 * failure. Once failed is set, write refuses everything and flushBuffer writes nothing more.
 * Nothing buffered is flushed on destruction, so finish must be called last.
 */
#include "engine/files/CheckedFileStream.h"

#include <cstring>
#include <utility>

CheckedFileStream::CheckedFileStream (const juce::File& file)
    : out (file, 0), buffer (bufferSize)
{
    failed = ! out.openedOk();
}

bool CheckedFileStream::write (const void* data, size_t numBytes)
{
    if (failed)
        return false;

    // An empty piece may come without any bytes behind it, and memcpy must not see its pointer.
    if (numBytes == 0)
        return true;

    // Older bytes go first, or a large piece written directly would overtake them.
    if (buffered + numBytes > bufferSize && ! flushBuffer())
        return false;

    if (numBytes > bufferSize)
        failed = ! out.write (data, numBytes);
    else
        std::memcpy (buffer.getData() + (std::ptrdiff_t) std::exchange (buffered, buffered + numBytes), data, numBytes);

    position += (juce::int64) numBytes;
    return ! failed;
}

void CheckedFileStream::flush()
{
    if (flushBuffer())
    {
        out.flush();
        // flushBuffer returned true, so failed was false and no earlier failure is wiped out here.
        failed = out.getStatus().failed();
    }
}

bool CheckedFileStream::finish()
{
    flush();
    return ! failed;
}

bool CheckedFileStream::flushBuffer()
{
    if (! failed && buffered > 0)
        failed = ! out.write (buffer.getData(), std::exchange (buffered, (size_t) 0));

    return ! failed;
}
