#include "engine/slicer/SliceSource.h"
#include "fixtures/AllocationProbe.h"
#include "fixtures/HostileFiles.h"

#include <gtest/gtest.h>

// The slicer's way in for a file, whatever hands it over (the window's import, a drop, the slice
// dialog): every hostile file is refused with the same sentence, without reading far or sizing
// anything from its header.
TEST (SliceSourceHostileFiles, EachIsRefusedWithTheSentenceAndTakesLittleMemory)
{
    const TemporaryFolder folder;

    for (const auto& c : HostileFiles::audioFiles (folder))
    {
        juce::String message ("before");
        AllocationProbe memory;
        EXPECT_EQ (loadSliceSourceFromFile (c.file, 44100.0, message), nullptr) << c.why;
        EXPECT_LT (memory.total(), AllocationProbe::megabytes (8)) << c.why;
        EXPECT_EQ (message, "Can't read this file.") << c.why;
    }
}
