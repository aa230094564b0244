#include "engine/files/AudioFileReading.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace
{
    constexpr int pieceLength = 65536;

    // The framework's WAV and AIFF readers decode through a buffer of this many bytes and make no
    // progress on a frame that is wider, so such a header would hang the reader.
    constexpr juce::int64 maxPcmFrameBytes = 480 * 3 * 4;

    bool isUncompressed (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    }

    bool hasDecodableFrames (const juce::AudioFormatReader& reader)
    {
        return (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8 <= maxPcmFrameBytes;
    }

    struct ChunkLayout
    {
        bool littleEndian;
        bool padByLength;                        // RIFF pads odd lengths; AIFF pads odd positions
        std::vector<std::string> bufferedChunks; // chunks the framework copies into a buffer of the stated size
    };

    std::optional<ChunkLayout> chunkLayoutOf (const char* head)
    {
        // Four raw bytes of the file, not text: compared as bytes.
        const std::string id (head, 4), form (head + 8, 4);

        if ((id == "RIFF" || id == "RF64") && form == "WAVE")
            return ChunkLayout { true, true, { "bext", "smpl", "inst", "INST", "cue " } };

        if (id == "FORM" && (form == "AIFF" || form == "AIFC"))
            return ChunkLayout { false, false, { "INST" } };

        return {};
    }

    /** The framework's WAV and AIFF readers allocate some metadata chunks at the size their header
        states before reading them; such a chunk must fit in the file. Other files pass. */
    bool chunksFitInFile (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return false;

        char head[12] = {};

        if (in.read (head, 12) != 12)
            return true;

        const auto layout = chunkLayoutOf (head);

        if (! layout)
            return true;

        const auto fileSize = in.getTotalLength();
        juce::int64 rf64DataLength = -1;

        for (juce::int64 position = 12; position + 8 <= fileSize;)
        {
            char header[8];

            if (! in.setPosition (position) || in.read (header, 8) != 8)
                return true;

            const std::string type (header, 4);
            auto length = (juce::int64) (layout->littleEndian ? juce::ByteOrder::littleEndianInt (header + 4)
                                                              : juce::ByteOrder::bigEndianInt (header + 4));

            if (type == "ds64" && length >= 28)
            {
                in.skipNextBytes (8);
                rf64DataLength = in.readInt64();
            }
            else if (type == "data" && length == 0xffffffff && rf64DataLength >= 0)
            {
                length = rf64DataLength;
            }

            // A stated length past the file's end is only compared with it; bounding it keeps
            // the sums below from overflowing.
            length = juce::jmin (length, fileSize);

            const auto& buffered = layout->bufferedChunks;

            if (std::find (buffered.begin(), buffered.end(), type) != buffered.end() && position + 8 + length > fileSize)
                return false;

            auto next = position + 8 + length;
            next += layout->padByLength ? (length & 1) : (next & 1);
            position = next;
        }

        return true;
    }

    /** A PCM header can claim any length; the file's own size says how many frames it holds. */
    void limitLengthToFileSize (juce::AudioFormatReader& reader, const juce::File& file)
    {
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) juce::jmax (1u, reader.bitsPerSample / 8);
        reader.lengthInSamples = juce::jmin (reader.lengthInSamples, file.getSize() / bytesPerFrame);
    }

    /** The position just after the last sample of [start, end) that is non-zero on any channel,
        or start when there is none. */
    int endOfAudibleSamples (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int end)
    {
        for (int i = end; i > start; --i)
            for (int c = 0; c < numChannels; ++c)
                if (buffer.getSample (c, i - 1) != 0.0f)
                    return i;

        return start;
    }

    void convertFixedToFloat (juce::AudioBuffer<float>& buffer, int numChannels, int start, int count)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c, start);
            juce::FloatVectorOperations::convertFixedToFloat (samples, reinterpret_cast<const int*> (samples),
                                                              1.0f / (float) 0x7fffffff, count);
        }
    }

    /** Grows the buffer geometrically up to `limit` so that it holds at least `needed` samples;
        new space is cleared. */
    void growToHold (juce::AudioBuffer<float>& buffer, int numChannels, int needed, int limit)
    {
        if (needed <= buffer.getNumSamples())
            return;

        const auto doubled = (juce::int64) buffer.getNumSamples() * 2;
        const auto size = (int) juce::jlimit ((juce::int64) needed, (juce::int64) limit, doubled);
        buffer.setSize (numChannels, size, true, true, false);
    }
}

