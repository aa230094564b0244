/*
 * Checks what leaves the slicer: a selection installed as the engine's loop, and a slice written
 * to disk and loaded into a pad. A test opens the slicer over a synthetic source with openOn, acts
 * through a key, a button or sendToPad, and then reads the engine's status, the preview's flags,
 * the info line and the slices folder. Calls to onClose collect in a list the tests share with the
 * fixture, so a test that opens several slicers clears it in between. Return acts at once, while a
 * triggered button click takes effect only after posted messages are delivered.
 */
#include "editor/faceplate/FaceplatePalette.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/PadSliceFileTestProbe.h"
#include "fixtures/ScopedHome.h"
#include "fixtures/SlicerFixture.h"
#include "fixtures/WavFixtures.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
    constexpr double rate = 44100.0;
    // 176400 samples, well away from the 10000 of the loop installed in SetUp, so a replaced loop
    // shows in the length alone.
    constexpr int fourSeconds = 4 * 44100;

    juce::Colour colourOf (juce::Label& label) { return label.findColour (juce::Label::textColourId); }

    using WavFixtures::chunkId;
    using WavFixtures::le16;
    using WavFixtures::le32;

    /** A slicer on a prepared processor with HOME in a temporary folder, so that pad slices land
        in its Documents/Tapewise/Pad Slices; the engine has a loop of its own to be replaced. */
    class SlicerOutput : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::AudioBuffer<float> old (2, 10000);
            old.clear();
            engine().installLoop (old, 10000, false, {}, {});
        }

        LoopEngine& engine() { return fixture.processor.getEngine(); }
        SlicePreviewPlayer& preview() { return fixture.processor.getSlicePreview(); }
        juce::File slicesFolder() const { return home.getFolder().getChildFile ("Documents/Tapewise/Pad Slices"); }

        // Opens the slicer and appends the argument of each onClose call to closes: true when the
        // loop was set, false when the panel was left without setting it. The reference is to the
        // slicer just opened, so a test takes a new one, and a new probe, after opening again.
        SlicerComponent& openOn (std::shared_ptr<SliceSource> source)
        {
            auto& slicer = fixture.open (std::move (source));
            slicer.onClose = [this] (bool set) { closes.push_back (set); };
            return slicer;
        }

        // Lists files of any name, so a half-written or temporary file left in the folder counts
        // as well as a finished slice. A folder that doesn't exist gives an empty list.
        juce::Array<juce::File> slicesWritten() const
        {
            return slicesFolder().findChildFiles (juce::File::findFiles, false, "*");
        }

        // Must stay above fixture: members are built in this order and destroyed in reverse, so
        // HOME is already redirected when the processor is built and stays so until it is gone.
        ScopedHome home;
        SlicerFixture fixture;
        std::vector<bool> closes;
    };
}

//==============================================================================================
TEST_F (SlicerOutput, SetAsLoopInstallsTheSeamTreatedSelectionAndPlaysOnlyWhenThePreviewDid)
{
    // The previewing pass comes first and ends with the engine playing, so the second pass also
    // shows that an install without a preview doesn't leave the engine playing.
    for (const bool previewing : { true, false })
    {
        closes.clear();
        // A ramp from 0 to 0.499 that repeats every 500 samples, so audio taken from a slightly
        // wrong place has a different value: sample 100 is 0.1 and the last one, 176399, is 0.399.
        openOn (makeLoopSource (fourSeconds, rate, [] (int i) { return 0.001f * (float) (i % 500); }));
        auto probe = fixture.probe();
        preview().previewPlaying.store (previewing);

        juce::AudioBuffer<float> expected (2, fourSeconds);
        // The slicer took the first source, so an equal one is built here and rendered with the
        // panel's own seam mode and the engine's fade length. That gives the audio the install
        // should hold.
        makeLoopSource (fourSeconds, rate, [] (int i) { return 0.001f * (float) (i % 500); })
            ->renderLoop (0, fourSeconds, probe.seamMode(), engine().getFadeLength(), expected);
        EXPECT_EQ (probe.seamMode(), 0) << "the whole current loop blends what follows END into its start";

        // Return, as SET AS LOOP does, but at once: the processor's timer, which a run of the
        // message loop may fire, lets go of a closed source and withdraws the close request.
        fixture.slicer().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        const auto status = engine().status();
        EXPECT_EQ (closes, std::vector<bool> { true }) << previewing;
        EXPECT_EQ (status.loopLength, fourSeconds);
        // The new loop starts a history of its own; nothing can be undone back to the loop it
        // replaced.
        EXPECT_EQ (status.undoSize, 0u);
        EXPECT_EQ (status.redoSize, 0u);
        EXPECT_EQ (status.state == LoopEngine::playing, previewing);
        EXPECT_FALSE (preview().previewPlaying.load());
        EXPECT_TRUE (preview().closeRequested.load());

        // The values must match exactly, so the install may not scale or resample the rendered
        // audio. Samples 0 and 100 lie at the start, where the seam is blended, and the other two
        // check the middle and the last sample.
        for (int i : { 0, 100, 100000, fourSeconds - 1 })
            EXPECT_EQ (engine().getLoopBuffer().getSample (1, i), expected.getSample (1, i)) << i;
    }
}

