/*
 * Drives the editor's ways of saving and loading loops and importing audio, and checks the status
 * word, the engine's loop and histories, and the link to the source file after each. Files come in
 * through buttons with dialogs, drops, direct calls and the command line. The probe catches the
 * dialogs, so a test answers them itself by calling choose. CLEAR takes effect when audio runs,
 * and command-line loads when posted messages are delivered, so the tests drive both by hand to
 * look at the time in between.
 */
#include "engine/files/LoopFileFormat.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/EngineObservation.h"
#include "fixtures/KestovanAudioProcessorEditorTestProbe.h"
#include "fixtures/LoopEngineFixture.h"
#include "fixtures/ScopedHome.h"
#include "fixtures/SliceSourceLink.h"
#include "fixtures/SlicerComponentTestProbe.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String tooLongSentence ("This file is longer than a loop can be (60 s). Pick the part to loop.");

    using Link = SliceSourceLink;

    /** A window on a prepared processor whose engine never waits for audio in real time, with its
        dialogs caught by the probe, HOME in a temporary folder and a folder for files. */
    class EditorFiles : public ::testing::Test
    {
    protected:
        LoopEngine& engine() { return harness.processor.getEngine(); }
        EngineObservation observe() { return EngineObservation::of (engine()); }
        Link link() { return Link::of (harness.processor); }

        // The default is mono at 8000 Hz; the tests that check an imported length in samples ask
        // for 44100 Hz, where 2 s make 88200 samples.
        juce::File writeAudio (const juce::String& name, double seconds, double rate = 8000.0, int channels = 1)
        {
            return AudioFileFixtures::writeSine (folder.getFile (name), seconds, rate, channels);
        }

        /** A loop file of `frames` samples at the engine's rate and no history. */
        juce::File writeLoopFile (const juce::String& name, int frames)
        {
            const auto file = folder.getFile (name);
            const auto audio = AudioFileFixtures::sine (2, frames, EditorHarness::sampleRate);
            EXPECT_TRUE (LoopFileFormat::createDocument (audio, frames, EditorHarness::sampleRate, {}, {})->writeTo (file));
            return file;
        }

        // Needs a dialog opened before the call: the expectation reports an empty list but does
        // not stop the test.
        KestovanAudioProcessorEditorTestProbe::OpenedDialog& lastDialog()
        {
            EXPECT_FALSE (probe.opened.empty());
            return probe.opened.back();
        }

        // The order of these members matters. HOME is redirected before the processor exists, the
        // clock is there when the harness attaches it, and the probe, which refers to the editor,
        // is destroyed before it.
        ScopedHome home;
        TemporaryFolder folder;
        FakeEngineClock engineTime;
        EditorHarness harness { [this] (KestovanAudioProcessor& p) { engineTime.attachTo (p.getEngine()); } };
        KestovanAudioProcessorEditorTestProbe probe { harness.editor() };
    };
}

//==============================================================================================
TEST_F (EditorFiles, SaveLoopWithoutALoopSaysSoAndOpensNoDialog)
{
    harness.click ("SAVE LOOP");
    EXPECT_EQ (harness.status(), "NO LOOP") << "before the first recording";

    harness.playLoopWithHistory (1);
    harness.click ("CLEAR");
    // The click leaves a request behind that no audio block has handled yet. The pending request
    // alone must be enough to stop a save.
    ASSERT_TRUE (engine().status().resetRequested);
    harness.click ("SAVE LOOP");
    EXPECT_EQ (harness.status(), "NO LOOP") << "while the clear is still pending";

    harness.runAudio (2);
    // Replaces the NO LOOP of the click before, so the next check cannot pass on the old word.
    harness.editor().setStatus ("CLEARED");
    harness.click ("SAVE LOOP");
    EXPECT_EQ (harness.status(), "NO LOOP") << "after CLEAR";

    EXPECT_TRUE (probe.opened.empty());
    EXPECT_FALSE (probe.hasSaveChooser());
}

TEST_F (EditorFiles, ALoopClearedWhileTheSaveDialogIsOpenIsNotSaved)
{
    harness.playLoopWithHistory (1);
    harness.click ("SAVE LOOP");
    ASSERT_EQ (probe.opened.size(), 1u);
    EXPECT_TRUE (probe.hasSaveChooser());

    harness.click ("CLEAR");
    const auto file = folder.getFile ("take.wisetape");
    // The loop was there when the dialog opened, so the check has to be made again when the file
    // is chosen.
    lastDialog().choose (file);
    EXPECT_EQ (harness.status(), "NO LOOP");
    EXPECT_FALSE (file.exists());

    harness.runAudio (2);
    // The same dialog answers a second time, now that audio has run and the clear is done rather
    // than pending.
    lastDialog().choose (file);
    EXPECT_EQ (harness.status(), "NO LOOP") << "once the clear has happened";
    EXPECT_FALSE (file.exists());
}

