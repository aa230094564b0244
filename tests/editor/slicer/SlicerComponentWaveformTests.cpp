#include "editor/faceplate/FaceplatePalette.h"
#include "fixtures/EditorHarness.h"
#include "fixtures/SlicerFixture.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;
    // 100 samples per pixel across the 728 px waveform when the whole source shows.
    constexpr int wideSource = 72800;

    juce::Image paintPanel (SlicerComponent& slicer)
    {
        juce::Image image (juce::Image::ARGB, slicer.getWidth(), slicer.getHeight(), true);
        juce::Graphics g (image);
        slicer.paintEntireComponent (g, false);
        return image;
    }

    bool isNear (juce::Colour actual, juce::Colour expected) { return colourDistance (actual, expected) < 300; }
}

TEST (SlicerComponentWaveform, PeakCacheHoldsTheMonoRangeOfEveryBlockOf256)
{
    const std::pair<int, size_t> counts[] = { { 1, 1 }, { 256, 1 }, { 257, 2 }, { 1000, 4 }, { 51680 * 256, 51680 } };

    for (const auto& [samples, blocks] : counts)
    {
        SlicerFixture fixture;
        fixture.open (makeFileSource (samples, rate, [] (int) { return 0.0f; }));
        EXPECT_EQ (fixture.probe().peakBlocks(), blocks) << samples;
    }

    SlicerFixture fixture;
    auto source = makeFileSource (600, rate, [] (int i) { return i == 300 ? 0.9f : (i == 520 ? -0.4f : 0.1f); });
    source->audio.setSample (1, 10, -0.7f); // mono of sample 10: (0.1 - 0.7) / 2
    fixture.open (source);
    auto probe = fixture.probe();
    ASSERT_EQ (probe.peakBlocks(), 3u);
    EXPECT_FLOAT_EQ (probe.peakMin()[0], -0.3f);
    EXPECT_FLOAT_EQ (probe.peakMax()[0], 0.1f);
    EXPECT_FLOAT_EQ (probe.peakMax()[1], 0.9f);
    EXPECT_FLOAT_EQ (probe.peakMin()[2], -0.4f); // the short last block, samples 512 to 599
    EXPECT_FLOAT_EQ (probe.peakMax()[2], 0.1f);
}

TEST (SlicerComponentWaveform, MappingBetweenSamplesAndPixels)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (wideSource, rate));
    auto probe = fixture.probe();

    EXPECT_EQ (probe.sampleToX (0), 16);
    EXPECT_EQ (probe.sampleToX (wideSource), 744);
    EXPECT_EQ (probe.sampleToX (10000), 116);
    EXPECT_DOUBLE_EQ (probe.xToSample (116), 10000.0);

    // At the narrowest view a far sample lies billions of pixels off: it stays off the area
    // on its own side instead of wrapping round into it.
    probe.setView (0.0, 64.0);
    EXPECT_GT (probe.sampleToX (2.0e9), 744);
    EXPECT_LT (probe.sampleToX (-2.0e9), 16);
    EXPECT_GT (probe.sampleToX (std::numeric_limits<int>::max()), 744);
}

TEST (SlicerComponentWaveform, MarkersBandAndBeatGridArePaintedAtTheirSamples)
{
    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.bars = 2; s.beatsPerBar = 4; });
    fixture.open (makeFileSource (wideSource, rate, [] (int) { return 0.0f; }));
    auto probe = fixture.probe();
    probe.setSelection (8000, 64000); // x 96 to 656; a beat every 7000 samples (70 px)

    const auto image = paintPanel (fixture.slicer());
    const int low = 50 + 196 - 20; // below the captions, above the frame
    const juce::Colour band (0xFF0F2436);

    EXPECT_TRUE (isNear (image.getPixelAt (96, low), juce::Colour (0xFF4CD964)));
    EXPECT_TRUE (isNear (image.getPixelAt (656, low), juce::Colour (0xFFFF5A4F)));
    EXPECT_TRUE (isNear (image.getPixelAt (60, low), FaceplatePalette::field)); // outside the band
    EXPECT_TRUE (isNear (image.getPixelAt (130, low), band));

    // Seven lines between the markers, the fourth (the bar line) brighter than the beats.
    const float beat = image.getPixelAt (96 + 70, low).getBrightness();

    for (int i = 1; i < 8; ++i)
    {
        const auto pixel = image.getPixelAt (96 + 70 * i, low);
        EXPECT_GT (pixel.getBrightness(), band.getBrightness()) << i;
        EXPECT_TRUE (isNear (image.getPixelAt (96 + 70 * i + 3, low), band)) << i;

        if (i == 4)
            EXPECT_GT (pixel.getBrightness(), beat);
        else
            EXPECT_FLOAT_EQ (pixel.getBrightness(), beat) << i;
    }

    // One bar of one beat: no grid at all.
    fixture.setSettings ([] (auto& s) { s.bars = 1; s.beatsPerBar = 1; });
    const auto plain = paintPanel (fixture.slicer());
    EXPECT_TRUE (isNear (plain.getPixelAt (96 + 70 * 4, low), band));
}

