#pragma once

#include "engine/realtime/HandoverSlot.h"
#include "engine/slicer/SliceSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The slicer's preview voice: loops the selected region of a SliceSource with the seam that SET
    AS LOOP would give it, fading in and out over 5 ms.

    The source arrives through a hand-over slot that holds a heap-held shared pointer; the audio
    thread reads the source through that holder and never copies or drops the shared pointer, so
    a source is never freed on the audio thread. The slicer and the editor write the flags and the
    region directly; the processor calls prepare, render and releaseRetired. */
class SlicePreviewPlayer
{
public:
    using SourceHolder = std::shared_ptr<SliceSource>;

    SlicePreviewPlayer() = default;

    /** Message thread: one atomic store of the packed region. Negative start or length become 0. */
    void setRegion (int start, int length, int seamMode) noexcept;

    /** Message thread: stops the preview, withdraws a pending close and hands over `source` (null
        for an empty pointer). The replaced holder is freed by a later releaseRetired. */
    void setSource (std::shared_ptr<SliceSource> source);

    /** While the audio thread does not render. */
    void prepare (double sampleRate, int newSeamLength);

    /** Audio thread: adds the preview to the first numSamples samples of at most two channels. */
    void render (juce::AudioBuffer<float>& out, int numSamples) noexcept;

    /** Message thread housekeeping: lets go of the source once a requested close has gone
        silent, and frees holders that the audio thread no longer reads. */
    void releaseRetired();

    struct Region
    {
        int start = 0;
        int length = 0;
        int seamMode = 0;
    };

    static std::uint64_t packRegion (int start, int length, int seamMode) noexcept;
    static Region unpackRegion (std::uint64_t word) noexcept;

    // ---- members, in declaration order ---------------------------------------------------------
    HandoverSlot<SourceHolder> sourceSlot;
    std::atomic<std::uint64_t> previewRegion { 0 };
    std::atomic<bool> previewPlaying { false };
    std::atomic<int> playheadPosition { 0 };
    std::atomic<bool> previewSilent { true };
    std::atomic<bool> closeRequested { false };
    int position = 0;
    float gain = 0.0f;
    float gainStep = 1.0f / 256.0f;
    int seamLength = 480;

private:
    void addLoopedRegion (const SliceSource& source, const Region& region, bool active,
                          juce::AudioBuffer<float>& out, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (SlicePreviewPlayer)
};
