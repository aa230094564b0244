/*
 * Drives the editor's slicing workflow from the SLICE button to a new loop or a slice on a pad,
 * and checks the status text, the open panels, the files written and the link to the source file.
 * SLICE takes its sound from the linked file, the current loop or a file dialog; the slicer then
 * ends by setting a loop or cancelling, or sends slices to pads through the pick overlay. The link
 * pairs a path with the engine's change count, which is how the editor tells whether the loop is
 * still that file. Button clicks and overlay keys take effect through posted messages, so the
 * tests deliver those before checking.
 */
#include "editor/faceplate/FaceplatePalette.h"
#include "editor/window/PadPickOverlay.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/KestovanAudioProcessorEditorTestProbe.h"
#include "fixtures/PadStripTestProbe.h"
#include "fixtures/ScopedHome.h"
#include "fixtures/SliceSourceLink.h"
#include "fixtures/SlicerComponentTestProbe.h"
#include "fixtures/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    /** A key as typed: its code and its character. */
    juce::KeyPress typed (int key)
    {
        // Both the code and the character are filled in, as for a real key press, so a handler may
        // look at either.
        return juce::KeyPress (key, {}, (juce::juce_wchar) key);
    }

    using Link = SliceSourceLink;

    /** A window on a prepared processor whose engine never waits for audio in real time, with its
        dialogs caught by the probe and HOME in a temporary folder, where pad slices land. */
    class EditorSlicer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            harness.clockTheEngine();
        }

        LoopEngine& engine() { return harness.processor.getEngine(); }
        SlicePreviewPlayer& preview() { return harness.processor.getSlicePreview(); }
        // Returns the link as it is now. Tests that compare before and after keep the earlier
        // value in a variable.
        Link link() { return Link::of (harness.processor); }
        // Dereferences the open slicer, so a test must first know that there is one, usually
        // through ASSERT_NE on probe.slicer().
        SlicerComponentTestProbe slicer() { return SlicerComponentTestProbe (*probe.slicer()); }
        juce::String slicerTitle() { return slicer().title().getText(); }

        PadStrip& padStrip() { return probe.padStrip(); }

        juce::File writeAudio (const juce::String& name, double seconds, double rate = 8000.0)
        {
            return AudioFileFixtures::writeSine (temporary.getFile (name), seconds, rate, 2);
        }

        /** The slicer open on a small copy of a loop, with a tenth of a second selected. */
        void openSlicerWithShortSelection()
        {
            ASSERT_TRUE (probe.openSlicerOnLoop (44100));
            // 4,410 samples are a tenth of a second at 44,100 Hz, which keeps the slice files
            // small when a test writes up to eight of them.
            slicer().setSelection (0, 4410);
        }

        // The overlay only posts its pick, and delivering the messages carries it out and removes
        // the overlay. A pointer to the overlay taken before this call must not be used after it.
        void pressOnOverlay (int key)
        {
            ASSERT_NE (probe.padPickOverlay(), nullptr);
            probe.padPickOverlay()->keyPressed (typed (key));
            EditorHarness::deliverPostedMessages();
        }

        juce::Array<juce::File> slicesWritten()
        {
            // The search does not go into subfolders and gives an empty array when the folder was
            // never created, so tests can also use it to show that nothing was written.
            return temporary.getFile ("home/Documents/Tapewise/Pad Slices").findChildFiles (juce::File::findFiles, false, "*");
        }

        // The order of these members matters: they are built from top to bottom and destroyed in
        // reverse. HOME has to point into the temporary folder before the harness creates the
        // processor and editor, and the probe needs the finished editor.
        TemporaryFolder temporary;
        ScopedHome home { temporary.getFile ("home") };
        EditorHarness harness;
        KestovanAudioProcessorEditorTestProbe probe { harness.editor() };
    };
}

