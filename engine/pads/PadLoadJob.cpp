#include "engine/pads/PadLoadJob.h"

#include "engine/files/AudioFileReading.h"
#include "engine/looper/LooperLimits.h"
#include "engine/pads/PadBank.h"
#include "engine/pads/PadInfo.h"

#include <new>

namespace
{
    constexpr double maxPadSeconds = LooperLimits::maxLoopSeconds;

    /** A relative path (or one written on another system, such as "C:\..") would be resolved
        against the working directory, which is not the file the user chose. */
    bool namesRegularFile (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path)
            && AudioFileReading::isRegularFile (juce::File (path));
    }
}

void PadLoadJob::operator()() const
{
    bank->notifyLoadStage (PadLoadStage::started, *this);

    if (bank->isCurrentLoad (pad, generation))
    {
        auto result = [this] {
            try
            {
                bank->notifyLoadStage (PadLoadStage::decoding, *this);
                return decode (path);
            }
            catch (const std::bad_alloc&)
            {
                return PadLoadResult { nullptr, PadStatus::outOfMemory, false };
            }
        }();

        bank->commitLoad (*this, result);
    }

    bank->notifyLoadStage (PadLoadStage::finished, *this);
}

PadLoadResult PadLoadJob::decode (const juce::String& path)
{
    PadLoadResult result;
    result.source = std::make_unique<PadSource>();

    if (! namesRegularFile (path))
    {
        result.status = PadStatus::missing;
        return result;
    }

    const auto reader = AudioFileReading::openReader (juce::File (path));

    if (reader == nullptr)
    {
        result.status = PadStatus::cantRead;
        return result;
    }

    const auto limit = (juce::int64) (reader->sampleRate * maxPadSeconds);

    if (limit < reader->lengthInSamples)
        result.status = PadStatus::cutTo60s;

    result.source->sampleRate = reader->sampleRate;

    result.ok = readReaderIntoBuffer (*reader, result.source->audio, limit) > 0;

    // A reader that opened but gave nothing at all is as unreadable as one that did not open.
    if (! result.ok)
        result.status = PadStatus::cantRead;

    return result;
}
