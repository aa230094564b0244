/*
 * Runs the slice preview block by block on the test's own thread and compares what it adds to a
 * buffer with a loop rendered offline or with the bare gain ramp. A test usually prepares a
 * player, lets some hundred samples pass, changes a flag, the region or the source between two
 * blocks, then reads the output and the player's state. The audio side and the window side are
 * plain calls made in turn, so the tests of closing and replacing a source depend on the exact
 * order of render and releaseRetired. The last test goes through the whole processor.
 */
#include "engine/plugin/KestovanAudioProcessor.h"
#include "engine/slicer/SlicePreviewPlayer.h"
#include "fixtures/AudioBuffers.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // At this rate the 5 ms ramp is exactly 256 steps of 1/256, so every gain is exact.
    constexpr double exactRate = 51200.0;
    constexpr int rampSteps = 256;

    /** Distinct, smooth values on both channels, so that a wrong index or channel shows. */
    juce::AudioBuffer<float> music (int length)
    {
        return makeAudio (2, length, [] (int i, int c) {
            return c == 0 ? std::sin ((float) i * 0.013f) + 0.001f * (float) (i % 7)
                          : 0.5f * std::cos ((float) i * 0.021f) - 0.002f * (float) (i % 5);
        });
    }

    std::shared_ptr<SliceSource> sourceFrom (const juce::AudioBuffer<float>& audio, bool wraps)
    {
        return sliceSourceOf (audio, exactRate, wraps);
    }

    // Does not wrap, so a region on it has to end within `length`; beyond that the preview would
    // read silence instead of `value`.
    std::shared_ptr<SliceSource> constantSource (int length, float value)
    {
        return sourceFrom (constantAudio (2, length, value), false);
    }

    /** Renders `total` samples in blocks of `blockSize` into buffers prefilled with `bed`, and
        returns them joined. */
    juce::AudioBuffer<float> renderStream (SlicePreviewPlayer& player, int total, int blockSize, float bed = 0.0f)
    {
        juce::AudioBuffer<float> stream (2, total);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int done = 0; done < total; done += blockSize)
        {
            // The last block may be shorter: 3677 samples in blocks of 333 make eleven full blocks
            // and one of 14.
            const int count = juce::jmin (blockSize, total - done);
            // The player adds to the buffer, so the bed is laid anew for each block; otherwise the
            // previous block's output would be counted twice.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), bed, blockSize);

            // The buffer keeps its full size even for a short last block, so the player has to go
            // by `count`, not by the buffer's length.
            player.render (block, count);

            for (int c = 0; c < 2; ++c)
                stream.copyFrom (c, done, block, c, 0, count);
        }

        return stream;
    }

    struct Region
    {
        int start, length, seamMode;
    };

    /** A player on `source` at the exact rate, asked to play `region`. */
    struct PreparedPlayer
    {
        PreparedPlayer (std::shared_ptr<SliceSource> source, Region region, int seamLength = 480)
        {
            // The flag has to come last: setSource stops a running preview, so setting
            // previewPlaying before it would leave the player silent.
            player.prepare (exactRate, seamLength);
            player.setSource (std::move (source));
            player.setRegion (region.start, region.length, region.seamMode);
            player.previewPlaying = true;
        }

        SlicePreviewPlayer player;
    };

    /** Counts how often the sources it makes are freed, and where. */
    struct FreeCounter
    {
        // The deleter keeps a pointer to this counter, so the counter must outlive each holder of
        // the source. That is why the tests declare it before the player.
        std::shared_ptr<SliceSource> make (float value = 1.0f)
        {
            auto copy = *constantSource (600, value);
            return std::shared_ptr<SliceSource> (new SliceSource (std::move (copy)),
                                                 [this] (SliceSource* s) { ++freed; delete s; });
        }

        int freed = 0;
    };
}

//==============================================================================
TEST (SlicePreviewPlayer, PacksTheRegionIntoOneWord)
{
    struct Case
    {
        int start, length, mode;
        int expectedStart, expectedLength, expectedMode;
    };
    // A negative start or length becomes 0, while too large a length or mode loses its high bits:
    // mode 6 is binary 110 and leaves 10, which is 2, and -1 leaves 11, which is 3. The largest
    // start takes 31 bits, so with 30 for the length and 2 for the mode all three fit into 64.
    const Case cases[] = {
        { -5, 1000, 1, 0, 1000, 1 },
        { 10, 0, 0, 10, 0, 0 },
        { 7, -3, 2, 7, 0, 2 },
        { 3, (1 << 30) + 5, 0, 3, 5, 0 }, // length keeps 30 bits
        { std::numeric_limits<int>::max(), (1 << 30) - 1, 1,
          std::numeric_limits<int>::max(), (1 << 30) - 1, 1 },
        { 1, 2, 6, 1, 2, 2 }, // mode keeps 2 bits
        { 1, 2, -1, 1, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + ", " + juce::String (c.length) + ", " + juce::String (c.mode));
        SlicePreviewPlayer player;
        player.setRegion (c.start, c.length, c.mode);
        const auto region = SlicePreviewPlayer::unpackRegion (player.previewRegion.load());

        EXPECT_EQ (region.start, c.expectedStart);
        EXPECT_EQ (region.length, c.expectedLength);
        EXPECT_EQ (region.seamMode, c.expectedMode);
    }
}

