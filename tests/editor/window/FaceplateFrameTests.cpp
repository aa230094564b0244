/*
 * Checks that repainting just the areas a frame reports as changed gives the same pixels as
 * painting everything anew. One test plays a session through a real editor and also limits how
 * much may be repainted; the other steps through hand-made engine states and draws the frames
 * itself. Both keep a picture that lives on from frame to frame, so an area missed once stays
 * wrong in it and shows up in the next comparison.
 */
#include "editor/faceplate/FaceplateLayout.h"
#include "editor/window/FaceplateFrame.h"
#include "fixtures/EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int faceplateSize = FaceplateLayout::faceplateSize;

    /** How many pixels differ between two pictures of the same size, and where the first one is. */
    struct Difference
    {
        int pixels = 0;
        juce::Point<int> first;
    };

    // Both pictures must have the same size: the loops run over the first and read the second at
    // the same places. The count rises at differing pixels alone, and its old value of 0 marks the
    // first one, row by row from the top.
    Difference compare (const juce::Image& a, const juce::Image& b)
    {
        Difference difference;
        const juce::Image::BitmapData left (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData right (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (left.getPixelColour (x, y) != right.getPixelColour (x, y) && difference.pixels++ == 0)
                    difference.first = { x, y };

        return difference;
    }

    // Adds up the rectangles one by one, so an overlap would count twice. The sum can overstate
    // the painted area but not understate it, which keeps an upper limit on it valid.
    int totalArea (const juce::RectangleList<int>& areas)
    {
        int sum = 0;

        for (const auto& area : areas)
            sum += area.getWidth() * area.getHeight();

        return sum;
    }

    /** The window as a screen keeps it: painted whole once, and from then on only where each
        frame says it changed. Every frame it must look exactly like a whole new paint. */
    class PartiallyRepaintedWindow
    {
    public:
        explicit PartiallyRepaintedWindow (EditorHarness& h) : harness (h), screen (h.snapshot()), shownWord (h.status()) {}

        /** Shows the next frame; returns the areas it repainted. */
        juce::RectangleList<int> frame (const juce::String& when)
        {
            auto& editor = harness.editor();
            const auto changed = editor.refreshFaceplate();
            // A copy, because the status display's bounds are added for painting, while the caller
            // gets the faceplate's own areas to measure against its limit.
            auto painted = changed;

            // The status display repaints itself when its word changes, as every label does.
            if (const auto word = harness.status(); word != shownWord)
            {
                painted.add (harness.statusDisplay().getBounds());
                shownWord = word;
            }

            {
                juce::Graphics g (screen);

                // With no areas the clip is empty and nothing is painted; the old picture then has
                // to match as it is.
                if (g.reduceClipRegion (painted))
                    editor.paintEntireComponent (g, true);
            }

            // The reference is painted from nothing at scale 1, so its pixels line up one to one
            // with the kept picture.
            const auto whole = editor.createComponentSnapshot ({ faceplateSize, faceplateSize }, true, 1.0f);
            const auto difference = compare (screen, whole);
            EXPECT_EQ (difference.pixels, 0) << when << ": first at " << difference.first.toString();
            return changed;
        }

    private:
        EditorHarness& harness;
        juce::Image screen;
        juce::String shownWord;
    };

    /** Paints the faceplate picture and a frame over it, within the given areas only. */
    void paintFrame (juce::Image& target, const FaceplateFrame& frame, const juce::Image& backdrop,
                     const juce::RectangleList<int>& areas)
    {
        juce::Graphics g (target);

        if (! g.reduceClipRegion (areas))
            return;

        // The picture goes first: inside the clip it wipes the old lights and dot before the new
        // ones are drawn over it.
        g.drawImageAt (EditorHarness::faceplatePicture(), 0, 0);
        frame.drawLeds (g);
        frame.drawPositionDisplay (g, backdrop);
    }

    const juce::RectangleList<int> wholeFaceplate { juce::Rectangle<int> (faceplateSize, faceplateSize) };
}

TEST (FaceplateRepaint, APlayedSessionRepaintedInPartsLooksAsIfPaintedWhole)
{
    EditorHarness harness;
    PartiallyRepaintedWindow window (harness);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (window.frame ("idle").isEmpty()) << "a window where nothing moves paints nothing";

    // Two blocks of audio between two frames, about as much as the 16 ms timer sees.
    const auto playFrames = [&] (int frames, const juce::String& when, int largestArea) {
        for (int i = 0; i < frames; ++i)
        {
            harness.runAudio (2);
            const auto changed = window.frame (when + " " + juce::String (i));
            EXPECT_LE (totalArea (changed), largestArea) << when << " " << i << ": " << changed.getBounds().toString();
        }
    };

    // The dot moves in every frame: its old and its new place, with a corner mark they reach.
    constexpr int dotAreas = 2 * 26 * 26;
    harness.click ("REC/PLAY");
    // The click can change lights as well as the dot, so this frame has no area limit. The
    // recording frames after it must stay within 2 * 26 * 26 = 1352 pixels.
    window.frame ("the take starts");
    playFrames (40, "recording", dotAreas);

    harness.click ("REC/PLAY");
    // While the take closes more than the dot may change, so the limit is the whole faceplate and
    // the pixel comparison does the real checking.
    playFrames (2, "the take closes", faceplateSize * faceplateSize);
    ASSERT_EQ (harness.processor.getEngine().status().state, LoopEngine::playing);

    // Round the whole loop twice, past every corner and its flash.
    playFrames (90, "playing", dotAreas);

    harness.click ("REC/PLAY");
    window.frame ("the overdub starts");
    playFrames (10, "overdubbing", dotAreas);

    harness.holdStop (100);
    playFrames (30, "stopping", faceplateSize * faceplateSize);

    harness.click ("CLEAR");
    window.frame ("cleared");
    harness.click ("UNDO");
    window.frame ("the cleared light goes out");
}

TEST (FaceplateRepaint, EachChangeOfTheLightsRepaintsExactlyWhatItChanges)
{
    const juce::Rectangle<float> displayArea = FaceplateLayout::positionDisplay;

    // A state to show, with the play position in samples of a 44100-sample loop: 11025 is a
    // quarter of the way round, and the jump from there to 27000 passes the half at 22050. The
    // times in ms have to rise, since flashes are judged by their age.
    struct Moment
    {
        const char* name;
        int state;
        int playPosition;
        bool cleared;
        int midiLed; // the light of a hit 50 ms ago, or -1
        juce::uint32 now;
    };

    // clang-format off
    const Moment moments[] = {
        { "idle",                      LoopEngine::idle,         0,     false, -1, 1000 },
        { "a MIDI hit on REC/PLAY",    LoopEngine::idle,         0,     false, 0,  1100 },
        { "a MIDI hit on BRING IT BACK!", LoopEngine::idle,      0,     false, 5,  1200 },
        { "playing at the top",        LoopEngine::playing,      0,     false, -1, 1300 },
        { "the flash is over",         LoopEngine::playing,      1000,  false, -1, 1600 },
        { "a little further",          LoopEngine::playing,      1003,  false, 3,  1616 },
        { "at the right corner",       LoopEngine::playing,      11025, false, -1, 1632 },
        { "a jump round a corner",     LoopEngine::playing,      27000, false, -1, 1648 },
        { "overdubbing",               LoopEngine::overdubbing,  20000, false, -1, 2000 },
        { "echo-stopping",             LoopEngine::echoStopping, 20500, false, -1, 2016 },
        { "cleared",                   LoopEngine::idle,         0,     true,  -1, 2032 },
    };
    // clang-format on

    juce::uint32 cornerFlashMs = 0;
    // Declared outside the loop, with the flash time, so that what capture stores in them at one
    // moment is still there at the next.
    int lastCorner = -1;
    FaceplateFrame shown;
    juce::Image screen (juce::Image::RGB, faceplateSize, faceplateSize, true);
    const auto backdrop = FaceplateFrame::drawDisplayBackdrop (displayArea, [] (juce::Graphics& g) {
        g.drawImageAt (EditorHarness::faceplatePicture(), 0, 0);
    });
    paintFrame (screen, shown, backdrop, wholeFaceplate);

    for (const auto& moment : moments)
    {
        LoopEngine::Status engine;
        engine.state = moment.state;
        engine.loopLength = 44100;
        engine.playPosition = moment.playPosition;
        engine.capacity = 44100 * 60;

        // Starts at zero for each moment, so a light hit in the moment before has to go out again.
        juce::uint32 midiHitMs[FaceplateFrame::numMidiLeds] {};

        if (moment.midiLed >= 0)
            midiHitMs[moment.midiLed] = moment.now - 50;

        const auto next = FaceplateFrame::capture (engine, moment.cleared, midiHitMs, moment.now, displayArea,
                                                   cornerFlashMs, lastCorner);
        // Compared with the frame now on the screen, so the areas must cover what disappears as
        // well as what appears.
        const auto changed = next.areasChangedSince (shown);
        EXPECT_FALSE (changed.isEmpty()) << moment.name << " changes something";
        // A frame compared with itself must report nothing, or a window at rest would keep
        // painting.
        EXPECT_TRUE (next.areasChangedSince (next).isEmpty()) << moment.name;

        paintFrame (screen, next, backdrop, changed);
        juce::Image whole (juce::Image::RGB, faceplateSize, faceplateSize, true);
        paintFrame (whole, next, backdrop, wholeFaceplate);

        const auto difference = compare (screen, whole);
        EXPECT_EQ (difference.pixels, 0) << moment.name << ": first at " << difference.first.toString();
        // Set after painting, because the next difference has to start from what the screen holds
        // now.
        shown = next;
    }
}