TEST (SlicerComponentWaveform, LockedEndIsDimmedAndOffViewMarkersAreNotDrawn)
{
    SlicerFixture fixture;
    fixture.setSettings ([] (auto& s) { s.lockToTempo = true; s.bars = 1; s.beatsPerBar = 1; s.bpm = 120.0; });
    fixture.open (makeFileSource (wideSource, rate, [] (int) { return 0.0f; }));
    auto probe = fixture.probe();
    probe.setSelection (8000, 8001); // locked to 22050: END at x 316

    const int low = 50 + 196 - 20;
    const auto locked = paintPanel (fixture.slicer());
    const auto dimmed = locked.getPixelAt (316, low);
    EXPECT_LT (dimmed.getBrightness(), juce::Colour (0xFFFF5A4F).getBrightness());
    EXPECT_GT (dimmed.getRed(), dimmed.getGreen());

    // Zoomed into the middle of the selection: both markers lie off the view, the band fills it.
    probe.setView (12000.0, 12000.0 + 7280.0);
    const auto zoomed = paintPanel (fixture.slicer());
    for (const int x : { 17, 20, 380, 740, 742 })
        EXPECT_TRUE (isNear (zoomed.getPixelAt (x, low), juce::Colour (0xFF0F2436))) << x;
}

TEST (SlicerComponentWaveform, WaveformColumnsAreBrightInsideTheSelection)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (wideSource, rate, [] (int i) { return (i % 2 == 0) ? 0.8f : -0.8f; }));
    auto probe = fixture.probe();
    probe.setSelection (20000, 40000); // x 216 to 416

    const auto image = paintPanel (fixture.slicer());
    const int waveY = 50 + 98 - 40; // inside the ±0.8 swing
    EXPECT_TRUE (isNear (image.getPixelAt (300, waveY), FaceplatePalette::accent));
    EXPECT_TRUE (isNear (image.getPixelAt (600, waveY), juce::Colour (0xFF3A5568)));

    // The overview shows the whole source with the same colours and the visible range over it.
    const int overY = 252 + 16;
    EXPECT_FALSE (isNear (image.getPixelAt (300, overY), FaceplatePalette::field));
}

TEST (SlicerComponentWaveform, PlayheadIsDrawnOnlyWhileThePreviewPlays)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (wideSource, rate, [] (int) { return 0.0f; }));
    auto& preview = fixture.processor.getSlicePreview();
    const int low = 50 + 196 - 20;

    preview.playheadPosition.store (50000); // x 516
    preview.previewPlaying.store (true);
    EXPECT_TRUE (isNear (paintPanel (fixture.slicer()).getPixelAt (516, low), juce::Colours::white));

    preview.previewPlaying.store (false);
    EXPECT_FALSE (isNear (paintPanel (fixture.slicer()).getPixelAt (516, low), juce::Colours::white));
}

TEST (SlicerComponentWaveform, TheVisibleRangeInTheOverviewIsAtLeastTwoPixelsWide)
{
    SlicerFixture fixture;
    fixture.open (makeFileSource (wideSource * 100, rate, [] (int) { return 0.0f; }));
    auto probe = fixture.probe();
    probe.setView (3640000.0, 3640064.0); // the middle: overview x 380

    const auto image = paintPanel (fixture.slicer());
    const int overY = 252 + 8;
    EXPECT_GT (image.getPixelAt (380, overY).getBrightness(), FaceplatePalette::field.getBrightness() + 0.1f);
    EXPECT_GT (image.getPixelAt (381, overY).getBrightness(), FaceplatePalette::field.getBrightness() + 0.1f);
}