// A second Return, Escape after Return, or a key repeat queued behind the install must not install
// again or report a second end after the player let go.
TEST_F (SlicerOutput, TheSlicerFinishesOnlyOnce)
{
    // Each entry lists the keys in order, true for Return and false for Escape. Only the first may
    // count, so its value is also the one close expected.
    const std::pair<const char*, std::vector<bool>> orders[] = {
        { "two Returns", { true, true } },
        { "Return, then Escape", { true, false } },
        { "Escape, then Return", { false, true } },
    };

    for (const auto& [what, sets] : orders)
    {
        closes.clear();
        auto& slicer = openOn (makeLoopSource (fourSeconds, rate));
        preview().previewPlaying.store (true);
        // Minus one means that no count has been taken yet.
        int changes = -1;

        for (const bool set : sets)
        {
            slicer.keyPressed (juce::KeyPress (set ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));

            // The count is read after the first key, not before it, because a first Return
            // installs a loop and changes it. Later keys must leave it there, which also proves
            // that Return after Escape installs nothing.
            if (changes < 0)
                changes = engine().status().changeCount;

            // The player would start the loop again from elsewhere; a second install must not
            // stop it.
            preview().previewPlaying.store (true);
        }

        EXPECT_EQ (closes, std::vector<bool> { sets.front() }) << what;
        EXPECT_EQ (engine().status().changeCount, changes) << what;
    }
}

// Covers two failures, a rate that no longer matches and a failed allocation. In both the panel
// stays open with a message in its info line, so the user can try again.
TEST_F (SlicerOutput, ALoopThatCannotBeSetLeavesTheEngineAndThePanelAsTheyWere)
{
    // The host prepared the engine at another rate while the panel was open: the selection would
    // play at the wrong speed.
    {
        auto& slicer = openOn (makeLoopSource (fourSeconds, rate));
        // The source stays at 44100 Hz, so its 176400 samples would last 3.675 s at 48000 Hz
        // instead of 4 s.
        fixture.processor.prepareToPlay (48000.0, 512);
        // Taken after prepareToPlay, so that anything the new rate changes in the engine isn't put
        // down to the key press.
        const auto before = engine().status();
        auto probe = fixture.probe();
        preview().previewPlaying.store (true);
        slicer.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        EXPECT_EQ (probe.info().getText(), "Couldn't set the loop.");
        EXPECT_FALSE (preview().previewPlaying.load()) << "the preview has stopped";
        EXPECT_TRUE (closes.empty());
        EXPECT_EQ (engine().status().changeCount, before.changeCount);
        EXPECT_EQ (engine().status().loopLength, before.loopLength);

        // Back at the panel's rate it goes through.
        fixture.processor.prepareToPlay (rate, 512);
        // triggerClick only posts the click, so the messages have to be delivered before closes
        // can be checked.
        probe.setLoop().triggerClick();
        EditorHarness::deliverPostedMessages();
        EXPECT_EQ (closes, std::vector<bool> { true });
    }

    // Out of memory while building the loop.
    closes.clear();
    // By now the engine holds the loop set at the end of the block above. The next source is half
    // as long, so a loop installed by mistake would change the length as well as the count.
    const auto changes = engine().status().changeCount;
    const auto length = engine().status().loopLength;
    auto& slicer = openOn (makeLoopSource (fourSeconds / 2, rate));
    auto probe = fixture.probe();
    probe.failLoopBuffer();
    slicer.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (probe.info().getText(), "Not enough memory to build the loop.");
    EXPECT_TRUE (closes.empty());
    EXPECT_EQ (engine().status().changeCount, changes);
    EXPECT_EQ (engine().status().loopLength, length);
}