TEST_F (EditorFiles, SavesUnderTheLoopFileExtensionAndLoadsTheLoopBackWithItsHistory)
{
    harness.playLoopWithHistory (1);
    const auto saved = observe();

    harness.click ("SAVE LOOP");
    EXPECT_EQ (lastDialog().dialog.title, "Save Loop File");
    // An empty file stands for a cancelled dialog.
    lastDialog().choose ({});
    EXPECT_EQ (harness.status(), "PLAY") << "a cancelled dialog says nothing";

    harness.click ("SAVE LOOP");
    // The chosen extension is replaced, not added to: take.wav is saved as take.wisetape.
    lastDialog().choose (folder.getFile ("take.wav"));
    EXPECT_EQ (harness.status(), "SAVED");
    EXPECT_FALSE (folder.getFile ("take.wav").exists());
    ASSERT_TRUE (folder.getFile ("take.wisetape").existsAsFile());

    harness.click ("SAVE LOOP");
    // The parent of this path is a file, so nothing can be created below it and the write has to
    // fail.
    lastDialog().choose (folder.getFile ("take.wisetape").getChildFile ("inside.wisetape"));
    EXPECT_EQ (harness.status(), "SAVE FAIL") << "a folder inside a file";

    harness.click ("CLEAR");
    harness.runAudio (2);
    // The engine must be empty before the load, or the checks below could be met by the loop that
    // was saved.
    ASSERT_EQ (engine().status().loopLength, 0);

    harness.click ("LOAD LOOP");
    EXPECT_EQ (lastDialog().dialog.title, "Load Loop or Audio File");
    EXPECT_TRUE (probe.hasLoadChooser());
    lastDialog().choose ({});
    // This is still the word from the clear; cancelling the load dialog does not touch it.
    EXPECT_EQ (harness.status(), "CLEARED");
    EXPECT_EQ (engine().status().loopLength, 0);

    harness.click ("LOAD LOOP");
    lastDialog().choose (folder.getFile ("take.wisetape"));
    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (engine().status().loopLength, saved.loopLength);
    EXPECT_EQ (observe().undoLengths, saved.undoLengths);
    EXPECT_EQ (observe().redoLengths, saved.redoLengths);
    // A loaded loop waits to be started, even though it was saved while playing.
    EXPECT_EQ (engine().status().state, (int) LoopEngine::idle);
}

TEST_F (EditorFiles, ALoopFileThatFailsToLoadLeavesLoopHistoriesAndLinkAlone)
{
    ASSERT_EQ (harness.status(), "IDLE");
    // Importing a file first gives the loop a link, so that the failed load has something it could
    // wrongly wipe out.
    harness.editor().loadFile (writeAudio ("take.wav", 1.0));
    ASSERT_EQ (harness.status(), "LOADED");

    const auto before = observe();
    const auto linkBefore = link();
    const auto garbage = folder.getFile ("version 3.wisetape");
    // The extension is right and the text is well-formed XML, so the refusal has to come from the
    // content, not from the name.
    ASSERT_TRUE (garbage.replaceWithText ("<WisetapeFile version=\"3\"/>"));

    harness.click ("LOAD LOOP");
    lastDialog().choose (garbage);
    EXPECT_EQ (harness.status(), "LOAD FAIL");
    EXPECT_EQ (observe(), before);
    EXPECT_EQ (link(), linkBefore);
}

TEST_F (EditorFiles, AnImportedFileBecomesTheLoopsLinkUntilALoopFileIsLoaded)
{
    // The upper-case extensions here and below check that files are recognised whatever the case
    // of their names.
    const auto drums = writeAudio ("drums.WAV", 2.0, 44100.0, 2);
    ASSERT_TRUE (harness.editor().isInterestedInFileDrag ({ drums.getFullPathName() }));
    harness.editor().filesDropped ({ drums.getFullPathName() }, 10, 10);

    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (engine().status().loopLength, 88200);
    // The link pairs the path with the engine's change count as it stands after the import, which
    // ties the file to this very state of the loop.
    EXPECT_EQ (link(), (Link { drums.getFullPathName(), engine().status().changeCount }));

    const auto take = writeLoopFile ("TAKE.WISETAPE", 5000);
    harness.editor().filesDropped ({ take.getFullPathName() }, 10, 10);
    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (engine().status().loopLength, 5000) << "loaded as a loop file, not imported as audio";
    // The link from drums.WAV would be wrong for the new loop, so loading the loop file has to
    // remove it.
    EXPECT_EQ (link().path, "");
}

