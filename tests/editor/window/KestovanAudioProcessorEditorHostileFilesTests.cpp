/*
 * Feeds unreadable and odd files to the editor through drops, the pad strip, the command line and
 * the dialogs, and checks that each is refused or passed over. Engine, pads and link are recorded
 * beforehand and compared after each file, and the status word tells a refusal from a file that
 * was ignored. An allocation probe around each attempt limits the memory it may take. Pad loads
 * finish in jobs, so those tests wait for the job before they look at the pad, and command-line
 * loads need the posted messages delivered first.
 */
#include "fixtures/AllocationProbe.h"
#include "fixtures/AudioFileFixtures.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/EngineObservation.h"
#include "fixtures/HostileFiles.h"
#include "fixtures/KestovanAudioProcessorEditorTestProbe.h"
#include "fixtures/LoopEngineFixture.h"
#include "fixtures/PadLoadWatch.h"
#include "fixtures/PadStripTestProbe.h"
#include "fixtures/ScopedHome.h"
#include "fixtures/SliceSourceLink.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    /** What the player can see of the pads: every pad's name, file, status, length and sound. */
    struct PadsObservation
    {
        std::vector<juce::String> texts;
        std::vector<double> lengths;
        std::vector<bool> sounds;

        // Leaves out the pad given as except, which moves the later entries up by one. Two
        // observations can therefore be compared only if both left out the same pad; -1 matches no
        // pad and keeps them all.
        static PadsObservation of (const PadBank& pads, int except = -1)
        {
            PadsObservation o;

            for (int pad = 0; pad < PadBank::numPads; ++pad)
            {
                if (pad == except)
                    continue;

                const auto info = pads.getPadInfo (pad);
                o.texts.push_back (info.name + "|" + info.path + "|" + info.status + (info.loading ? "|loading" : ""));
                o.lengths.push_back (info.lengthSeconds);
                o.sounds.push_back (info.hasSample);
            }

            return o;
        }

        // Lengths are compared exactly, which works because an untouched pad returns the same
        // stored value and nothing is computed again.
        bool operator== (const PadsObservation& other) const
        {
            return texts == other.texts && lengths == other.lengths && sounds == other.sounds;
        }

        // Lets the test framework print the texts when a comparison fails. Lengths and sounds are
        // not printed, so two observations that look alike in the message may differ there.
        friend std::ostream& operator<< (std::ostream& out, const PadsObservation& o)
        {
            for (const auto& text : o.texts)
                out << "[" << text << "] ";

            return out;
        }
    };

    /** A window over a loop with an undo history, linked to the file it was sliced from, and two
        loaded pads, with HOME in a temporary folder, the hostile files beside it and the pad
        loads watched. */
    class EditorHostileFiles : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure inside a helper ends just that helper; this macro makes the setup
            // stop as well.
            ASSERT_NO_FATAL_FAILURE (harness.playLoopWithHistory (1));

            for (int pad : { 0, 1 })
            {
                const auto sound = folder.getFile ("sound " + juce::String (pad) + ".wav");
                ASSERT_TRUE (AudioFileFixtures::write (sound, AudioFileFixtures::sine (2, 4410, EditorHarness::sampleRate), EditorHarness::sampleRate));
                // Waits for the load to finish, so the pads are at rest before a test records
                // them.
                ASSERT_TRUE (loadPadAndWait (pads(), watch, pad, sound.getFullPathName()));
                ASSERT_TRUE (pads().getPadInfo (pad).hasSample);
            }

            harness.runAudio (1);
            // Done last, so that the change count in the link is the one the engine has after the
            // loop, the pads and a block of audio. The setup writes no file at this path; the link
            // just holds its name.
            harness.processor.setSliceSource (folder.getFile ("sliced.wav").getFullPathName(), engine().status().changeCount);
        }

        LoopEngine& engine() { return harness.processor.getEngine(); }
        PadBank& pads() { return harness.processor.getPads(); }
        EngineObservation observeEngine() { return EngineObservation::of (engine()); }

        SliceSourceLink link() { return SliceSourceLink::of (harness.processor); }
        PadStrip& padStrip() { return probe.padStrip(); }

        // The processor must not outlive what it uses: the clock and the watch are declared before
        // the harness that attaches them, and HOME is redirected before anything could look there.
        ScopedHome home;
        TemporaryFolder folder;
        FakeEngineClock engineTime;
        PadLoadWatch watch; // before the processor: it outlives the pad bank's jobs
        EditorHarness harness { [this] (KestovanAudioProcessor& p) {
            engineTime.attachTo (p.getEngine());
            watch.attach (p.getPads());
        } };
        KestovanAudioProcessorEditorTestProbe probe { harness.editor() };
    };
}