bool AudioFileReading::isAcceptedSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 && rate <= maxSampleRate;
}

bool AudioFileReading::fitsPathLimit (const juce::String& path) noexcept
{
#ifdef PATH_MAX
    constexpr size_t pathLimit = PATH_MAX;
#else
    constexpr size_t pathLimit = 4096;
#endif
    return path.getNumBytesAsUTF8() < pathLimit;
}

bool AudioFileReading::isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

juce::AudioFormatManager& AudioFileReading::getFormatManager()
{
    // Built once and only read afterwards, so pool threads may share it.
    struct BasicFormats : juce::AudioFormatManager
    {
        BasicFormats() { registerBasicFormats(); }
    };

    static BasicFormats manager;
    return manager;
}

std::unique_ptr<juce::AudioFormatReader> AudioFileReading::openReader (const juce::File& file)
{
    if (! isRegularFile (file) || ! chunksFitInFile (file))
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (getFormatManager().createReaderFor (file));

    if (reader == nullptr)
        return {};

    const auto rate = reader->sampleRate;

    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels
        || ! isAcceptedSampleRate (rate))
        return {};

    if (isUncompressed (*reader))
    {
        if (! hasDecodableFrames (*reader))
            return {};

        limitLengthToFileSize (*reader, file);
    }

    if (reader->lengthInSamples < 1)
        return {};

    return reader;
}

juce::String AudioFileReading::fileNameFromPath (const juce::String& path)
{
    const auto cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

//==============================================================================
int readReaderIntoBuffer (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 maxSamples)
{
    const int numChannels = (int) juce::jmin (reader.numChannels, 2u);

    if (numChannels <= 0)
        return 0;

    const auto total = juce::jmin (maxSamples, reader.lengthInSamples);

    if (total < 1 || total > std::numeric_limits<int>::max())
        return 0;

    const int length = (int) total;

    // An uncompressed file's length has been held to what its size can carry (openReader), so
    // its buffer is sized once, instead of growing through copies of itself.
    const bool lengthIsBounded = isUncompressed (reader);
    buffer.setSize (numChannels, lengthIsBounded ? length : 0, false, false, true);

    for (int start = 0; start < length; start += pieceLength)
    {
        const int count = juce::jmin (pieceLength, length - start);

        if (lengthIsBounded)
        {
            // A read that fails part-way leaves the rest of its piece as it found it: silence.
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), count);
        }
        else
        {
            growToHold (buffer, numChannels, start + count, length);
        }

        float* destinations[2] = { buffer.getWritePointer (0) + start,
                                   numChannels > 1 ? buffer.getWritePointer (1) + start : nullptr };

        if (! reader.read (destinations, numChannels, start, count))
        {
            // A failed read skips the framework's conversion, leaving integer readers' raw words.
            if (! reader.usesFloatingPointData)
                convertFixedToFloat (buffer, numChannels, start, count);

            const int end = endOfAudibleSamples (buffer, numChannels, start, start + count);
            buffer.setSize (numChannels, end, true, true, true);
            return end;
        }
    }

    buffer.setSize (numChannels, length, true, true, true);
    return length;
}

void smoothLoopEnd (juce::AudioBuffer<float>& buffer, int length, int span)
{
    if (length < 4 || length > buffer.getNumSamples())
        return;

    const int m = span < 1 ? 1 : juce::jmin (span, length / 2);
    constexpr float pi = 3.1415927f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        const float d = x[0] - (2.0f * x[length - 1] - x[length - 2]);

        for (int k = 1; k <= m; ++k)
            x[length - m + k - 1] += (0.5f - 0.5f * std::cos ((float) k * pi / (float) m)) * d;
    }
}
