#include "engine/files/LoopFileFormat.h"
#include "engine/files/LoopFileStreamReader.h"
#include "fixtures/LoadedLoopComparison.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
    // One engine converting from any rate, one at the common rate of saved files; a small
    // history cap, so that leaving out entries is compared too.
    const LoopTarget targets[] = { { 8000.0, 480000, 80, 2 }, { 44100.0, 2646000, 441, 2 }, { 44100.0, 2646000, 441, 1 } };
    constexpr juce::int64 historyCap = (juce::int64) 1 << 16;

    /** Hands out the bytes a few at a time, so that every token and every audio text is split
        across the reader's pieces somewhere. */
    class TricklingStream : public juce::InputStream
    {
    public:
        TricklingStream (const std::uint8_t* bytes, size_t size, int most) : data (bytes), total (size), step (most) {}

        juce::int64 getTotalLength() override { return (juce::int64) total; }
        bool isExhausted() override { return position >= total; }
        juce::int64 getPosition() override { return (juce::int64) position; }
        bool setPosition (juce::int64 p) override { return (position = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) total, p)), true; }

        int read (void* destination, int maxBytes) override
        {
            const auto count = juce::jmin ((size_t) juce::jmax (0, juce::jmin (maxBytes, step)), total - position);
            std::memcpy (destination, data + position, count);
            position += count;
            return (int) count;
        }

    private:
        const std::uint8_t* data;
        size_t total, position = 0;
        int step;
    };
}

/** Any bytes go to the one-pass reader and to the document reader. Where the one-pass reader
    decides (it may hand a file in another form over), both must give the same verdict and the
    same samples, bit for bit; so must LoopFileFormat::read, which chooses between them. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto& target = targets[size % 3];
    const juce::MemoryBlock bytes (data, size);
    const auto general = LoopFileFormat::readThroughDocument (bytes, target, historyCap);

    TricklingStream stream (data, size, 1 + (int) (size % 13));
    LoadedLoop loaded;
    const auto verdict = LoopFileStreamReader (stream, (juce::int64) size, target, historyCap).read (loaded);

    if (verdict == LoopFileStreamReader::Verdict::refused && general.has_value())
        std::abort();

    if (verdict == LoopFileStreamReader::Verdict::loaded && ! LoadedLoopComparison::same (std::optional<LoadedLoop> (std::move (loaded)), general))
        std::abort();

    if (! LoadedLoopComparison::same (LoopFileFormat::read (bytes, target, historyCap), general))
        std::abort();

    return 0;
}