TEST (SlicePreviewPlayer, PlaysExactlyWhatRenderLoopCutsAcrossTheRegionsWrap)
{
    // The offline loop is the reference: the preview has to repeat it sample for sample, seam
    // included, with nothing but the fade-in on top.
    const auto audio = music (3000);

    struct Case
    {
        bool wraps;
        int start, length, mode;
    };
    const Case cases[] = {
        // Regions that run past the source's end: the current loop wraps, a file reads silence.
        { true, 2500, 1200, 0 },
        { true, 2500, 1200, 1 },
        { true, 2500, 1200, 2 },
        { false, 2500, 1200, 0 },
        { false, 2500, 1200, 1 },
        { false, 2500, 1200, 2 },
        { true, 100, 1200, 1 }, // the audio before START wraps to the loop's end
        { true, 2600, 960, 0 }, // 2 x 480 >= 960: no seam at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wraps ? "loop " : "file ") + juce::String (c.start) + " "
                      + juce::String (c.length) + " mode " + juce::String (c.mode));
        const auto source = sourceFrom (audio, c.wraps);
        PreparedPlayer prepared (source, { c.start, c.length, c.mode }, 480);
        auto& player = prepared.player;

        juce::AudioBuffer<float> loop;
        source->renderLoop (c.start, c.length, c.mode, 480, loop);

        // Three full passes and 77 samples of a fourth. Blocks of 333 divide neither 1200 nor 960,
        // so the region's wrap falls inside a block: with 1200 it comes after 201 samples of the
        // fourth block.
        const int total = 3 * c.length + 77;
        const auto stream = renderStream (player, total, 333);

        for (int k = 0; k < total; ++k)
        {
            // The gain steps before it is applied, so the first sample already has 1/256 and
            // sample 255 reaches 1. It depends on k and not on k % length, as the fade happens
            // once and not on each pass.
            const float gain = k < rampSteps ? (float) (k + 1) / (float) rampSteps : 1.0f;

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (stream.getSample (ch, k), loop.getSample (ch, k % c.length) * gain) << k;
        }

        // The play head counts in source samples from the region's start: 3677 % 1200 is 77, so a
        // region at 2500 ends up at 2577.
        EXPECT_EQ (player.playheadPosition.load(), c.start + total % c.length);
    }

    // The no-seam row really plays the plain source.
    const auto source = sourceFrom (audio, true);
    // Without this check the comparison above would also pass if the preview and renderLoop both
    // applied a seam where none fits.
    juce::AudioBuffer<float> plain;
    source->renderLoop (2600, 960, 0, 480, plain);
    for (int k = 0; k < 960; ++k)
        ASSERT_EQ (plain.getSample (0, k), source->getSample (0, 2600 + k));
}

TEST (SlicePreviewPlayer, FadesInAndOutOverFiveMillisecondsAndAddsToWhatIsThere)
{
    // Mode 2 on a constant signal bends nothing, so every output is the gain itself.
    PreparedPlayer prepared (constantSource (1000, 1.0f), { 0, 100, 2 });
    auto& player = prepared.player;
    auto in = renderStream (player, 300, 300, 0.5f);

    for (int k = 0; k < 300; ++k)
    {
        const float gain = k < rampSteps ? (float) (k + 1) / (float) rampSteps : 1.0f;
        // The bed of 0.5 must survive underneath, which shows that the player adds and does not
        // overwrite.
        ASSERT_EQ (in.getSample (0, k), 0.5f + gain) << k;
        ASSERT_EQ (in.getSample (1, k), 0.5f + gain) << k;
    }

    EXPECT_FALSE (player.previewSilent.load());

    // The stop keeps the region looping under the falling gain, then parks the play head.
    player.previewPlaying = false;
    auto out = renderStream (player, 300, 300);

    for (int k = 0; k < 300; ++k)
    {
        // The fall mirrors the rise: the first sample after the stop has 255/256 and sample 255 is
        // the first at exact zero. The fade outlasts two passes of the 100-sample region.
        const float gain = k < rampSteps ? (float) (rampSteps - 1 - k) / (float) rampSteps : 0.0f;
        ASSERT_EQ (out.getSample (0, k), gain) << k;
    }

    // Silence is reported only once the gain has reached zero, and closing waits for just that.
    EXPECT_TRUE (player.previewSilent.load());
    EXPECT_EQ (player.position, 0);
    EXPECT_EQ (player.gain, 0.0f);

    // From idle, a start begins at the region's first sample.
    player.previewPlaying = true;
    renderStream (player, 40, 40);
    EXPECT_EQ (player.playheadPosition.load(), 40);
}