//==============================================================================================
TEST_F (SlicerOutput, APadSliceLastsFromFiveMillisecondsToSixtySeconds)
{
    // Two seconds more than the longest pad slice, so that the selection of 60 s and one sample,
    // starting at 1000, isn't clamped by the end of the source.
    openOn (makeFileSource (62 * 44100, rate));
    auto probe = fixture.probe();

    struct Case
    {
        int length;
        // Null when the length is accepted.
        const char* problem;
    };

    // Five milliseconds are 220.5 samples at this rate and the limit drops the half: 220 passes
    // and 219 doesn't. At the other end 60 s, 2646000 samples, still pass and one more is refused.
    for (const auto& c : { Case { 219, "Selection too short for a pad (under 5 ms)." }, Case { 220, nullptr },
                           Case { 60 * 44100, nullptr },
                           Case { 60 * 44100 + 1, "Too long for a pad: one-hits can be up to 60 s." } })
    {
        probe.setSelection (1000, 1000 + c.length);
        // A marker text and colour, to show that an accepted length leaves the info line untouched
        // while a refused one changes both.
        probe.info().setText ("before", juce::dontSendNotification);
        probe.info().setColour (juce::Label::textColourId, juce::Colours::white);
        EXPECT_EQ (probe.checkPadLength(), c.problem == nullptr) << c.length;
        EXPECT_EQ (probe.info().getText(), c.problem != nullptr ? juce::String (c.problem) : "before") << c.length;
        EXPECT_EQ (colourOf (probe.info()), c.problem != nullptr ? FaceplatePalette::errorText : juce::Colours::white)
            << c.length;
    }

    // The same check guards the sending itself: 219 samples are refused before a file is written.
    probe.setSelection (1000, 1219);
    EXPECT_FALSE (fixture.slicer().sendToPad (0));
    EXPECT_TRUE (slicesWritten().isEmpty());
}

// Pads are numbered from 0 to 7 here, so -1 and 8 are the nearest numbers outside.
TEST_F (SlicerOutput, APadOutsideTheEightDoesNothing)
{
    auto& slicer = openOn (makeLoopSource (fourSeconds, rate));
    auto probe = fixture.probe();
    // One second is a valid pad length, which leaves the pad number as the only reason to refuse.
    probe.setSelection (0, 44100);
    const auto info = probe.info().getText();

    for (int pad : { -1, 8 })
    {
        EXPECT_FALSE (slicer.sendToPad (pad)) << pad;
        EXPECT_EQ (probe.info().getText(), info) << pad;
    }

    // Not even the folder is made, so the pad number must be checked before anything touches the
    // disk.
    EXPECT_FALSE (slicesWritten().size() > 0 || slicesFolder().exists());
}

TEST_F (SlicerOutput, SendToPadWritesTheSliceAndLoadsItIntoThePad)
{
    auto& slicer = openOn (makeLoopSource (fourSeconds, rate));
    auto probe = fixture.probe();
    probe.setSelection (66150, 66150 + 44100); // 1.5 s for 1 s

    ASSERT_TRUE (slicer.sendToPad (2));
    // The name holds the source's label and the start in minutes, seconds and milliseconds: 66150
    // / 44100 = 1.5 s gives 0m01.500s.
    const auto file = slicesFolder().getChildFile ("Loop 0m01.500s.wav");
    // The text counts pads from 1, so index 2 reads as pad 3.
    EXPECT_EQ (probe.info().getText(), "Sent 1.000 s to pad 3   (Loop 0m01.500s.wav)");
    EXPECT_EQ (colourOf (probe.info()), FaceplatePalette::successText);
    EXPECT_EQ (fixture.processor.getPads().getPadInfo (2).path, file.getFullPathName());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // 104 bytes come before the samples, then 44100 frames of 2 channels at 4 bytes each: 352904
    // bytes in all. The RIFF size at byte 4 leaves out its own 8-byte header, hence 96.
    ASSERT_EQ ((juce::int64) bytes.getSize(), 104 + 8 * 44100);
    EXPECT_EQ (chunkId (bytes, 0), "RIFF");
    EXPECT_EQ (le32 (bytes, 4), (juce::uint32) (96 + 8 * 44100));
    // The JUNK chunk takes 8 + 52 bytes from byte 12, so the format chunk starts at 72 and its
    // fields at 80. With 16 bytes of fields the data chunk follows at 96 and the samples at 104.
    EXPECT_EQ (chunkId (bytes, 12), "JUNK");
    EXPECT_EQ (le32 (bytes, 16), 52u);
    EXPECT_EQ (le16 (bytes, 80), 3) << "IEEE floating point";
    EXPECT_EQ (le16 (bytes, 82), 2);
    EXPECT_EQ (le32 (bytes, 84), 44100u);
    EXPECT_EQ (le16 (bytes, 94), 32);
    EXPECT_EQ (chunkId (bytes, 96), "data");

    // The same start again takes the next free name; the panel stays open.
    ASSERT_TRUE (slicer.sendToPad (5));
    EXPECT_EQ (probe.info().getText(), "Sent 1.000 s to pad 6   (Loop 0m01.500s(2).wav)");
    EXPECT_TRUE (slicesFolder().getChildFile ("Loop 0m01.500s(2).wav").existsAsFile());
    EXPECT_TRUE (closes.empty());
}