TEST_F (EditorFiles, AFileTooLongForALoopOpensTheSlicerOnItWithTheReason)
{
    harness.playLoopWithHistory (1);
    const auto before = observe();

    struct Case
    {
        double seconds;
        juce::String reason;
    };

    // 90 s is more than the 60 s a loop can hold but less than the 300 s that are loaded for
    // slicing, so the first reason applies. 480 s is above both limits, and the cut to 5 minutes
    // is what gets reported.
    for (const auto& c : { Case { 90.0, tooLongSentence }, Case { 480.0, "Only the first 5 minutes were loaded." } })
    {
        const auto file = writeAudio ("long.wav", c.seconds, 2000.0);
        harness.editor().importAudioFile (file);
        EXPECT_EQ (harness.status(), "SLICE") << c.seconds;
        ASSERT_NE (probe.slicer(), nullptr) << c.seconds;
        EXPECT_EQ (SlicerComponentTestProbe (*probe.slicer()).message().getText(), c.reason) << c.seconds;
        EXPECT_EQ (observe(), before) << c.seconds;
        // The change count is 0 because the file is linked for slicing while the loop is still the
        // recorded one.
        EXPECT_EQ (link(), (Link { file.getFullPathName(), 0 })) << c.seconds;
        // Both resets are needed before the next file: an open slicer makes imports fail, and a
        // leftover link would spoil the empty link expected for notes.wav.
        probe.closeSlicer();
        harness.processor.setSliceSource ({}, 0);
    }

    const auto text = folder.getFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("no samples here"));
    harness.editor().importAudioFile (text);
    EXPECT_EQ (harness.status(), "LOAD FAIL");
    EXPECT_EQ (probe.slicer(), nullptr) << "a file no reader takes is no loop of any length";
    EXPECT_EQ (link(), Link {});

    harness.editor().importAudioFile (writeAudio ("short.wav", 1.0));
    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (probe.slicer(), nullptr);
}

TEST (EditorFilesUnprepared, WithoutAnAudioDeviceEveryImportFailsAndNoFileIsCalledTooLong)
{
    TemporaryFolder folder;
    KestovanAudioProcessor processor;
    // The processor was never prepared, so the engine can hold nothing and even 1 s exceeds its
    // capacity. The answer must still be a plain failure, not the slicer's offer to pick a part.
    ASSERT_EQ (processor.getEngine().status().capacity, 0);
    // createEditor hands over ownership. The editor is declared after the processor, so it is
    // destroyed first.
    std::unique_ptr<KestovanAudioProcessorEditor> editor (dynamic_cast<KestovanAudioProcessorEditor*> (processor.createEditor()));
    StretchyLabel* display = nullptr;

    for (auto* child : editor->getChildren())
        if (auto* label = dynamic_cast<StretchyLabel*> (child))
            display = label;

    ASSERT_NE (display, nullptr);

    for (const double seconds : { 1.0, 90.0 })
    {
        const auto file = folder.getFile (juce::String (seconds) + " s.wav");
        ASSERT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (1, (int) (seconds * 2000), 2000.0), 2000.0));
        // Resets the word, so the failure of the first file cannot stand in for that of the
        // second.
        display->setText ("IDLE", juce::dontSendNotification);

        editor->importAudioFile (file);
        EXPECT_EQ (display->getText(), "LOAD FAIL") << seconds;
        EXPECT_EQ (display->getTooltip(), "") << seconds;
        EXPECT_EQ (processor.getSliceSourcePath(), "") << seconds;
    }
}

