#pragma once

#include <juce_core/juce_core.h>

/** A file stream for a document's many small writes that buffers them, writes in large blocks
    and remembers any failure: the framework's XML writer ignores the writes' results, and a short
    write (a full disk) isn't always reported by the file stream's status. */
class CheckedFileStream : public juce::OutputStream
{
public:
    /** Writes up to this size are gathered; a larger one goes straight to the file after them. */
    static constexpr size_t bufferSize = 1 << 20;

    explicit CheckedFileStream (const juce::File& file);

    bool write (const void* data, size_t numBytes) override;
    void flush() override;

    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    /** Writes what is buffered and syncs the file; true when every byte reached it. */
    bool finish();

private:
    juce::FileOutputStream out; // unbuffered: every write's result is its own
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    bool failed = false;

    bool flushBuffer();
};