//==============================================================================================
TEST_F (EditorHostileFiles, DroppedOnTheWindowEachIsRefusedAndLoopHistoryLinkAndPadsStay)
{
    // Recorded once before the loop, so a small change left by any of the files would also fail
    // the checks of those after it.
    const auto engineBefore = observeEngine();
    const auto padsBefore = PadsObservation::of (pads());
    const auto linkBefore = link();

    for (const auto& c : HostileFiles::allFiles (folder))
    {
        const juce::StringArray dropped { c.file.getFullPathName() };
        // A word that no refusal writes, so that LOAD FAIL has to come from this file and an
        // unchanged PLAY means nothing was said.
        harness.editor().setStatus ("PLAY");
        bool interested = false;

        {
            // The probe lives in its own block, so that the comparisons below are not part of what
            // it measures. The limit is the same 8 MB for every file, whatever size the file has
            // or claims.
            AllocationProbe memory;
            interested = harness.editor().isInterestedInFileDrag (dropped);

            if (interested)
                harness.editor().filesDropped (dropped, 400, 400);

            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        // Only the empty path names no file of either kind; the framework never drops it here.
        EXPECT_EQ (interested, c.file != juce::File()) << c.why;
        EXPECT_EQ (harness.status(), interested ? "LOAD FAIL" : "PLAY") << c.why;
        EXPECT_EQ (observeEngine(), engineBefore) << c.why;
        EXPECT_EQ (PadsObservation::of (pads()), padsBefore) << c.why;
        EXPECT_EQ (link(), linkBefore) << c.why;
    }

    // The window still takes a file it can read.
    const auto good = folder.getFile ("good.wav");
    // Without this last file, a window that refuses everything would pass the test.
    ASSERT_TRUE (AudioFileFixtures::write (good, AudioFileFixtures::sine (2, 8820, EditorHarness::sampleRate), EditorHarness::sampleRate));
    harness.editor().filesDropped ({ good.getFullPathName() }, 400, 400);
    EXPECT_EQ (harness.status(), "LOADED");
}

TEST_F (EditorHostileFiles, DroppedOnAnEmptyPadEachLeavesItEmptyWithItsWordAndTheRestAlone)
{
    // A failed load leaves its pad empty and says why on it; no other pad and nothing of the
    // loop changes.
    const std::map<juce::String, juce::String> padWord {
        { "missing", PadStatus::missing },
        { "folder", PadStatus::missing },
        { "not audio", PadStatus::cantRead },
        { "no samples", PadStatus::cantRead },
        { "FIFO", PadStatus::missing },
        { "device", PadStatus::missing },
        { "2 GHz", PadStatus::cantRead },
    };
    // The setup loads pads 0 and 1, so this one starts empty.
    constexpr int target = 4;

    auto& strip = padStrip();
    PadStripTestProbe stripProbe (strip);
    // The strip picks the pad from the place of the drop, so the middle of the target pad is used.
    const auto onTarget = stripProbe.pad (target).getBounds().getCentre();
    const auto engineBefore = observeEngine();
    const auto othersBefore = PadsObservation::of (pads(), target);

    for (const auto& c : HostileFiles::audioFiles (folder))
    {
        const juce::StringArray dropped { c.file.getFullPathName() };
        harness.editor().setStatus ("PLAY");
        const bool interested = strip.isInterestedInFileDrag (dropped);
        EXPECT_EQ (interested, c.file != juce::File()) << c.why;

        {
            AllocationProbe memory;

            if (interested)
            {
                // Read before the drop: a job that finished quickly would otherwise already be
                // counted, and the wait for one more would be in vain.
                const int finished = watch.getFinishedJobs();
                strip.filesDropped (dropped, onTarget.x, onTarget.y);
                // The wait also catches a load that hangs. A FIFO opened for reading, for example,
                // blocks until somebody writes to it.
                ASSERT_TRUE (watch.waitForFinishedJobs (finished + 1)) << c.why;
            }

            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        const auto info = pads().getPadInfo (target);

        if (interested)
        {
            EXPECT_EQ (harness.status(), "PAD LOAD") << c.why;
            // Looked up with at, which throws for an unknown case, so a new hostile file needs a
            // word of its own in the map. The empty path has none because the strip does not take
            // it.
            EXPECT_EQ (info.status, padWord.at (c.why)) << c.why;
        }
        else
        {
            // The word on the pad is not checked here, as it may still be the one from the file
            // before.
            EXPECT_EQ (harness.status(), "PLAY") << c.why;
        }

        EXPECT_FALSE (info.hasSample) << c.why;
        EXPECT_FALSE (info.loading) << c.why;
        EXPECT_EQ (info.lengthSeconds, 0.0) << c.why;
        EXPECT_EQ (observeEngine(), engineBefore) << c.why;
        EXPECT_EQ (PadsObservation::of (pads(), target), othersBefore) << c.why;
    }

    // A hostile loop file dropped on the strip is not the strip's: it goes to the window.
    for (const auto& c : HostileFiles::loopFiles (folder))
        EXPECT_FALSE (strip.isInterestedInFileDrag ({ c.file.getFullPathName() })) << c.why;
}

TEST_F (EditorHostileFiles, GivenOnTheCommandLineEachIsSkippedOrRefusedAndNothingChanges)
{
    const auto engineBefore = observeEngine();
    const auto padsBefore = PadsObservation::of (pads());
    const auto linkBefore = link();

    // What exists under the loop-file name is loaded and refused; what does not, or is no loop
    // file, is passed over without a word.
    const std::map<juce::String, juce::String> word {
        { "empty path", "PLAY" },
        { "missing", "PLAY" },
        { "folder", "PLAY" },
        { "empty", "LOAD FAIL" },
        { "version 3", "LOAD FAIL" },
        { "FIFO", "LOAD FAIL" },
        { "device", "LOAD FAIL" },
        { "too large", "LOAD FAIL" },
    };

    // Runs one file through the command line and compares everything with the state before the
    // first. The expected word is what separates a file that was tried from one that was passed
    // over.
    auto check = [&] (const HostileFiles::Case& c, const juce::String& expected) {
        harness.editor().setStatus ("PLAY");

        {
            AllocationProbe memory;
            probe.openCommandLineFile ({ "--verbose", c.file.getFullPathName().quoted() });
            // The load runs here and not in the call above, so the messages are delivered while
            // the probe is still measuring.
            EditorHarness::deliverPostedMessages();
            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        EXPECT_EQ (harness.status(), expected) << c.why;
        EXPECT_EQ (observeEngine(), engineBefore) << c.why;
        EXPECT_EQ (PadsObservation::of (pads()), padsBefore) << c.why;
        EXPECT_EQ (link(), linkBefore) << c.why;
    };

    for (const auto& c : HostileFiles::loopFiles (folder))
        check (c, word.at (c.why));

    // These do not have the name of a loop file, so none is tried, not even those that exist.
    for (const auto& c : HostileFiles::audioFiles (folder))
        check (c, "PLAY");
}

TEST_F (EditorHostileFiles, ChosenInTheLoadAndPadDialogsEachIsRefusedAndNothingElseChanges)
{
    const auto engineBefore = observeEngine();
    const auto linkBefore = link();

    for (const auto& c : HostileFiles::allFiles (folder))
    {
        harness.editor().setStatus ("PLAY");
        // Recorded anew for each file, right before its dialog opens.
        const auto padsBefore = PadsObservation::of (pads());
        harness.editor().loadLoopClicked();
        ASSERT_FALSE (probe.opened.empty());

        {
            AllocationProbe memory;
            // Answers the dialog that was opened last, which is the one from the click just above.
            probe.opened.back().choose (c.file);
            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        // A dialog that returns no file was cancelled: nothing is said.
        EXPECT_EQ (harness.status(), c.file == juce::File() ? "PLAY" : "LOAD FAIL") << c.why;
        EXPECT_EQ (observeEngine(), engineBefore) << c.why;
        EXPECT_EQ (PadsObservation::of (pads()), padsBefore) << c.why;
        EXPECT_EQ (link(), linkBefore) << c.why;
    }

    // The pad dialog passes over what is no file; what is one loads and fails on its pad alone.
    const std::map<juce::String, juce::String> padWord {
        { "not audio", PadStatus::cantRead },
        { "no samples", PadStatus::cantRead },
        { "FIFO", PadStatus::missing },
        { "device", PadStatus::missing },
        { "2 GHz", PadStatus::cantRead },
    };
    constexpr int target = 6;
    PadStripTestProbe stripProbe (padStrip());
    // Leaves out the target pad, whose word is expected to change; all the others have to stay as
    // they are.
    const auto othersBefore = PadsObservation::of (pads(), target);
    const TemporaryFolder padFolder; // the files above stay where they are

    for (const auto& c : HostileFiles::audioFiles (padFolder))
    {
        harness.editor().setStatus ("PLAY");
        // A case without an entry in the map is one that the dialog passes over, so the lookup
        // also decides whether there is a job to wait for.
        const auto word = padWord.find (c.why);
        const bool loads = word != padWord.end();

        {
            AllocationProbe memory;
            const int finished = watch.getFinishedJobs();
            // Hands the file over as if the pad's dialog had returned it; no dialog is opened in
            // this part.
            stripProbe.fileChosen (target, c.file);

            if (loads)
                ASSERT_TRUE (watch.waitForFinishedJobs (finished + 1)) << c.why;

            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        const auto info = pads().getPadInfo (target);
        EXPECT_EQ (harness.status(), loads ? "PAD LOAD" : "PLAY") << c.why;
        // A file that is passed over expects a pad without a word. This holds as long as no
        // earlier file has left one there, so the ignored cases have to come before those that
        // load.
        EXPECT_EQ (info.status, loads ? word->second : juce::String()) << c.why;
        EXPECT_FALSE (info.hasSample || info.loading) << c.why;
        EXPECT_EQ (observeEngine(), engineBefore) << c.why;
        EXPECT_EQ (PadsObservation::of (pads(), target), othersBefore) << c.why;
    }
}

// Stands apart from the fixture above because that one sets up a loop, and SLICE asks for a file
// only when there is none.
TEST (EditorHostileSliceFiles, ChosenInTheSliceDialogEachIsRefusedAndNoSlicerOpens)
{
    // Without a loop SLICE asks for a file; what names no file was a cancelled dialog.
    const std::map<juce::String, juce::String> word {
        { "empty path", "PLAY" },
        { "missing", "PLAY" },
        { "folder", "PLAY" },
        { "not audio", "LOAD FAIL" },
        { "no samples", "LOAD FAIL" },
        { "FIFO", "LOAD FAIL" },
        { "device", "LOAD FAIL" },
        { "2 GHz", "LOAD FAIL" },
    };

    // Declared before the harness, so that HOME already points to the temporary folder when the
    // processor is created.
    ScopedHome home;
    TemporaryFolder folder;
    EditorHarness harness;
    KestovanAudioProcessorEditorTestProbe probe { harness.editor() };
    // Lets the engine handle a first block before its state is recorded.
    harness.runAudio (1);
    const auto engineBefore = EngineObservation::of (harness.processor.getEngine());

    for (const auto& c : HostileFiles::audioFiles (folder))
    {
        harness.editor().setStatus ("PLAY");
        harness.editor().sliceClicked();
        ASSERT_FALSE (probe.opened.empty()) << c.why;

        {
            AllocationProbe memory;
            probe.opened.back().choose (c.file);
            EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        }

        // A file that cannot be read must not be taken for one that is merely too long, which
        // would open the slicer on it.
        EXPECT_EQ (probe.slicer(), nullptr) << c.why;
        EXPECT_EQ (harness.status(), word.at (c.why)) << c.why;
        EXPECT_EQ (EngineObservation::of (harness.processor.getEngine()), engineBefore) << c.why;
        // No link may be left behind either, since no loop was made from the file.
        EXPECT_TRUE (harness.processor.getSliceSourcePath().isEmpty()) << c.why;
    }
}
