#include "engine/pads/PadBank.h"

#include "engine/files/AudioFileReading.h"
#include "engine/looper/LooperLimits.h"

#include <cmath>
#include <new>

namespace
{
    constexpr double levelRampSeconds = 0.02;
    constexpr int initialLevelGains = 512;
    constexpr int minRetriggerFade = 16;
}

PadBank::PadBank()
    : levelGains ((size_t) initialLevelGains, 1.0f)
{
    for (int pad = 0; pad < numPads; ++pad)
    {
        padGains[(size_t) pad].store (1.0f);
        triggerCounts[(size_t) pad].store (0);
        padSounding[(size_t) pad].store (false);
    }
}

PadBank::~PadBank()
{
    {
        // A job that has not begun decoding yet sees that it is stale and returns at once.
        const juce::ScopedLock sl (lock);

        for (auto& g : generation)
            ++g;
    }

    // No time-out: a job still running after one would write into the members destroyed next.
    // Jobs cannot hang, since they only read bounded regular files.
    pool.removeAllJobs (true, -1);
}

//==============================================================================
void PadBank::loadPad (int pad, const juce::String& path)
{
    if (! isPad (pad))
        return;

    int jobGeneration = 0;

    {
        const juce::ScopedLock sl (lock);
        jobGeneration = ++generation[(size_t) pad];

        // The old sound, its length and its source stay until the job commits.
        auto& info = infos[(size_t) pad];
        info.loading = true;
        info.path = path;
        info.name = displayNameFromPath (path);
        info.status.clear();
    }

    pool.addJob (std::function<void()> (PadLoadJob { this, pad, path, jobGeneration }));
}

void PadBank::clearPad (int pad)
{
    if (! isPad (pad))
        return;

    const juce::ScopedLock sl (lock);
    ++generation[(size_t) pad];
    sources[(size_t) pad].reset();
    infos[(size_t) pad] = {};
    slots[(size_t) pad].publish (nullptr);
}

void PadBank::markUnplayable (int pad, const juce::String& path, const juce::String& status)
{
    if (! isPad (pad))
        return;

    const juce::ScopedLock sl (lock);
    ++generation[(size_t) pad];
    sources[(size_t) pad].reset();
    infos[(size_t) pad] = { displayNameFromPath (path), path, status, 0.0, false, false };
    slots[(size_t) pad].publish (nullptr);
}

PadInfo PadBank::getPadInfo (int pad) const
{
    if (! isPad (pad))
        return {};

    const juce::ScopedLock sl (lock);
    return infos[(size_t) pad];
}

juce::String PadBank::displayNameFromPath (const juce::String& path)
{
    const auto fileName = AudioFileReading::fileNameFromPath (path);
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

void PadBank::setPadGain (int pad, float gain)
{
    if (isPad (pad))
        padGains[(size_t) pad].store (juce::jlimit (0.0f, 2.0f, gain));
}

float PadBank::getPadGain (int pad) const
{
    return isPad (pad) ? padGains[(size_t) pad].load() : 1.0f;
}

void PadBank::trigger (int pad)
{
    if (! isPad (pad))
        return;

    triggerFifo.write (1).forEach ([this, pad] (int index) { triggerPads[(size_t) index] = pad; });
}

const PadSample* PadBank::getPublishedSample (int pad) const noexcept
{
    return isPad (pad) ? slots[(size_t) pad].getPublished() : nullptr;
}

//==============================================================================
bool PadBank::isCurrentLoad (int pad, int jobGeneration) const
{
    const juce::ScopedLock sl (lock);
    return generation[(size_t) pad] == jobGeneration;
}

void PadBank::notifyLoadStage (PadLoadStage stage, const PadLoadJob& job) const
{
    if (loadObserver)
        loadObserver (stage, job);
}

void PadBank::commitLoad (const PadLoadJob& job, PadLoadResult& result)
{
    const juce::ScopedLock sl (lock);

    // A later load or clear of the pad wins; this result is freed by the job.
    if (generation[(size_t) job.pad] != job.generation)
        return;

    try
    {
        notifyLoadStage (PadLoadStage::committing, job);

        if (result.ok)
            applyLoaded (job.pad, std::move (result.source), result.status);
        else
            applyFailed (job.pad, result.status);
    }
    catch (const std::bad_alloc&)
    {
        // Building the playable sample is the commit's big allocation; without it the load has
        // failed, and the pad must not go on saying it is loading.
        applyFailed (job.pad, PadStatus::outOfMemory);
    }
}

void PadBank::applyLoaded (int pad, std::unique_ptr<PadSource> source, const juce::String& status)
{
    const auto rate = sampleRate.load();

    // Before the first prepare there is no engine rate to build for; prepare builds it then.
    if (rate > 0.0)
        slots[(size_t) pad].publish (makePadSample (*source, rate));

    auto& info = infos[(size_t) pad];
    info.loading = false;
    info.status = status;
    info.hasSample = true;
    info.lengthSeconds = (double) source->audio.getNumSamples() / source->sampleRate;
    sources[(size_t) pad] = std::move (source);
}

void PadBank::applyFailed (int pad, const juce::String& status)
{
    auto& info = infos[(size_t) pad];
    info.loading = false;
    info.status = status;
    info.hasSample = false;
    info.lengthSeconds = 0.0;
    sources[(size_t) pad].reset();

    try
    {
        slots[(size_t) pad].publish (nullptr);
    }
    catch (const std::bad_alloc&)
    {
        // The slot could not even grow its retired list: it keeps playing what it had, and the
        // pad still reports the failure.
    }
}

//==============================================================================
void PadBank::prepare (double newSampleRate, int blockSize)
{
    levelGains.resize ((size_t) juce::jmax (1, blockSize), 1.0f);

    const double rate = newSampleRate > 0.0 ? newSampleRate : LooperLimits::fallbackSampleRate;
    levelRamp.reset (rate, levelRampSeconds);
    levelRamp.setCurrentAndTargetValue (padsLevel.load());
    retriggerFade = juce::jmax (minRetriggerFade, juce::roundToInt (rate * 2.0 / 1000.0));

    for (auto& voice : voices)
        voice = {};

    for (auto& sounding : padSounding)
        sounding.store (false);

    hitCount = 0;
    rebuildSamples (newSampleRate);
}

void PadBank::rebuildSamples (double newSampleRate)
{
    const juce::ScopedLock sl (lock);
    const bool changed = std::abs (sampleRate.load() - newSampleRate) > LooperLimits::sampleRateTolerance;
    sampleRate.store (newSampleRate);

    for (int pad = 0; pad < numPads; ++pad)
    {
        auto& slot = slots[(size_t) pad];

        if (sources[(size_t) pad] == nullptr || ! (changed || ! slot.hasCurrent()))
            continue;

        try
        {
            slot.publish (makePadSample (*sources[(size_t) pad], newSampleRate));
        }
        catch (const std::bad_alloc&)
        {
            applyFailed (pad, PadStatus::outOfMemory);
        }
    }

    for (int pad = 0; pad < numPads; ++pad)
    {
        slots[(size_t) pad].resync();
        audioCurrent[(size_t) pad] = slots[(size_t) pad].getPublished();
    }
}

void PadBank::releaseRetired()
{
    for (auto& slot : slots)
        slot.releaseRetired();
}