TEST_F (EditorFiles, ADropLoadsTheFirstLoopOrAudioFileInTheListOnly)
{
    const auto notes = folder.getFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("lyrics"));
    const auto a = writeAudio ("a.wav", 0.5, 44100.0, 2);
    const auto b = writeLoopFile ("b.wisetape", 7000);
    // The text file is passed over and a.wav is the first that can be loaded. Its 0.5 s at 44100
    // Hz give 22050 samples, which tells it apart from the 7000 of b.wisetape.
    const juce::StringArray dropped { notes.getFullPathName(), a.getFullPathName(), b.getFullPathName() };

    ASSERT_TRUE (harness.editor().isInterestedInFileDrag (dropped));
    harness.editor().filesDropped (dropped, 400, 300);
    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (engine().status().loopLength, 22050) << "a.wav, not b.wisetape";
    EXPECT_EQ (link().path, a.getFullPathName());

    const auto before = observe();

    // Files of these names exist in the folder, but a name without its full path is refused, and
    // so is an empty list.
    for (const auto& refused : { juce::StringArray { notes.getFullPathName() }, juce::StringArray { "a.wav", "b.wisetape" },
                                 juce::StringArray {} })
    {
        EXPECT_FALSE (harness.editor().isInterestedInFileDrag (refused)) << refused.joinIntoString (", ");
        harness.editor().setStatus ("PLAY");
        // Called although the editor has just declined the drag, so the drop itself has to leave
        // everything alone too.
        harness.editor().filesDropped (refused, 0, 0);
        EXPECT_EQ (harness.status(), "PLAY") << refused.joinIntoString (", ");
        EXPECT_EQ (observe(), before) << refused.joinIntoString (", ");
    }
}

TEST_F (EditorFiles, WhileTheSlicerOrThePadPickIsOpenNoFileReplacesTheLoop)
{
    const auto a = writeAudio ("a.wav", 0.5, 44100.0, 2);
    const auto b = writeLoopFile ("b.wisetape", 7000);
    harness.editor().loadFile (a);
    ASSERT_EQ (harness.status(), "LOADED");
    const auto before = observe();
    const auto linkBefore = link();

    ASSERT_TRUE (probe.openSlicerOnLoop (4410));

    // The attempts are stored as functions and run in the loop below, so that each starts from a
    // fresh status word and is held against the same state.
    const std::pair<const char*, std::function<void()>> attempts[] = {
        { "dropped audio", [&] { harness.editor().filesDropped ({ a.getFullPathName() }, 0, 0); } },
        { "dropped loop file", [&] { harness.editor().filesDropped ({ b.getFullPathName() }, 0, 0); } },
        { "a too long file", [&] { harness.editor().importAudioFile (writeAudio ("long.wav", 90.0, 2000.0)); } },
        { "the load dialog", [&] {
             // The dialog still opens while the slicer is up; the refusal comes once a file has
             // been chosen.
             harness.click ("LOAD LOOP");
             lastDialog().choose (b);
         } },
        { "the command line", [&] {
             probe.openCommandLineFile ({ b.getFullPathName() });
             // The load is posted as a message, so without this nothing would have happened yet
             // when the checks run.
             EditorHarness::deliverPostedMessages();
         } },
    };

    for (const auto& [what, attempt] : attempts)
    {
        harness.editor().setStatus ("PLAY");
        attempt();
        EXPECT_EQ (harness.status(), "LOAD FAIL") << what;
        EXPECT_EQ (observe(), before) << what;
        EXPECT_EQ (link(), linkBefore) << what;
    }

    probe.closeSlicer();
    // The same drop that failed above now works, which shows that the open slicer was the reason
    // and not the file.
    harness.editor().filesDropped ({ b.getFullPathName() }, 0, 0);
    EXPECT_EQ (harness.status(), "LOADED");
}

TEST_F (EditorFiles, TheCommandLinesLoopFileLoadsOnceTheWindowIsUpAndNotAfterItHasGone)
{
    const auto take = writeLoopFile ("take.wisetape", 6000);
    const auto before = observe();

    {
        // A second window on the same processor, destroyed at the end of this block while its load
        // is still waiting in the message queue.
        std::unique_ptr<KestovanAudioProcessorEditor> closing (
            dynamic_cast<KestovanAudioProcessorEditor*> (harness.processor.createEditor()));
        KestovanAudioProcessorEditorTestProbe (*closing).openCommandLineFile ({ take.getFullPathName() });
    }

    // The waiting message is delivered after its window has gone, so it must neither use that
    // window nor load the file.
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (observe(), before) << "the window closed before the load ran";

    // The option before the path is skipped and the quotes round the path are taken off.
    probe.openCommandLineFile ({ "--verbose", "\"" + take.getFullPathName() + "\"" });
    EXPECT_EQ (observe(), before) << "posted, not loaded in the constructor's call";
    EditorHarness::deliverPostedMessages();
    EXPECT_EQ (harness.status(), "LOADED");
    EXPECT_EQ (engine().status().loopLength, 6000);
}