//==============================================================================================
TEST_F (EditorSlicer, SliceOpensNothingWhileRecordingOrWhileTheSlicerIsOpen)
{
    harness.click ("REC/PLAY");
    harness.runAudio (4);
    // Pressed in the middle of a take: the status must stay as recording left it, with neither a
    // slicer nor a file dialog opened.
    harness.click ("SLICE");
    EXPECT_EQ (harness.status(), "REC ON");
    EXPECT_EQ (probe.slicer(), nullptr);
    EXPECT_TRUE (probe.opened.empty());
    harness.runAudio (6);
    harness.click ("REC/PLAY");
    harness.runAudio (2);

    harness.click ("SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    auto* first = probe.slicer();
    // A status that differs from the one SLICE sets, so the second press would be noticed if it
    // wrote to the display.
    harness.editor().setStatus ("PLAY");
    harness.click ("SLICE");
    EXPECT_EQ (probe.slicer(), first);
    EXPECT_EQ (harness.status(), "PLAY");
}

TEST_F (EditorSlicer, SliceOnTheLoopOpensThePanelOverTheFaceplate)
{
    harness.playLoopWithHistory (0);
    const auto length = engine().status().loopLength;
    harness.click ("SLICE");

    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (harness.status(), "SLICE");
    EXPECT_EQ (probe.slicer()->getBounds(), juce::Rectangle<int> (20, 70, 760, 492));
    EXPECT_EQ (probe.slicer()->getParentComponent(), &harness.editor());
    EXPECT_EQ (slicerTitle(), "SLICE   Current loop");
    // The selection starts out covering the whole loop, so its end equals the loop length.
    EXPECT_EQ (slicer().end(), length);
}

// An overdub would go on writing the loop while it is copied for the slicer.
TEST_F (EditorSlicer, SliceDuringAnOverdubEndsTheOverdubFirst)
{
    harness.playLoopWithHistory (0);
    harness.click ("REC/PLAY");
    harness.runAudio (2);
    ASSERT_EQ (engine().status().state, (int) LoopEngine::overdubbing);

    harness.click ("SLICE");
    EXPECT_EQ (engine().status().state, (int) LoopEngine::playing);
    ASSERT_NE (probe.slicer(), nullptr);

    // The copy is the loop as the overdub left it.
    const auto& loop = engine().getLoopBuffer();
    // The first sample, one inside and the last one, all on the second channel, are compared with
    // the engine's own buffer.
    for (int i : { 0, 100, engine().status().loopLength - 1 })
        EXPECT_EQ (slicer().source().audio.getSample (1, i), loop.getSample (1, i)) << i;
}

TEST_F (EditorSlicer, RunningOutOfMemoryCopyingTheLoopOpensNothing)
{
    harness.playLoopWithHistory (0);
    // Fails a single copy. The second SLICE below must succeed, which shows that the failure
    // leaves nothing behind to block a retry.
    probe.failNextLoopCopy();
    harness.click ("SLICE");
    EXPECT_EQ (harness.status(), "LOAD FAIL");
    EXPECT_EQ (probe.slicer(), nullptr);

    harness.click ("SLICE");
    EXPECT_NE (probe.slicer(), nullptr);
}

//==============================================================================================
TEST_F (EditorSlicer, WithoutALoopSliceAsksForAFileAndKeepsTheLinkToIt)
{
    harness.click ("SLICE");
    ASSERT_EQ (probe.opened.size(), 1u);
    EXPECT_EQ (probe.opened.back().dialog.title, "Choose a sound file to slice");
    EXPECT_TRUE (probe.hasSliceChooser());

    // Cancelled, or a file gone meanwhile: nothing.
    harness.editor().setStatus ("IDLE");
    // The same dialog callback is run several times in this test, once for each kind of answer. An
    // empty File is what a cancelled dialog returns.
    probe.opened.back().choose (juce::File());
    probe.opened.back().choose (temporary.getFile ("gone.wav"));
    EXPECT_EQ (harness.status(), "IDLE");
    EXPECT_EQ (probe.slicer(), nullptr);

    // A file no reader takes.
    const auto text = temporary.getFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("no samples here"));
    probe.opened.back().choose (text);
    EXPECT_EQ (harness.status(), "LOAD FAIL");
    EXPECT_EQ (probe.slicer(), nullptr);
    // A file that could not be read must not become the link, or a later SLICE would try to open
    // it.
    EXPECT_EQ (link(), Link {});

    const auto drums = writeAudio ("Drums.wav", 2.0);
    probe.opened.back().choose (drums);
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (harness.status(), "SLICE");
    EXPECT_EQ (slicerTitle(), "SLICE   Drums.wav");
    // Version 0 marks a file that has been opened but not yet made into a loop. Setting a loop
    // from it replaces the 0 with the engine's change count.
    EXPECT_EQ (link(), (Link { drums.getFullPathName(), 0 }));

    // Cancelled: the link stays, for a loop never made since.
    probe.closeSlicer();
    EXPECT_EQ (harness.status(), "IDLE");
    EXPECT_EQ (link(), (Link { drums.getFullPathName(), 0 }));
}