TEST (SlicePreviewPlayer, StartingDuringAFadeOutContinuesWhereItWas)
{
    PreparedPlayer prepared (constantSource (5000, 1.0f), { 1000, 4000, 2 });
    auto& player = prepared.player;
    // The ramp is complete after 256 of these 300 samples; the next 100 then take 100 steps off
    // it, leaving 156/256.
    renderStream (player, 300, 300);
    player.previewPlaying = false;
    renderStream (player, 100, 100);
    EXPECT_EQ (player.gain, 156.0f / 256.0f);

    player.previewPlaying = true;
    const auto again = renderStream (player, 100, 100);

    // The ramp turns round from 156 to 157 instead of jumping to 0 or 1, which would click. The
    // position ran on through the fade as well: 300 + 100 + 100 samples make 500.
    EXPECT_EQ (again.getSample (0, 0), 157.0f / 256.0f);
    EXPECT_EQ (player.playheadPosition.load(), 1000 + 500);
}

TEST (SlicePreviewPlayer, AnEmptyRegionOrAVanishedSourceSilencesAtOnce)
{
    PreparedPlayer prepared (constantSource (1000, 1.0f), { 0, 500, 2 });
    auto& player = prepared.player;
    renderStream (player, 400, 400);

    player.setRegion (10, 0, 0);
    // Unlike a stop, this has no fade: with no samples left to read, the bed comes through
    // untouched from the first sample on.
    const auto empty = renderStream (player, 64, 64, 0.25f);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (empty.getSample (0, k), 0.25f);
    EXPECT_TRUE (player.previewSilent.load());
    EXPECT_EQ (player.gain, 0.0f);

    // previewPlaying was never cleared, so a usable region is enough to start the preview again,
    // with a new fade-in that 400 samples complete.
    player.setRegion (0, 500, 2);
    renderStream (player, 400, 400);
    EXPECT_EQ (player.gain, 1.0f);

    // A null source leaves nothing to fade out, so the output stops within the same block and the
    // position returns to 0.
    player.setSource (nullptr);
    const auto gone = renderStream (player, 64, 64, 0.25f);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (gone.getSample (1, k), 0.25f);
    EXPECT_TRUE (player.previewSilent.load());
    EXPECT_EQ (player.position, 0);
}

TEST (SlicePreviewPlayer, ShrinkingTheRegionUnderThePlayHeadRestartsAtItsStart)
{
    const auto audio = makeAudio (2, 2000, [] (int i, int) { return (float) i; });

    // A seam longer than half of every region here: the preview plays the plain source.
    PreparedPlayer prepared (sourceFrom (audio, true), { 100, 1000, 0 }, 1000);
    auto& player = prepared.player;
    renderStream (player, 700, 350);
    EXPECT_EQ (player.playheadPosition.load(), 800);

    player.setRegion (100, 500, 0);
    // Position 700 no longer fits into 500 samples. The preview goes back to 0 and reads 100;
    // taking 700 % 500 = 200 instead would have read 300.
    const auto after = renderStream (player, 10, 10);

    EXPECT_EQ (after.getSample (0, 0), 100.0f);
    EXPECT_EQ (after.getSample (1, 9), 109.0f);
    EXPECT_EQ (player.playheadPosition.load(), 110);
}

TEST (SlicePreviewPlayer, AddsToAtMostTwoChannels)
{
    PreparedPlayer prepared (constantSource (1000, 1.0f), { 0, 1000, 2 });
    auto& player = prepared.player;

    juce::AudioBuffer<float> three (3, 32);
    three.clear();
    // 32 samples into the fade-in both stereo channels stand at 32/256, while the third must keep
    // its silence.
    player.render (three, 32);
    EXPECT_EQ (three.getSample (1, 31), 32.0f / 256.0f);
    EXPECT_EQ (three.getMagnitude (2, 0, 32), 0.0f);

    // The same player goes on with a single channel: its ramp continues at 33/256, and it must not
    // write to a second channel that is not there.
    juce::AudioBuffer<float> mono (1, 32);
    mono.clear();
    player.render (mono, 32);
    EXPECT_EQ (mono.getSample (0, 0), 33.0f / 256.0f);
}

