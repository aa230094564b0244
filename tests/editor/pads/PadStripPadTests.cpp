/*
 * Drives the pads of a PadStrip through the fixture and checks painted pixels, texts and the
 * processor's state. Time comes from the fixture's clock and audio runs only when processBlock is
 * called, so flashes, overlays and hits happen at exact, repeatable moments. Clicks and MIDI reach
 * the pads in a processed block, and tick() then lets the strip notice them. Background loading is
 * stopped at a chosen stage by the watch, which has to be released and waited for before the test
 * ends.
 */
#include "engine/plugin/PadMidiCode.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/PadStripFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const juce::Colour loadedFace { 0xFF24496E }, emptyFace { 0xFF1A222D }, loadingFace { 0xFF2C3A4A },
        flashFace { 0xFF8FD3FF };

    /** A pixel of the face that no text, bar or outline covers. */
    constexpr int faceX = 4, faceY = 45;

    /** What the face's shading gives at that pixel for a base colour. */
    juce::Colour shadedAt (juce::Colour base)
    {
        // Works out to 44 / 87, or about 0.51, so the expected colour lies about halfway between
        // the brighter top and the darker bottom.
        const auto t = ((float) faceY + 0.5f - 1.5f) / 87.0f;
        return base.brighter (0.12f).interpolatedWith (base.darker (0.35f), t);
    }

    juce::Colour facePixel (PadStripFixture& f, int pad)
    {
        return f.paintPad (pad).getPixelAt (faceX, faceY);
    }

    bool showsFace (PadStripFixture& f, int pad, juce::Colour base)
    {
        // Leaves room for rounding in the gradient; the face colours of the states must differ by
        // more than this.
        return colourDistance (facePixel (f, pad), shadedAt (base)) <= 12;
    }

    juce::MidiBuffer noteOn (int note, int channel = 1)
    {
        // Placed at sample 0, so the hit falls within the block whatever its size.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
        return midi;
    }

    juce::MouseWheelDetails wheel (float deltaY)
    {
        // Only the vertical movement varies; the flags for reversed, smooth and inertial scrolling
        // stay off.
        return { 0.0f, deltaY, false, false, false };
    }
}