TEST_F (EditorSlicer, SliceReopensTheFileTheLoopCameFromWhileTheLoopIsStillThatFile)
{
    const auto take = writeAudio ("Take.wav", 2.0, 44100.0);
    // Loading links the loop to the file at the current change count. While the two counts agree
    // and the file exists, SLICE opens the file and not the loop.
    harness.editor().loadFile (take);
    ASSERT_EQ (harness.status(), "LOADED");

    harness.click ("SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (slicerTitle(), "SLICE   Take.wav");
    probe.closeSlicer();

    // The file deleted: the loop.
    const auto copy = temporary.getFile ("Take copy.wav");
    ASSERT_TRUE (take.copyFileTo (copy));
    ASSERT_TRUE (take.deleteFile());
    harness.click ("SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (slicerTitle(), "SLICE   Current loop");
    probe.closeSlicer();

    // After an overdub the loop is no longer the file.
    ASSERT_TRUE (copy.copyFileTo (take));
    for (int press = 0; press < 3; ++press) // play, overdub, play
    {
        harness.click ("REC/PLAY");
        harness.runAudio (6);
    }
    // Confirms that the overdub moved the engine's count past the linked one, which is the
    // condition under test.
    ASSERT_NE (engine().status().changeCount, link().version);
    harness.click ("SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (slicerTitle(), "SLICE   Current loop");
}

// A dialog completion that finds a slicer opened meanwhile must not move the link under it.
TEST_F (EditorSlicer, AFileChosenWhileASlicerIsOpenIsRefused)
{
    harness.click ("SLICE");
    ASSERT_EQ (probe.opened.size(), 1u);
    // An import of this length opens the slicer instead of loading straight away. The low sample
    // rate of 2,000 Hz keeps 90 seconds down to 180,000 frames.
    const auto longFile = writeAudio ("long.wav", 90.0, 2000.0);
    harness.editor().importAudioFile (longFile);
    ASSERT_NE (probe.slicer(), nullptr);
    const auto* open = probe.slicer();

    // Answers the dialog from the first SLICE, which is still pending although the import has
    // opened a slicer since. The refusal must leave both that slicer and its link alone.
    probe.opened.front().choose (writeAudio ("other.wav", 1.0));
    EXPECT_EQ (harness.status(), "LOAD FAIL");
    EXPECT_EQ (probe.slicer(), open);
    EXPECT_EQ (link(), (Link { longFile.getFullPathName(), 0 }));
}

//==============================================================================================
TEST_F (EditorSlicer, TheStatusAndTheLinkAfterTheSlicerCloses)
{
    struct Case
    {
        const char* what;
        bool fromFile, previewing, set;
        const char* status;
    };

    // Setting a loop shows PLAY if the preview was running and SLICED if not, whichever source was
    // used. Cancelling shows IDLE, even though the loop is still playing.
    const Case cases[] = {
        { "loop set while previewing", false, true, true, "PLAY" },
        { "loop set, preview stopped", false, false, true, "SLICED" },
        { "file set while previewing", true, true, true, "PLAY" },
        { "cancelled with the loop playing", false, true, false, "IDLE" },
    };

    const auto longFile = writeAudio ("long.wav", 70.0, 2000.0);

    for (const auto& c : cases)
    {
        // Every case starts without a loop. The lit clear light confirms it, and the check further
        // down that it has gone out depends on that.
        harness.click ("CLEAR");
        harness.runAudio (2);
        ASSERT_TRUE (probe.isClearLedLit());
        // A recognisable link with a version of -5, so the checks below can tell which of its two
        // parts closing the slicer has changed.
        harness.processor.setSliceSource ("/music/Take.wav", -5);

        if (c.fromFile)
            harness.editor().importAudioFile (longFile);
        else if (c.set)
            ASSERT_TRUE (probe.openSlicerOnLoop (44100));
        else
        {
            harness.playLoopWithHistory (0);
            harness.click ("SLICE");
        }

        ASSERT_NE (probe.slicer(), nullptr) << c.what;
        // Read after the slicer has opened, because opening a file moves the link as well. A
        // cancel must keep this value.
        const auto before = link();
        slicer().setSelection (0, 44100);
        // Only the flag is set; no preview is really started. It is what decides between PLAY and
        // SLICED.
        preview().previewPlaying.store (c.previewing);
        (c.set ? slicer().setLoop() : slicer().cancel()).triggerClick();
        // triggerClick() posts the click and does not run it at once, so the slicer is still open
        // until the messages are delivered.
        EditorHarness::deliverPostedMessages();

        EXPECT_EQ (probe.slicer(), nullptr) << c.what;
        EXPECT_EQ (harness.status(), c.status) << c.what;

        if (! c.set)
        {
            EXPECT_EQ (link(), before) << c.what;
            EXPECT_EQ (engine().status().state, (int) LoopEngine::playing) << c.what;
            continue;
        }

        EXPECT_EQ (engine().status().loopLength, 44100) << c.what;
        EXPECT_FALSE (probe.isClearLedLit()) << c.what;

        // A loop cut from a file is linked to that file at the new change count. One cut from the
        // current loop has no file, so the path is emptied while the version stays at -5.
        if (c.fromFile)
            EXPECT_EQ (link(), (Link { longFile.getFullPathName(), engine().status().changeCount })) << c.what;
        else
            EXPECT_EQ (link(), (Link { "", -5 })) << c.what;
    }

    // A loop set from a file counts as that file: SLICE opens the file again.
    harness.click ("CLEAR");
    harness.editor().importAudioFile (longFile);
    slicer().setSelection (0, 44100);
    slicer().setLoop().triggerClick();
    EditorHarness::deliverPostedMessages();
    harness.click ("SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_EQ (slicerTitle(), "SLICE   long.wav");
}

//==============================================================================================
TEST_F (EditorSlicer, SendToPadDimsTheFaceplateAndTheKeyOfAPadSendsTheSliceThere)
{
    openSlicerWithShortSelection();
    slicer().sendToPad().triggerClick();
    EditorHarness::deliverPostedMessages();

    auto* overlay = probe.padPickOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (harness.status(), "PICK PAD");
    EXPECT_TRUE (PadStripTestProbe (padStrip()).isInPickMode());
    // Covers the 800 by 800 faceplate and stops where the pad strip begins, so the strip's pads
    // can still be clicked during a pick.
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    // JUCE draws children in order, so the last index is the one in front.
    EXPECT_EQ (harness.editor().getIndexOfChildComponent (overlay), harness.editor().getNumChildComponents() - 1)
        << "in front of the slicer";
    EXPECT_TRUE (overlay->getWantsKeyboardFocus());

    // The overlay's arrows stand over the pads of the strip below.
    const auto frame = harness.snapshot();
    for (int i = 0; i < PadBank::numPads; ++i)
    {
        const auto padCentre = PadStripTestProbe (padStrip()).pad (i).getBounds().getCentreX();
        // Looks just above the strip, 8 px from the overlay's lower edge, at each pad's centre.
        // The wide limit asks for something near the accent colour, not an exact match.
        EXPECT_LT (colourDistance (frame.getPixelAt (padCentre, 792), FaceplatePalette::accent), 300) << i;
    }

    pressOnOverlay ('3');
    EXPECT_EQ (probe.padPickOverlay(), nullptr);
    EXPECT_EQ (harness.status(), "PAD 3");
    // Pads count from 0, so key 3 fills pad 2. The file name carries the slice's start time, which
    // is zero for this selection.
    EXPECT_TRUE (harness.processor.getPads().getPadInfo (2).path.endsWith ("Loop 0m00.000s.wav"));
    EXPECT_NE (probe.slicer(), nullptr) << "the slicer stays open for the next slice";
}

TEST_F (EditorSlicer, EachDigitKeyPicksItsPad)
{
    openSlicerWithShortSelection();

    for (int key = '1'; key <= '8'; ++key)
    {
        // A pick closes the overlay, so it is opened again for each key. The slicer and its
        // selection stay as they were.
        probe.showPadPickOverlay();
        pressOnOverlay (key);
        const int pad = key - '1';
        EXPECT_EQ (harness.status(), "PAD " + juce::String (pad + 1));
        EXPECT_NE (harness.processor.getPads().getPadInfo (pad).path, "") << pad;
    }

    // The same selection is sent eight times, and each send must get a file of its own; a shared
    // name would leave fewer than eight.
    EXPECT_EQ (slicesWritten().size(), 8);
}

TEST_F (EditorSlicer, EscapeOrAClickOnTheOverlayCancelsThePick)
{
    openSlicerWithShortSelection();

    for (const bool click : { false, true })
    {
        probe.showPadPickOverlay();
        auto* overlay = probe.padPickOverlay();
        ASSERT_NE (overlay, nullptr);

        if (click)
            overlay->mouseDown (harness.mouseEventOn (*overlay, juce::ModifierKeys::leftButtonModifier));
        else
            overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

        // Both ways of cancelling are posted as well, so the overlay exists until this call.
        EditorHarness::deliverPostedMessages();
        EXPECT_EQ (probe.padPickOverlay(), nullptr);
        EXPECT_EQ (harness.status(), "SLICE");
    }

    EXPECT_TRUE (slicesWritten().isEmpty());
}

TEST_F (EditorSlicer, InPickModeAClickOnAPadOfTheStripSendsTheSliceAtOnce)
{
    openSlicerWithShortSelection();
    probe.showPadPickOverlay();

    auto& fifth = PadStripTestProbe (padStrip()).pad (4);
    // Unlike the overlay's keys, a click on the strip acts during the call itself, which is why no
    // messages are delivered before the checks.
    fifth.mouseDown (harness.mouseEventOn (fifth, juce::ModifierKeys::leftButtonModifier));

    EXPECT_EQ (probe.padPickOverlay(), nullptr);
    EXPECT_EQ (harness.status(), "PAD 5");
    EXPECT_NE (harness.processor.getPads().getPadInfo (4).path, "");

    EXPECT_FALSE (PadStripTestProbe (padStrip()).isInPickMode());
    EXPECT_EQ (slicesWritten().size(), 1);
}

TEST_F (EditorSlicer, APickThatArrivesAfterThePickEndedChangesNothing)
{
    openSlicerWithShortSelection();
    probe.showPadPickOverlay();

    // Two keys before the posted picks run: the first wins.
    probe.padPickOverlay()->keyPressed (typed ('2'));
    probe.padPickOverlay()->keyPressed (typed ('6'));
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (harness.status(), "PAD 2");

    // Calls the editor's handler directly once the pick is over. The single file counted below
    // covers this call as well as the second key.
    probe.padPicked (6);
    EXPECT_EQ (harness.status(), "PAD 2");
    EXPECT_EQ (slicesWritten().size(), 1);
    EXPECT_EQ (harness.processor.getPads().getPadInfo (5).path, "");
}

TEST_F (EditorSlicer, AFailedSendShowsSliceAndKeepsTheSlicerOpenWithItsReason)
{
    // Tests run as root, whom no permission stops: a file where the folder should be does.
    const auto documents = temporary.getFile ("home/Documents");
    ASSERT_TRUE (documents.createDirectory());
    // With a plain file of that name in the way, the folder for the slices can't be created, so
    // the write fails before any pad is given a path.
    ASSERT_TRUE (documents.getChildFile ("Tapewise").replaceWithText ("in the way"));

    openSlicerWithShortSelection();
    probe.showPadPickOverlay();
    pressOnOverlay ('4');

    EXPECT_EQ (harness.status(), "SLICE");
    ASSERT_NE (probe.slicer(), nullptr);
    EXPECT_TRUE (slicer().info().getText().startsWith ("Couldn't write the slice file to "));
    EXPECT_EQ (harness.processor.getPads().getPadInfo (3).path, "");
}

TEST_F (EditorSlicer, OpeningTheOverlayEndsALearnAndClosingTheSlicerEndsThePick)
{
    openSlicerWithShortSelection();
    // Learning and picking both use the pad highlight, so opening the overlay has to end the
    // learn. An index of -1 means that no pad is involved.
    harness.editor().armPadLearn (2);
    ASSERT_EQ (PadStripTestProbe (padStrip()).highlightedPad(), 2);

    probe.showPadPickOverlay();
    EXPECT_EQ (probe.padLearnIndex(), -1);
    EXPECT_EQ (PadStripTestProbe (padStrip()).highlightedPad(), -1);

    probe.closeSlicer();
    EXPECT_EQ (probe.padPickOverlay(), nullptr);
    EXPECT_EQ (probe.slicer(), nullptr);

    EXPECT_FALSE (PadStripTestProbe (padStrip()).isInPickMode());
    EXPECT_TRUE (slicesWritten().isEmpty());
}

TEST_F (EditorSlicer, ARestoredStateReachesTheOpenSlicer)
{
    openSlicerWithShortSelection();
    auto settings = harness.processor.getSlicerSettings();
    settings.bpm = 93.5;
    settings.bars = 7;
    // This changes the processor alone. The open slicer shows the new values once
    // refreshFromState() passes them on, as after a restored session.
    harness.processor.setSlicerSettings (settings);

    harness.editor().refreshFromState();
    EXPECT_EQ (slicer().bpm().getText(), "93.5");
    EXPECT_EQ (slicer().bars().getText(), "7");
}

//==============================================================================================
TEST (EditorSlicerLifetime, ClosingTheWindowWithTheSlicerOpenStopsThePreviewAndIgnoresItsLateClose)
{
    // Built without the harness because the test has to destroy the editor itself. The processor
    // is declared first, so it outlives the editor, as JUCE requires.
    KestovanAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    std::unique_ptr<KestovanAudioProcessorEditor> editor (dynamic_cast<KestovanAudioProcessorEditor*> (processor.createEditor()));

    {
        KestovanAudioProcessorEditorTestProbe probe (*editor);
        ASSERT_TRUE (probe.openSlicerOnLoop (44100));
        probe.showPadPickOverlay();
        ASSERT_NE (probe.padPickOverlay(), nullptr);
        processor.getSlicePreview().previewPlaying.store (true);

        // The slicer's close is posted; the window goes before it is delivered.
        SlicerComponentTestProbe (*probe.slicer()).finish (false);
        probe.padPickOverlay()->keyPressed (typed ('1'));
    }

    // Set again in case finishing the slicer has already cleared it, so that the false checked
    // below comes from destroying the window.
    processor.getSlicePreview().previewPlaying.store (true);
    editor.reset();
    EXPECT_FALSE (processor.getSlicePreview().previewPlaying.load());
    EXPECT_TRUE (processor.getSlicePreview().closeRequested.load());
    // The two messages arrive now, with the editor gone. They must find that out and do nothing,
    // so pad 0, which key 1 would have filled, stays empty.
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (processor.getPads().getPadInfo (0).path, "");
}