//==============================================================================
TEST (SlicePreviewPlayer, CloseFreesTheSourceOnlyAfterTheAudioThreadLetGo)
{
    // Declared before the player, whose destruction may still run the counting deleter.
    FreeCounter counter;
    SlicePreviewPlayer player;
    player.prepare (exactRate, 480);
    player.setSource (counter.make());
    player.setRegion (0, 500, 2);
    player.previewPlaying = true;
    renderStream (player, 300, 300);

    // What the slicer's closing does.
    player.previewPlaying = false;
    player.closeRequested = true;

    player.releaseRetired(); // still sounding: nothing happens
    EXPECT_TRUE (player.closeRequested.load());
    EXPECT_TRUE (player.sourceSlot.hasCurrent());

    // Only 100 of the 256 steps down are done, so the close request has to wait although playing
    // has stopped.
    renderStream (player, 100, 100); // fading
    player.releaseRetired();
    EXPECT_TRUE (player.sourceSlot.hasCurrent());

    // With 300 samples since the stop the fade is over, so the next releaseRetired may act on the
    // request.
    renderStream (player, 200, 200); // silent now
    player.releaseRetired();         // publishes nothing in its place
    EXPECT_FALSE (player.closeRequested.load());
    EXPECT_FALSE (player.sourceSlot.hasCurrent());
    player.releaseRetired(); // no block has acknowledged that yet
    EXPECT_EQ (counter.freed, 0);

    // This block sees the empty slot and so acknowledges that the old source is no longer in use;
    // only then may releaseRetired free it.
    renderStream (player, 64, 64);
    EXPECT_EQ (counter.freed, 0); // the audio thread never frees
    player.releaseRetired();
    EXPECT_EQ (counter.freed, 1);
}

TEST (SlicePreviewPlayer, CloseWhileIdleLetsGoOneBlockAndOneTickLater)
{
    FreeCounter counter;
    auto player = std::make_unique<SlicePreviewPlayer>();
    player->prepare (exactRate, 480);
    // A second owner next to the player, so the test can tell the player letting go of its share
    // from the source being freed.
    auto windowsShare = counter.make();
    player->setSource (windowsShare);
    renderStream (*player, 64, 64);

    player->closeRequested = true;
    // Nothing sounds, so the slot is emptied on the first call, without a fade to wait for. The
    // old share still needs the block below before it can go.
    player->releaseRetired();
    EXPECT_FALSE (player->sourceSlot.hasCurrent());
    renderStream (*player, 64, 64);
    player->releaseRetired();
    EXPECT_EQ (windowsShare.use_count(), 1); // the player's share is gone
    EXPECT_EQ (counter.freed, 0);            // the window still holds its own

    windowsShare.reset();
    EXPECT_EQ (counter.freed, 1);
}

TEST (SlicePreviewPlayer, ANewSourceRetiresTheOldAndWithdrawsAPendingClose)
{
    FreeCounter counter;
    auto player = std::make_unique<SlicePreviewPlayer>();
    player->prepare (exactRate, 480);
    player->setSource (counter.make());
    player->previewPlaying = true;
    renderStream (*player, 64, 64);

    player->closeRequested = true;
    // Withdrawing the request matters: if it stayed set, a later releaseRetired would take the new
    // source for the one to close.
    player->setSource (counter.make());
    EXPECT_FALSE (player->closeRequested.load());
    EXPECT_FALSE (player->previewPlaying.load());

    player->releaseRetired(); // before any block saw the new one
    EXPECT_EQ (counter.freed, 0);
    EXPECT_TRUE (player->sourceSlot.hasCurrent());

    // The first block after the change acknowledges the new source, which frees the first one and
    // leaves the second in the slot.
    renderStream (*player, 64, 64);
    player->releaseRetired();
    EXPECT_EQ (counter.freed, 1);

    // Holders that no block acknowledged are still freed by prepare and by destruction.
    player->setSource (counter.make());
    // The third source retired the second, and no block has run since. prepare frees the second
    // without waiting for one.
    player->prepare (exactRate, 480);
    EXPECT_EQ (counter.freed, 2);

    // Destroying the player gives up the third source, still current, so all three that were made
    // are freed exactly once.
    player.reset();
    EXPECT_EQ (counter.freed, 3);
}

//==============================================================================
TEST (SlicePreviewPlayer, TheProcessorAddsThePreviewInEverySubBlock)
{
    KestovanAudioProcessor processor;
    // Prepared for 64 samples but handed 200 below, so the block is longer than announced: three
    // times 64 and a rest of 8.
    processor.prepareToPlay (exactRate, 64);
    processor.getSlicePreview().setSource (constantSource (1000, 1.0f));
    processor.getSlicePreview().setRegion (0, 1000, 2);
    processor.getSlicePreview().previewPlaying = true;

    juce::AudioBuffer<float> block (2, 200);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    // One unbroken ramp over all 200 samples shows that no part was skipped, rendered twice or
    // started again. It also needs the rest of the processor to stay silent here.
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ (block.getSample (0, k), (float) (k + 1) / 256.0f) << k;

    EXPECT_EQ (processor.getSlicePreview().playheadPosition.load(), 200);
}