TEST_F (SlicerOutput, AFileSliceIsNamedAfterItsFileAndItsStart)
{
    auto source = makeFileSource (70 * 44100, rate);
    // Only the last extension is dropped for the slice's name, so "Drum Loop.final" keeps its dot.
    // The path has to be set before the slicer sends the slice.
    source->path = "/music/Drum Loop.final.wav";
    auto& slicer = openOn (source);
    auto probe = fixture.probe();
    // 65.25 s is one minute and 5.25 s, which the name writes as 1m05.250s.
    probe.setSelection (65 * 44100 + 11025, 65 * 44100 + 11025 + 4410); // 65.25 s for 0.1 s

    ASSERT_TRUE (slicer.sendToPad (0));
    EXPECT_TRUE (slicesFolder().getChildFile ("Drum Loop.final 1m05.250s.wav").existsAsFile());
    EXPECT_EQ (probe.info().getText(), "Sent 0.100 s to pad 1   (Drum Loop.final 1m05.250s.wav)");
}

TEST_F (SlicerOutput, ASliceThatCannotBeWrittenLeavesNoFileAndThePadAsItWas)
{
    using Stage = PadSliceFileTestProbe::Stage;

    // arrange prepares the disk before the slicer opens; hook receives the slice file before it is
    // saved and is null when the disk alone causes the failure.
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void (PadSliceFile&)> hook;
        juce::String text;
    };

    const auto documents = home.getFolder().getChildFile ("Documents");
    // Makes a hook that throws bad_alloc when the save reaches the given stage and lets the other
    // stages pass.
    const auto failAt = [] (Stage failing) {
        return [failing] (PadSliceFile& slice) {
            PadSliceFileTestProbe (slice).onStage ([failing] (Stage stage) {
                if (stage == failing)
                    throw std::bad_alloc();
            });
        };
    };

    const Case cases[] = {
        // Tests run as root, whom no permission stops: a file where the folder should be does.
        { "a file in the folder's place",
          [&] { ASSERT_TRUE (documents.createDirectory() && documents.getChildFile ("Tapewise").replaceWithText ("x")); },
          nullptr, "Couldn't write the slice file to " + documents.getFullPathName() + "/Tapewise/Pad Slices" },
        { "no memory to render", [] {}, failAt (Stage::rendering), "Not enough memory for that slice." },
        { "no memory for the writer's buffer", [] {}, failAt (Stage::writingSamples), "Not enough memory for that slice." },
    };

    for (const auto& c : cases)
    {
        // Clears away what the case before left, above all the file that blocks the folder; with
        // it in place the memory cases would fail for the wrong reason.
        documents.deleteRecursively();
        c.arrange();
        auto& slicer = openOn (makeLoopSource (fourSeconds, rate));
        auto probe = fixture.probe();
        probe.setSelection (0, 44100);
        probe.beforePadSliceSave (c.hook);

        // The line keeps the green of an earlier "Sent" line.
        probe.info().setColour (juce::Label::textColourId, FaceplatePalette::successText);

        EXPECT_FALSE (slicer.sendToPad (4)) << c.what;
        EXPECT_EQ (probe.info().getText(), c.text) << c.what;
        EXPECT_EQ (colourOf (probe.info()), FaceplatePalette::successText) << c.what;
        // A failure while samples are being written must also remove the file already begun.
        EXPECT_TRUE (slicesWritten().isEmpty()) << c.what;
        EXPECT_EQ (fixture.processor.getPads().getPadInfo (4).path, "") << c.what;
    }
}
