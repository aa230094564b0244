/*
 * Saves slices of a generated ramp to real files and checks the names, bytes, folders and results
 * that PadSliceFile gives. The fixture keeps the home and the slice folder inside one temporary
 * folder. A PadSliceFile built with a folder writes there, while one built without goes through
 * the lookup of the documents folder. Failures are provoked inside save by the probe's stage hook,
 * by a file size limit or by a file that blocks the folder. Each must come back as a Result, with
 * no file of the slice's own left behind.
 */
#include "engine/slicer/PadSliceFile.h"
#include "fixtures/AudioBuffers.h"
#include "fixtures/PadSliceFileTestProbe.h"
#include "fixtures/ScopedEnvironment.h"
#include "fixtures/ScopedHome.h"
#include "fixtures/SlicerFixture.h"
#include "fixtures/TemporaryFolder.h"
#include "fixtures/WavFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <sys/resource.h>

namespace
{
    using Stage = PadSliceFileTestProbe::Stage;

    /** A source whose samples run past ±1 (a slice is never clipped) and differ at every index and
        in each channel. */
    std::shared_ptr<SliceSource> rampSource (int length, double sampleRate, bool wraps, const juce::String& path = {})
    {
        // Left passes 1 at index 100 (0.01 * 101) and right passes -1 at index 50 (-0.02 * 51).
        // Counting from k + 1 keeps the first sample away from zero.
        const auto ramp = makeAudio (2, length, [] (int k, int c) { return (c == 0 ? 0.01f : -0.02f) * (float) (k + 1); });
        return sliceSourceOf (ramp, sampleRate, wraps, path);
    }

    using WavFixtures::chunkId;
    using WavFixtures::le16;
    using WavFixtures::le32;

    juce::Array<juce::File> everythingIn (const juce::File& folder)
    {
        // Searches all levels and lists folders as well as files, so a stray subfolder also
        // changes the counts. Links are not followed, which keeps the search inside the folder.
        return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    }

    /** Every test runs with its home in a temporary folder, so that none can write to the real
        one, even by falling back to the documents folder. */
    class PadSliceFiles : public ::testing::Test
    {
    protected:
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is written when
        // there is no temporary folder.
        void SetUp() override { ASSERT_TRUE (temporary.getFolder().isDirectory()); }

        // The order of these members matters: the paths are made from `temporary`, and `sandbox`
        // needs `home`. Destruction runs the other way, so the sandbox ends while the temporary
        // folder still exists.
        TemporaryFolder temporary;
        const juce::File home = temporary.getFile ("home");
        const juce::File folder = temporary.getFile ("slices");
        ScopedHome sandbox { home };
    };

    /** Writes to files beyond `bytes` fail for as long as it lives, as on a full disk. */
    class ScopedFileSizeLimit
    {
    public:
        // The limit holds for the whole process, so an instance should live only around the call
        // under test. The old limit is read first so that the destructor can put it back.
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN); // else the process is killed
            // Only the soft limit is lowered. The hard limit stays, because a process without
            // privileges could not raise it again.
            const rlimit limited { bytes, previous.rlim_max };
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            // The limit is lifted before the handler returns; in the other order a write in
            // between could still kill the process.
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}

//==============================================================================================
TEST (PadSliceFile, PadSlicesLastFromFiveMillisecondsToSixtySeconds)
{
    struct Case
    {
        double rate;
        int minimum, maximum;
    };
    // The minimum is 0.005 times the rate as a whole number: at 44100 that is 220.5, which becomes
    // 220. The maximum is 60 times the rate.
    const Case cases[] = { { 44100.0, 220, 2646000 }, { 48000.0, 240, 2880000 }, { 96000.0, 480, 5760000 }, { 22050.0, 110, 1323000 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PadSliceFile::getMinimumLength (c.rate), c.minimum) << c.rate;
        EXPECT_EQ (PadSliceFile::getMaximumLength (c.rate), c.maximum) << c.rate;
    }
}