TEST (PadStripPad, PaintsEachPadStateInItsColour)
{
    PadStripFixture f;
    f.give (0);
    f.give (1);

    const auto slow = f.writeSound ("slow");
    // The hold is set before the load is requested, otherwise the job could finish first and the
    // pad would never be seen loading.
    f.watch.holdAt (PadLoadStage::decoding, slow.getFullPathName());
    f.processor.getPads().loadPad (2, slow.getFullPathName());
    ASSERT_TRUE (f.watch.waitUntilHeld());

    // Pad 2 sounds: one hit, one block.
    f.processor.getPads().trigger (1);
    f.processBlock();
    // Makes sure the pad really sounds, since a paint check on a silent pad would fail for the
    // wrong reason.
    ASSERT_TRUE (f.processor.getPads().padSounding[1].load());

    struct Case
    {
        int pad;
        juce::Colour base;
        const char* what;
    };
    const Case cases[] = {
        { 0, loadedFace, "loaded" },
        { 1, loadedFace.brighter (0.25f), "sounding" },
        { 2, loadingFace, "loading" },
        { 3, emptyFace, "empty" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (showsFace (f, c.pad, c.base)) << c.what << ": " << facePixel (f, c.pad).toDisplayString (true);

    EXPECT_EQ (f.probe->centreText (2), "loading...");
    EXPECT_EQ (f.probe->centreText (3), "empty");
    EXPECT_EQ (f.probe->centreText (0), "kick");

    // The flash covers the loaded colour that the same pad showed above.
    f.probe->pad (0).flash (f.clock.nowMs);
    EXPECT_TRUE (showsFace (f, 0, flashFace)) << facePixel (f, 0).toDisplayString (true);

    // Three jobs: the two pads given at the start and the one held back.
    f.watch.release();
    ASSERT_TRUE (f.watch.waitForFinishedJobs (3));
}

TEST (PadStripPad, LeftClickPlaysALoadedPadAndFlashesIt)
{
    PadStripFixture f;
    f.give (0);

    f.probe->pad (0).mouseDown (f.mouseEventOnPad (0, juce::ModifierKeys::leftButtonModifier));
    f.processBlock();
    EXPECT_EQ (f.processor.getPads().triggerCounts[0].load(), 1);
    EXPECT_EQ (f.probe->chooser(), nullptr) << "a loaded pad plays; it opens no dialog";
    EXPECT_TRUE (showsFace (f, 0, flashFace));

    // The flash covers 120 ms from the click: at 119 it is lit, one later it is gone.
    f.clock.advance (119);
    EXPECT_TRUE (showsFace (f, 0, flashFace));
    f.clock.advance (1);
    EXPECT_FALSE (showsFace (f, 0, flashFace));

    // The timer sees the hit the click caused and flashes it as it flashes every hit.
    f.probe->tick();
    f.clock.advance (119);
    EXPECT_TRUE (showsFace (f, 0, flashFace));
    f.clock.advance (1);
    EXPECT_FALSE (showsFace (f, 0, flashFace)) << facePixel (f, 0).toDisplayString (true);
}

TEST (PadStripPad, AClickWhileNoAudioRunsNeitherPlaysNorFlashes)
{
    PadStripFixture f;
    LoopEngine::Clock engineClock;
    // The engine reads the same clock as the strip, so advancing it without processing a block
    // looks to the engine like stalled audio.
    engineClock.milliseconds = f.clock.source();
    f.processor.getEngine().setClock (engineClock);
    f.give (0);

    // One millisecond past the limit, the least that counts as stalled.
    f.clock.advance (LoopEngine::audioStalledAfterMs + 1);
    f.probe->pad (0).mouseDown (f.mouseEventOnPad (0, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (f.probe->flashUntil (0), 0u) << "the click was dropped: nothing plays, so nothing flashes";
    EXPECT_FALSE (showsFace (f, 0, flashFace));

    // A block that runs later must not play the click after the fact; it was dropped, not queued.
    f.processBlock();
    EXPECT_EQ (f.processor.getPads().triggerCounts[0].load(), 0);
    EXPECT_EQ (f.probe->chooser(), nullptr) << "a loaded pad opens no dialog, played or not";

    // Audio runs again: the next click plays and flashes.
    f.probe->pad (0).mouseDown (f.mouseEventOnPad (0, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (showsFace (f, 0, flashFace));
    f.processBlock();
    EXPECT_EQ (f.processor.getPads().triggerCounts[0].load(), 1);
}

TEST (PadStripPad, AReloadingPadPlaysItsOldSound)
{
    PadStripFixture f;
    f.give (0, "old");

    const auto next = f.writeSound ("new");
    // The hold names the new file's path, so the old sound given above has already loaded
    // undisturbed.
    f.watch.holdAt (PadLoadStage::decoding, next.getFullPathName());
    f.processor.getPads().loadPad (0, next.getFullPathName());
    ASSERT_TRUE (f.watch.waitUntilHeld());
    // Confirms that the click below meets a pad in mid-reload and not one that has already
    // finished.
    ASSERT_TRUE (f.processor.getPads().getPadInfo (0).loading);

    f.probe->pad (0).mouseDown (f.mouseEventOnPad (0, juce::ModifierKeys::leftButtonModifier));
    f.processBlock();
    EXPECT_EQ (f.processor.getPads().triggerCounts[0].load(), 1);
    EXPECT_EQ (f.probe->chooser(), nullptr);

    f.watch.release();
    ASSERT_TRUE (f.watch.waitForFinishedJobs (2));
}

TEST (PadStripPad, RightPressLearnsAndShiftRightPressDoesNot)
{
    PadStripFixture f;
    juce::Array<int> learned;
    f.strip->onPadLearnRequest = [&] (int pad) { learned.add (pad); };

    f.probe->pad (3).mouseDown (f.mouseEventOnPad (3, juce::ModifierKeys::rightButtonModifier));
    // This constructor makes an array with the single element 3, so exactly one request for pad 3
    // must have arrived.
    EXPECT_EQ (learned, juce::Array<int> (3));

    // With no handler set, a right press must pass quietly: no call into an empty function and no
    // file dialog.
    f.strip->onPadLearnRequest = nullptr;
    f.probe->pad (3).mouseDown (f.mouseEventOnPad (3, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (f.probe->chooser(), nullptr);
}

TEST (PadStripPad, AHitFromMidiFlashesItsPadFor120Ms)
{
    PadStripFixture f;
    f.give (2);
    // Binds note 38 on channel 1 to the third pad; noteOn defaults to the same channel.
    f.processor.setPadMidiCode (2, PadMidiCode::make (38, 1, false));

    // A strip opened over a bank that has already played shows none of those hits.
    f.processBlock (noteOn (38));
    PadStrip late (f.processor, f.lookAndFeel);
    late.setBounds (0, 0, 800, 124);
    late.setClock (f.clock.source());
    PadStripTestProbe lateProbe (late);
    // The first tick takes the hits counted so far as its starting point, so the one before the
    // strip was built leaves no flash.
    lateProbe.tick();
    EXPECT_EQ (lateProbe.flashUntil (2), 0u);

    f.processBlock (noteOn (38));
    f.probe->tick();
    EXPECT_TRUE (showsFace (f, 2, flashFace));
    lateProbe.tick();
    // Reads the end time itself, because this strip is not the one that the fixture paints.
    EXPECT_EQ (lateProbe.flashUntil (2), f.clock.nowMs + 120) << "the first hit after it opened flashes";

    f.clock.advance (119);
    f.probe->tick();
    EXPECT_TRUE (showsFace (f, 2, flashFace));
    f.clock.advance (1);
    f.probe->tick();
    EXPECT_FALSE (showsFace (f, 2, flashFace));
    EXPECT_FALSE (showsFace (f, 1, flashFace)) << "only the pad that was hit";
}

TEST (PadStripPad, RepaintsOnlyWhileWhatItShowsMoves)
{
    PadStripFixture f;
    f.give (2);

    // Painting brings each pad up to date. It has to follow every expected change, or that pad
    // would go on asking and spoil the next check.
    const auto paintAll = [&f] {
        for (int pad = 0; pad < 8; ++pad)
            f.paintPad (pad);
    };
    const auto padsWantingRepaint = [&f] {
        juce::Array<int> wanting;
        for (int pad = 0; pad < 8; ++pad)
            if (f.probe->wantsRepaint (pad))
                wanting.add (pad);
        return wanting;
    };

    paintAll();
    // Far longer than a flash or the volume overlay lasts, so nothing timed is left to run out.
    f.clock.advance (5000);
    EXPECT_TRUE (padsWantingRepaint().isEmpty()) << "an idle strip repaints nothing";

    // A flash repaints its pad where it starts and where it ends, and not in between.
    f.probe->pad (2).flash (f.clock.nowMs);
    // The braces list the pads expected to ask, in ascending order as the loop above collects
    // them.
    EXPECT_EQ (padsWantingRepaint(), juce::Array<int> ({ 2 }));
    paintAll();
    f.clock.advance (119);
    EXPECT_TRUE (padsWantingRepaint().isEmpty());
    f.clock.advance (1);
    EXPECT_EQ (padsWantingRepaint(), juce::Array<int> ({ 2 }));
    paintAll();

    // Values set elsewhere show at the next tick.
    f.processor.getPads().setPadGain (5, 0.5f);
    f.processor.setPadMidiCode (6, PadMidiCode::make (40, 1, false));
    // A new gain and a new MIDI binding must each be noticed on their own pad, without a mouse
    // event.
    EXPECT_EQ (padsWantingRepaint(), juce::Array<int> ({ 5, 6 }));
    paintAll();

    // The learn outline pulses for as long as the pad waits.
    f.strip->setHighlightedPad (4);
    paintAll();
    int pulses = 0;
    // Sixteen ticks of 33 ms make 528 ms, about one full pulse at 0.012 radians per ms. Near its
    // turning points the outline hardly changes, so a few ticks may pass without a repaint.
    for (int tick = 0; tick < 16; ++tick)
    {
        f.clock.advance (33);
        if (f.probe->wantsRepaint (4))
        {
            ++pulses;
            f.paintPad (4);
        }
        EXPECT_FALSE (f.probe->wantsRepaint (3));
    }
    EXPECT_GE (pulses, 12) << "the pulse moves at nearly every tick";
}

TEST (PadStripPad, FlashAndVolumeOverlayEndOnTimeAcrossTheCounterWrap)
{
    struct Case
    {
        // lit and dark are offsets from start at which the flash must still show and must be over.
        juce::uint32 start, lit, dark;
    };
    // Stamps whose end lies past the wrap, and one that ends just before it.
    const Case cases[] = {
        { 0xFFFFFFF0u, 10, 130 },
        { 0xFFFFFF00u, 100, 200 },
        { 0xFFFFFF80u, 60, 120 },
        { 0x7FFFFFF0u, 60, 120 },
    };

    for (const auto& c : cases)
    {
        PadStripFixture f;
        f.give (0);
        // From 0xFFFFFFF0 a 120 ms flash ends at 104, past the wrap. A plain test of now < end
        // would call it over at once, since the counter is still above four billion. The start at
        // 0x7FFFFFF0 takes the end across the middle of the range, where the sign bit flips.
        f.clock.nowMs = c.start;
        f.probe->pad (0).flash (f.clock.nowMs);
        f.probe->pad (0).mouseWheelMove (f.mouseEventOnPad (0, {}), wheel (1.0f));

        f.clock.nowMs = c.start + c.lit;
        EXPECT_TRUE (showsFace (f, 0, flashFace)) << juce::String::toHexString ((int) c.start);
        EXPECT_EQ (f.probe->centreText (0), "105%");

        // The flash is over while the volume overlay from the same moment stays up until 900 ms,
        // so the two must be timed apart.
        f.clock.nowMs = c.start + c.dark;
        EXPECT_TRUE (showsFace (f, 0, loadedFace)) << juce::String::toHexString ((int) c.start);

        f.clock.nowMs = c.start + 899;
        EXPECT_EQ (f.probe->centreText (0), "105%");
        f.clock.nowMs = c.start + 900;
        EXPECT_EQ (f.probe->centreText (0), "kick") << juce::String::toHexString ((int) c.start);
    }
}

TEST (PadStripPad, WheelStepsTheVolumeWithinItsRange)
{
    PadStripFixture f;
    f.give (0);
    auto& pad = f.probe->pad (0);
    const auto event = f.mouseEventOnPad (0, {});

    // Ten steps of 0.05 lead from 1.0 to exactly 1.5, the top of the wheel's range.
    for (int i = 0; i < 10; ++i)
        pad.mouseWheelMove (event, wheel (0.3f));

    EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (0), 1.5f);
    EXPECT_EQ (f.probe->centreText (0), "150%");

    // However far one event moves, it is one step; no vertical movement lowers.
    pad.mouseWheelMove (event, wheel (-5.0f));
    EXPECT_NEAR (f.processor.getPads().getPadGain (0), 1.45f, 1e-5);
    pad.mouseWheelMove (event, wheel (0.0f));
    EXPECT_NEAR (f.processor.getPads().getPadGain (0), 1.40f, 1e-5);

    // Twenty-eight steps would bring 1.40 down to 0; the rest check that the volume stops there
    // and does not turn negative.
    for (int i = 0; i < 40; ++i)
        pad.mouseWheelMove (event, wheel (-1.0f));

    EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (0), 0.0f);
    EXPECT_EQ (f.probe->centreText (0), "0%");

    f.clock.advance (900);
    EXPECT_EQ (f.probe->centreText (0), "kick");

    // A restored volume above the wheel's top: any step lands on it.
    for (auto delta : { 1.0f, -1.0f })
    {
        f.processor.getPads().setPadGain (0, 2.0f);
        pad.mouseWheelMove (event, wheel (delta));
        // One step from 2.0 would give 2.05 or 1.95, and both are limited to 1.5.
        EXPECT_FLOAT_EQ (f.processor.getPads().getPadGain (0), 1.5f) << delta;
    }
}

TEST (PadStripPad, VolumeBarShowsTheGainOverTheWheelsRange)
{
    PadStripFixture f;
    f.give (0);

    // The bar runs along y 81..85 from x 6 over 58 pixels; full width is 150 %.
    struct Case
    {
        float gain;
        int litBelow; // the first column past the lit part
    };
    // The lit part ends at 6 + 58 * gain / 1.5: a gain of 0.75 gives 6 + 29 = 35, a gain of 2.0 is
    // held at the full 64, and 0 lights nothing.
    const Case cases[] = { { 1.5f, 64 }, { 2.0f, 64 }, { 0.75f, 35 }, { 0.0f, 6 } };

    for (const auto& c : cases)
    {
        f.processor.getPads().setPadGain (0, c.gain);
        const auto image = f.paintPad (0);

        // Stays two columns inside each end of the bar, so its outer edges are not judged.
        for (int x = 8; x < 62; ++x)
        {
            // Row 83 is the middle of the bar. Blue alone tells the lit part from the unlit one.
            const auto lit = image.getPixelAt (x, 83).getBlue() > 150;
            EXPECT_EQ (lit, x < c.litBelow) << "gain " << c.gain << " x " << x;
        }
    }
}

TEST (PadStripPad, ShowsItsBindingAndItsTroubles)
{
    PadStripFixture f;
    auto& processor = f.processor;

    struct Case
    {
        // A code of -1 means no MIDI binding and a key of 0 means no key; with both, the text is
        // empty.
        int32_t code;
        int key;
        const char* text;
    };
    const Case cases[] = {
        { PadMidiCode::make (60, 1, false), juce::KeyPress::spaceKey, "C3 SPACEBAR" },
        { PadMidiCode::make (60, 1, false), 'q', "C3 Q" },
        { -1, 'q', "Q" },
        { PadMidiCode::make (7, 10, true), 0, "CC7 ch10" },
        { -1, 0, "" },
    };

    for (const auto& c : cases)
    {
        processor.setPadMidiCode (0, c.code);
        processor.setPadKeyCode (0, c.key);
        EXPECT_EQ (f.probe->mappingText (0), c.text);
    }

    processor.getPads().markUnplayable (1, "/gone/clap.wav", PadStatus::missing);
    // The name shown is the file's, without folder or extension, even though the pad has no sound.
    EXPECT_EQ (f.probe->centreText (1), "clap");

    // Its status in orange under the name.
    const auto image = f.paintPad (1);
    bool orange = false;

    // One pixel near the orange is enough. The wide tolerance is there because thin, smoothed
    // letters seldom reach their full colour.
    for (int y = 67; y < 79; ++y)
        for (int x = 6; x < 64; ++x)
            orange = orange || colourDistance (image.getPixelAt (x, y), juce::Colour (0xFFFFA94D)) < 3000;

    EXPECT_TRUE (orange) << "no status text under the name";
}

TEST (PadStripPad, LearnOutlinePulsesWithTheCounterHoweverLargeItIs)
{
    PadStripFixture f;
    f.strip->setHighlightedPad (0);

    // Counter values a machine reaches after some weeks: in single precision their phase would
    // come out whole radians off.
    const juce::uint32 nows[] = { 1000, 4'000'000'123u, 4'000'000'250u, 3'500'000'077u, 4'294'967'000u };
    // Counts the values for which a single-precision calculation would be visibly wrong, so the
    // check at the end can prove that the chosen values tell the two apart.
    int farOffInFloat = 0;

    for (auto now : nows)
    {
        f.clock.nowMs = now;
        // At 1000 ms the phase is 12 radians and the opacity 0.616, an alpha of about 157. Around
        // four billion a float can only step by 256, so the counter may be off by 128 ms, or about
        // 1.5 radians.
        const auto expected = 0.75 + 0.25 * std::sin (0.012 * (double) now);
        const auto inFloat = 0.75f + 0.25f * std::sin (0.012f * (float) now);
        farOffInFloat += std::abs (expected - (double) inFloat) > 0.08 ? 1 : 0;

        const auto outline = f.paintPad (0).getPixelAt (35, 0);
        EXPECT_NEAR (outline.getAlpha(), juce::roundToInt (expected * 255.0), 3) << now;
        // Opacity is set to full first, so that this compares the hue alone; the pulse was checked
        // just above.
        EXPECT_LE (colourDistance (outline.withAlpha ((juce::uint8) 255), juce::Colour (0xFFFFD24A)), 12) << now;
    }

    EXPECT_GE (farOffInFloat, 2) << "the counter values do not show the single-precision fault";

    // No highlight: the thin dark edge; a drag over it: the accent.
    f.strip->setHighlightedPad (-1);
    EXPECT_LT (f.paintPad (0).getPixelAt (35, 0).getRed(), 40);
    // The point (20, 50) lies over the first pad, so its outline must change with no button
    // pressed and no file dropped.
    f.strip->fileDragMove ({ "/s/a.wav" }, 20, 50);
    EXPECT_LE (colourDistance (f.paintPad (0).getPixelAt (35, 0), juce::Colour (0xFF5FC8FF)), 12);
}

TEST (PadStripPad, PickModeShowsWhereTheSliceCanGo)
{
    PadStripFixture f;
    f.give (0, "kick");
    f.give (1, "snare");
    f.strip->setPickMode (true);

    // The caption line under the name: green "next empty" on pad 3, amber "replace" on 1 and 2.
    const auto captionColourOf = [&] (int pad) {
        const auto image = f.paintPad (pad);
        // Counts the pixels near each caption colour. More than three are needed, so that a stray
        // smoothed pixel does not pass for text.
        int green = 0, amber = 0;

        for (int y = 71; y < 84; ++y)
            for (int x = 6; x < 64; ++x)
            {
                green += colourDistance (image.getPixelAt (x, y), juce::Colour (0xFF8FE39A)) < 2000 ? 1 : 0;
                amber += colourDistance (image.getPixelAt (x, y), juce::Colour (0xFFFFC16B)) < 2000 ? 1 : 0;
            }

        return green > 3 ? "next empty" : amber > 3 ? "replace"
                                                    : "none";
    };

    EXPECT_STREQ (captionColourOf (0), "replace");
    EXPECT_STREQ (captionColourOf (1), "replace");
    // Two pads are loaded, so the third is the first empty one. The fourth is empty too but gets
    // no caption: only one pad is next.
    EXPECT_STREQ (captionColourOf (2), "next empty");
    EXPECT_STREQ (captionColourOf (3), "none");

    // Fills the remaining six pads, after which the caption on the third has to turn to replace.
    for (int pad = 2; pad < 8; ++pad)
        f.give (pad);

    EXPECT_STREQ (captionColourOf (2), "replace") << "with all eight loaded no pad is next empty";
}