TEST (PadSliceFile, NamesTheSliceAfterItsSourceAndItsStart)
{
    // In the time, the colon becomes "m" and an "s" is added. A source that wraps is called "Loop"
    // whatever its path. Otherwise the file name is used without its last extension only, so "Drum
    // Loop.final.wav" keeps ".final", and characters such as : ? * | are dropped. Backslashes
    // separate folders too.
    struct Case
    {
        bool wraps;
        const char* path;
        const char* startTime;
        juce::String name;
    };
    // clang-format off
    const Case cases[] = {
        { true,  "",                              "0:01.500", "Loop 0m01.500s" },
        { true,  "/music/Take.wav",               "0:00.000", "Loop 0m00.000s" },
        { false, "/music/Drum Loop.final.wav",    "1:05.250", "Drum Loop.final 1m05.250s" },
        { false, "/music/Kick",                   "0:02.000", "Kick 0m02.000s" },
        { false, "C:\\Samples\\Snare.aif",        "0:00.250", "Snare 0m00.250s" },
        { false, "/music/a:b?c*d|e\"f<g>.flac",   "2:10.125", "abcdefg 2m10.125s" },
        { false, "/music/Take (3).wav",           "0:01.000", "Take (3) 0m01.000s" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // Ten frames are enough even for "1:05.250": the time in the name is the text passed in,
        // and is not worked out from the source.
        const auto source = rampSource (10, 44100.0, c.wraps, c.path);
        EXPECT_EQ (PadSliceFile::makeName (*source, c.startTime), c.name) << c.path;
    }
}

TEST (PadSliceFile, ALongNameIsCutToWhatAFileNameMayHold)
{
    const auto longPath = "/music/" + juce::String::repeatedString ("a", 200) + ".wav";
    const auto cutByCharacters = PadSliceFile::makeName (*rampSource (10, 44100.0, false, longPath), "0:01.500");
    EXPECT_EQ (cutByCharacters.length(), 128);
    EXPECT_TRUE (cutByCharacters.startsWith ("aaaa"));

    // 80 characters of three bytes each: short enough in characters, too long in bytes.
    const auto widePath = "/music/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 80) + ".wav";
    const auto cutByBytes = PadSliceFile::makeName (*rampSource (10, 44100.0, false, widePath), "0:01.500");
    // With " 0m01.500s" the full name would be 240 + 10 = 250 bytes but only 90 characters, so the
    // limit of 128 characters would not catch it. A file name on common Linux file systems holds
    // 255 bytes, and 243 leave 12 for ".wav" and a number such as "(2)".
    EXPECT_LE (cutByBytes.getNumBytesAsUTF8(), 243u);
    EXPECT_TRUE (cutByBytes.startsWith (juce::String::fromUTF8 ("\xe9\x9f\xb3")));
}

//==============================================================================================
TEST_F (PadSliceFiles, ASliceAtTheSameStartAgainGetsTheNextFreeNumber)
{
    const auto source = rampSource (1000, 44100.0, true);
    const char* expected[] = { "Loop 0m01.500s.wav", "Loop 0m01.500s(2).wav", "Loop 0m01.500s(3).wav" };

    for (auto* name : expected)
    {
        // A new object each time, so the free number has to come from looking in the folder and
        // not from a count kept in the object.
        PadSliceFile slice (folder);
        ASSERT_EQ (slice.save (*source, 0, 500, "0:01.500"), PadSliceFile::Result::written) << name;
        EXPECT_EQ (slice.getFile(), folder.getChildFile (name));
        EXPECT_TRUE (slice.getFile().existsAsFile()) << name;
    }

    EXPECT_EQ (everythingIn (folder).size(), 3);
}

TEST_F (PadSliceFiles, TheFileIsAStereoFloatWaveOfTheFadedSliceAndNothingElse)
{
    struct Case
    {
        double rate;
        int fadeIn, fadeOut;
    };
    // The fades are 0.5 ms in and 5 ms out, as whole frames: 22.05 becomes 22 and 220.5 becomes
    // 220 at 44100.
    const Case cases[] = { { 44100.0, 22, 220 }, { 48000.0, 24, 240 } };
    // Starting at 100 and not at 0 makes a writer that ignored the start fail the sample
    // comparison.
    constexpr int start = 100, length = 1000;

    for (const auto& c : cases)
    {
        const auto source = rampSource (2000, c.rate, false, "/music/Ramp.wav");
        // One folder per rate, because both slices have the same name and the second would
        // otherwise get a number.
        PadSliceFile slice (folder.getChildFile (juce::String (c.rate)));
        ASSERT_EQ (slice.save (*source, start, length, "0:00.002"), PadSliceFile::Result::written) << c.rate;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (slice.getFile().loadFileAsData (bytes));
        const juce::uint32 dataBytes = length * 8;
        // The 104 bytes before the samples are 12 for RIFF and WAVE, 8 + 52 for JUNK, 8 + 16 for
        // "fmt " and 8 for the head of "data". Each frame takes 8 bytes, two channels of 4.
        ASSERT_EQ (bytes.getSize(), 104u + dataBytes);
        EXPECT_EQ (PadSliceFile::getFileSize (length), 104 + (juce::int64) dataBytes);

        EXPECT_EQ (chunkId (bytes, 0), "RIFF");
        // A RIFF size leaves out its own first 8 bytes, so 104 + 8000 bytes are stored as 8096.
        EXPECT_EQ (le32 (bytes, 4), dataBytes + 96);
        EXPECT_EQ (chunkId (bytes, 8), "WAVE");
        EXPECT_EQ (chunkId (bytes, 12), "JUNK");
        EXPECT_EQ (le32 (bytes, 16), 52u);

        for (size_t i = 20; i < 72; ++i)
            EXPECT_EQ (static_cast<const char*> (bytes.getData())[i], 0) << i;

        EXPECT_EQ (chunkId (bytes, 72), "fmt ");
        EXPECT_EQ (le32 (bytes, 76), 16u);
        EXPECT_EQ (le16 (bytes, 80), 3); // IEEE floating point
        EXPECT_EQ (le16 (bytes, 82), 2);
        EXPECT_EQ (le32 (bytes, 84), (juce::uint32) c.rate);
        EXPECT_EQ (le32 (bytes, 88), (juce::uint32) (8 * c.rate));
        EXPECT_EQ (le16 (bytes, 92), 8);
        EXPECT_EQ (le16 (bytes, 94), 32);
        EXPECT_EQ (chunkId (bytes, 96), "data");
        EXPECT_EQ (le32 (bytes, 100), dataBytes);

        juce::AudioBuffer<float> expected;
        // The expected samples come from the same source's renderSlice, so this checks which fades
        // are used and how they are written, not the shape of a fade.
        source->renderSlice (start, length, c.fadeIn, c.fadeOut, expected);

        for (int k = 0; k < length; ++k)
            for (int channel = 0; channel < 2; ++channel)
            {
                // Channels are interleaved: frame 2 of the right channel is at 104 + 16 + 4 = 124.
                const auto offset = (size_t) (104 + 8 * k + 4 * channel);
                const auto sample = le32 (bytes, offset);
                float value;
                std::memcpy (&value, &sample, sizeof (value));
                // Compared without tolerance, since a float file stores the rendered values bit
                // for bit.
                ASSERT_EQ (value, expected.getSample (channel, k)) << c.rate << " " << k << " " << channel;
            }

        // The pads read it as any WAV file: two channels at the source's rate.
        juce::WavAudioFormat wav;
        // The reader takes ownership of the stream, hence release(); `true` has it deleted even if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (slice.getFile().createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (reader->lengthInSamples, length);
        EXPECT_TRUE (reader->usesFloatingPointData);
    }
}

TEST_F (PadSliceFiles, ANameOfWideCharactersStillMakesAFile)
{
    const auto widePath = "/music/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 80) + ".wav";
    const auto source = rampSource (1000, 44100.0, false, widePath);

    // The second round adds "(2)" to a name already cut to the byte limit, and that longer name
    // must still fit.
    for (int i = 0; i < 2; ++i)
    {
        PadSliceFile slice (folder);
        EXPECT_EQ (slice.save (*source, 0, 500, "0:01.500"), PadSliceFile::Result::written) << i;
        EXPECT_TRUE (slice.getFile().existsAsFile()) << i;
    }
}

TEST_F (PadSliceFiles, AFileTheDiskCannotHoldIsDeletedAndReported)
{
    // 1000 frames stay in the stream's buffer until its destructor, which reports nothing;
    // 10000 frames are written through while the writer is still there.
    for (int length : { 1000, 10000 })
    {
        const auto source = rampSource (length, 44100.0, true);
        PadSliceFile slice (folder);
        // Made beforehand, so that a failure can only come from the file itself.
        ASSERT_TRUE (folder.createDirectory());

        auto result = PadSliceFile::Result::written;
        {
            // Even the shorter slice needs 104 + 8000 bytes and so passes 4096. The limit ends
            // before the checks, so it does not touch what the test itself writes.
            ScopedFileSizeLimit diskFull (4096);
            result = slice.save (*source, 0, length, "0:00.000");
        }

        EXPECT_EQ (result, PadSliceFile::Result::couldNotWrite) << length;
        EXPECT_FALSE (slice.getFile().exists()) << length;
        EXPECT_TRUE (everythingIn (folder).isEmpty()) << length;
    }
}

TEST_F (PadSliceFiles, ANameTakenAfterItWasChosenIsLeftToItsOwner)
{
    const auto source = rampSource (1000, 44100.0, true);
    PadSliceFile slice (folder);
    // The hook runs inside save once the name is chosen but before the file is opened, so the
    // other file appears in exactly that gap.
    PadSliceFileTestProbe (slice).onStage ([&slice] (Stage stage) {
        if (stage == Stage::opening)
            slice.getFile().replaceWithText ("someone else's");
    });

    // save must not overwrite the other file, delete it as its own leftover, or move on to "(2)".
    EXPECT_EQ (slice.save (*source, 0, 500, "0:01.500"), PadSliceFile::Result::couldNotWrite);
    EXPECT_EQ (slice.getFile(), folder.getChildFile ("Loop 0m01.500s.wav"));
    EXPECT_EQ (slice.getFile().loadFileAsString(), "someone else's");
    EXPECT_EQ (everythingIn (folder).size(), 1);
}

TEST_F (PadSliceFiles, RunningOutOfMemoryIsReportedAndLeavesNoFile)
{
    const auto source = rampSource (1000, 44100.0, true);

    // The exception thrown by the hook stands in for a failed allocation at that stage. save has
    // to catch it and return a result, and whatever it had begun to write must be gone.
    for (auto failing : { Stage::rendering, Stage::opening, Stage::writingSamples })
    {
        PadSliceFile slice (folder);
        PadSliceFileTestProbe (slice).onStage ([failing] (Stage stage) {
            if (stage == failing)
                throw std::bad_alloc();
        });

        EXPECT_EQ (slice.save (*source, 0, 500, "0:01.500"), PadSliceFile::Result::outOfMemory) << (int) failing;
        EXPECT_TRUE (everythingIn (folder).isEmpty()) << (int) failing;
    }
}

//==============================================================================================
TEST_F (PadSliceFiles, TheFolderIsTapewisePadSlicesInTheDocumentsFolder)
{
    const auto configured = temporary.getFile ("configured");
    const auto xdgConfig = temporary.getFile ("xdg-config");
    const auto homeUserDirs = home.getChildFile (".config/user-dirs.dirs");
    const auto xdgUserDirs = xdgConfig.getChildFile ("user-dirs.dirs");

    struct Case
    {
        const char* what;
        std::optional<juce::String> documentsVariable, configVariable;
        // An empty text means that the file is not written at all for that case.
        juce::String homeUserDirsText, xdgUserDirsText;
        juce::File documents;
    };
    const auto quoted = [] (const juce::File& f) { return "XDG_DOCUMENTS_DIR=\"" + f.getFullPathName() + "\"\n"; };
    // An absolute XDG_DOCUMENTS_DIR in the environment wins. Next comes user-dirs.dirs, from
    // XDG_CONFIG_HOME if set and otherwise from ~/.config, where the last entry counts. Relative
    // paths and commented entries are passed over, which leaves ~/Documents.
    const Case cases[] = {
        { "nothing set", std::nullopt, std::nullopt, {}, {}, home.getChildFile ("Documents") },
        { "the environment", configured.getFullPathName(), std::nullopt, {}, {}, configured },
        { "the environment before user-dirs", configured.getFullPathName(), std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", {}, configured },
        { "a relative path in the environment", juce::String ("docs"), std::nullopt, {}, {}, home.getChildFile ("Documents") },
        { "user-dirs under $HOME", std::nullopt, std::nullopt, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", {}, home.getChildFile ("Dokumente") },
        { "user-dirs with an absolute path", std::nullopt, std::nullopt, quoted (configured), {}, configured },
        { "the last of two entries", std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", {}, home.getChildFile ("Second") },
        { "a commented or relative entry", std::nullopt, std::nullopt, "#XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"docs\"\n", {}, home.getChildFile ("Documents") },
        { "user-dirs in XDG_CONFIG_HOME", std::nullopt, xdgConfig.getFullPathName(), quoted (home.getChildFile ("Ignored")), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home.getChildFile ("Papers") },
        { "the home folder itself", std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME\"\n", {}, home },
    };

    for (const auto& c : cases)
    {
        // The cases share one temporary folder, so a file left by the case before would decide
        // this one.
        homeUserDirs.deleteFile();
        xdgUserDirs.deleteFile();

        if (c.homeUserDirsText.isNotEmpty())
            ASSERT_TRUE (homeUserDirs.create().wasOk() && homeUserDirs.replaceWithText (c.homeUserDirsText));

        if (c.xdgUserDirsText.isNotEmpty())
            ASSERT_TRUE (xdgUserDirs.create().wasOk() && xdgUserDirs.replaceWithText (c.xdgUserDirsText));

        ScopedEnvironment caseEnvironment;
        caseEnvironment.set ("XDG_DOCUMENTS_DIR", c.documentsVariable);
        caseEnvironment.set ("XDG_CONFIG_HOME", c.configVariable);

        // The answer changes from case to case within one process, so the folder must be looked up
        // on each call and not remembered.
        EXPECT_EQ (getPadSlicesFolder().getFullPathName(), c.documents.getChildFile ("Tapewise/Pad Slices").getFullPathName()) << c.what;
        // Asking for the folder must not create it; that waits until a slice is saved.
        EXPECT_FALSE (c.documents.getChildFile ("Tapewise").exists()) << c.what;
    }
}

TEST_F (PadSliceFiles, TheFolderIsCreatedWithItsParentsWhenMissing)
{
    // 66150 frames are 1.5 seconds at 44100, matching the time text, and the source ends exactly
    // where the slice does.
    const auto source = rampSource (66150 + 1000, 44100.0, true);
    PadSliceFile slice;
    ASSERT_FALSE (home.exists());

    ASSERT_EQ (slice.save (*source, 66150, 1000, "0:01.500"), PadSliceFile::Result::written);
    EXPECT_EQ (slice.getFolder(), home.getChildFile ("Documents/Tapewise/Pad Slices"));
    EXPECT_EQ (slice.getFile(), home.getChildFile ("Documents/Tapewise/Pad Slices/Loop 0m01.500s.wav"));
    EXPECT_EQ (slice.getFile().getSize(), 104 + 8 * 1000);
}

TEST_F (PadSliceFiles, AFolderThatCannotBeMadeFailsAndLeavesNothingBehind)
{
    // Tests run as root, whom no permission stops: a file where the folder should be does.
    const auto documents = home.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    ASSERT_TRUE (documents.getChildFile ("Tapewise").replaceWithText ("in the way"));

    const auto source = rampSource (1000, 44100.0, true);
    PadSliceFile slice;
    EXPECT_EQ (slice.save (*source, 0, 500, "0:00.000"), PadSliceFile::Result::couldNotWrite);
    EXPECT_EQ (slice.getFolder().getFullPathName(), documents.getFullPathName() + "/Tapewise/Pad Slices");

    const auto left = everythingIn (home);
    // Just the documents folder and the blocking file, both made by the test; the search counts
    // folders too.
    ASSERT_EQ (left.size(), 2);
    EXPECT_TRUE (left.contains (documents));
    EXPECT_EQ (documents.getChildFile ("Tapewise").loadFileAsString(), "in the way");
}
