/*
 * Draws the panel: the zoomed waveform with selection, markers, beat grid and playhead, and the
 * overview strip of the whole source. paint() works from back to front, so the order of its calls
 * decides what covers what. Both waveforms come from drawWaveform(), which reads single samples
 * where a column covers few and the peak cache where it covers many; buildPeakCache() therefore
 * has to run before painting, and again for another source. The pointer handling uses the same
 * conversions between samples and pixels, so a marker is grabbed where it is drawn.
 */
#include "editor/slicer/SlicerComponent.h"

#include "editor/faceplate/FaceplatePalette.h"
#include "editor/slicer/SlicerColours.h"
#include "editor/slicer/SlicerRules.h"

#include <cmath>

namespace
{
    constexpr float cornerRadius = 12.0f;

    /** Far enough outside an area that every "is it inside, or within a few pixels of it" test
        decides as it would for the unclamped position. */
    constexpr int offAreaMargin = 1000;
}

//==============================================================================================
void SlicerComponent::buildPeakCache()
{
    const int n = source->numSamples;
    // Rounded up to keep a partial last block: 600 samples give 3 blocks, the last holding samples
    // 512 to 599.
    const int blocks = (n + SlicerRules::peakBlockSize - 1) / SlicerRules::peakBlockSize;
    peakMin.assign ((size_t) blocks, 0.0f);
    peakMax.assign ((size_t) blocks, 0.0f);

    const float* left = source->audio.getReadPointer (0);
    const float* right = source->audio.getReadPointer (1);

    for (int block = 0; block < blocks; ++block)
    {
        const int first = block * SlicerRules::peakBlockSize;
        const int end = juce::jmin (first + SlicerRules::peakBlockSize, n);
        // Each starts at the far end of the range, so the first sample within -1 to 1 sets both.
        float lo = 1.0f, hi = -1.0f;

        for (int i = first; i < end; ++i)
        {
            const float mono = (left[i] + right[i]) * 0.5f;
            lo = juce::jmin (lo, mono);
            hi = juce::jmax (hi, mono);
        }

        peakMin[(size_t) block] = lo;
        peakMax[(size_t) block] = hi;
    }
}

//==============================================================================================
int SlicerComponent::sampleToX (double sample) const noexcept
{
    // In an area 800 wide at x = 10, with a view of 0 to 1600, sample 400 lands on 210. The
    // minimum of one sample keeps an empty view from dividing by zero.
    const double x = waveformArea.getX()
                   + (sample - viewStart) / juce::jmax (viewEnd - viewStart, 1.0) * waveformArea.getWidth();
    return SlicerRules::clampedPixel (x, waveformArea.getX() - offAreaMargin, waveformArea.getRight() + offAreaMargin);
}

double SlicerComponent::xToSample (int x) const noexcept
{
    // The inverse of sampleToX(), but without a clamp: a pointer left of the area gives a sample
    // before viewStart, which lets a drag reach past the visible part.
    return (double) (x - waveformArea.getX()) / juce::jmax (waveformArea.getWidth(), 1) * (viewEnd - viewStart)
         + viewStart;
}

int SlicerComponent::sampleToOverviewX (double sample) const noexcept
{
    const double x = overviewArea.getX() + sample / juce::jmax (source->numSamples, 1) * overviewArea.getWidth();
    return SlicerRules::clampedPixel (x, overviewArea.getX() - offAreaMargin, overviewArea.getRight() + offAreaMargin);
}

double SlicerComponent::overviewXToSample (int x) const noexcept
{
    return (double) (x - overviewArea.getX()) / juce::jmax (overviewArea.getWidth(), 1) * source->numSamples;
}

//==============================================================================================
void SlicerComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (SlicerColours::shadow);
    g.fillRoundedRectangle (0.0f, 4.0f, w, h, cornerRadius);
    g.setColour (SlicerColours::face);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius);
    g.setColour (FaceplatePalette::frame);
    // Set in by half a pixel, so that the one-pixel line fills whole pixels instead of blurring
    // over two.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), cornerRadius, 1.0f);

    g.setColour (FaceplatePalette::field);
    g.fillRect (waveformArea);

    const int sx = sampleToX (selectionStart);
    const int ex = sampleToX (selectionEnd);
    // Cut to the area, a selection that is out of view has no positive width left and gets no
    // band.
    const int left = juce::jmax (waveformArea.getX(), sx);
    const int right = juce::jmin (ex, waveformArea.getRight());

    if (right - left > 0 && waveformArea.getHeight() > 0)
    {
        g.setColour (SlicerColours::selectionBand);
        g.fillRect (left, waveformArea.getY(), right - left, waveformArea.getHeight());
    }

    {
        // The clip keeps marker flags and captions off the panel around the waveform. It has to
        // end with this block, or the overview would be clipped away.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (waveformArea);

        drawWaveform (g, waveformArea, viewStart, viewEnd);

        g.setColour (SlicerColours::centreLine);
        g.fillRect (waveformArea.getX(), waveformArea.getY() + waveformArea.getHeight() / 2, waveformArea.getWidth(), 1);

        const auto settings = processor.getSlicerSettings();
        drawMarker (g, sx, SlicerColours::startMarker, "START", false, true);
        drawMarker (g, ex, SlicerColours::endMarker, "END", settings.lockToTempo, false);
        drawBeatGrid (g);

        const auto& preview = processor.getSlicePreview();

        if (preview.previewPlaying.load())
        {
            g.setColour (SlicerColours::playhead);
            g.fillRect (sampleToX (preview.playheadPosition.load()), waveformArea.getY(), 1, waveformArea.getHeight());
        }
    }

    g.setColour (FaceplatePalette::frame);
    g.drawRect (waveformArea, 1);

    drawOverview (g);
}

void SlicerComponent::drawBeatGrid (juce::Graphics& g) const
{
    const auto settings = processor.getSlicerSettings();
    const int lines = settings.bars * settings.beatsPerBar;

    if (lines < 2 || lines > 256)
        return;

    const double length = (double) selectionEnd - selectionStart;

    for (int i = 1; i < lines; ++i)
    {
        const int x = sampleToX (selectionStart + length * i / lines);

        if (x <= waveformArea.getX() || x >= waveformArea.getRight())
            continue;

        g.setColour (i % settings.beatsPerBar == 0 ? SlicerColours::barLine : SlicerColours::beatLine);
        // Starts 12 pixels down, just below the marker flags, which are 10 high.
        g.fillRect (x, waveformArea.getY() + 12, 1, waveformArea.getBottom() - (waveformArea.getY() + 12));
    }
}

void SlicerComponent::drawOverview (juce::Graphics& g) const
{
    g.setColour (FaceplatePalette::field);
    g.fillRect (overviewArea);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (overviewArea);

        drawWaveform (g, overviewArea, 0.0, (double) source->numSamples);

        const int vx1 = sampleToOverviewX (viewStart);
        const int vx2 = sampleToOverviewX (viewEnd);
        // At least 2 pixels wide, so that a deep zoom into a long source still shows: with both
        // edges at 300 the frame runs from 300 to 302.
        const juce::Rectangle<int> visible (vx1, overviewArea.getY(), juce::jmax (vx1 + 2, vx2) - vx1,
                                            overviewArea.getHeight());
        g.setColour (SlicerColours::visibleRangeFill);
        g.fillRect (visible);
        g.setColour (SlicerColours::visibleRangeFrame);
        g.drawRect (visible, 1);
    }

    g.setColour (FaceplatePalette::frame);
    g.drawRect (overviewArea, 1);
}

void SlicerComponent::drawMarker (juce::Graphics& g, int x, juce::Colour colour, const juce::String& caption,
                                  bool dimmed, bool captionLeft) const
{
    if (x < waveformArea.getX() - 2 || x > waveformArea.getRight() + 2)
        return;

    const auto c = dimmed ? colour.withAlpha (SlicerColours::lockedAlpha) : colour;
    const int top = waveformArea.getY();
    g.setColour (c);
    g.fillRect (x - 1, top, 2, waveformArea.getHeight());

    juce::Path flag;
    flag.addTriangle ((float) (x - 7), (float) top, (float) (x + 7), (float) top, (float) x, (float) (top + 10));
    g.fillPath (flag);

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // A caption takes 40 pixels and a gap of 4. START prefers the left and END the right, and each
    // changes sides where it would not fit: in an area from 10 to 810, START at 30 is labelled on
    // the right and END at 790 on the left.
    const bool onLeft = (captionLeft && x - 44 >= waveformArea.getX()) || x + 44 > waveformArea.getRight();

    if (onLeft)
        g.drawText (caption, x - 44, top + 10, 40, 12, juce::Justification::centredRight, true);
    else
        g.drawText (caption, x + 4, top + 10, 40, 12, juce::Justification::centredLeft, true);
}

void SlicerComponent::drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, double from, double to) const
{
    const int n = source->numSamples;
    const int mid = area.getY() + area.getHeight() / 2;
    // A full-scale peak reaches 46 % of the height either way, so 46 pixels in an area 100 high,
    // which leaves a small margin.
    const double scale = area.getHeight() * 0.46;
    const double span = juce::jmax (to - from, 1.0);
    const int width = area.getWidth();
    const auto inside = FaceplatePalette::accent;
    const auto outside = SlicerColours::columnOutside;
    constexpr int block = SlicerRules::peakBlockSize;

    for (int i = 0; i < width; ++i)
    {
        const double a = i * span / width + from;
        const double b = (i + 1) * span / width + from;
        // Clamped as a double before the cast, since a value outside the range of int has no
        // defined conversion.
        const int first = juce::jlimit (0, n - 1, (int) juce::jlimit (-1.0, (double) n, std::floor (a)));
        const int last = (int) juce::jlimit (-1.0, (double) n + 1.0, std::ceil (b));
        // Gives a column at least one sample: with 64 samples over 800 columns a column spans 0.08
        // of a sample, so neighbours repeat the same one.
        const int end = last >= first + 1 ? juce::jmin (last, n) : first + 1;

        float hi = -1.0f, lo = 1.0f;

        if (end - first < block)
        {
            for (int k = first; k < end; ++k)
            {
                const float mono = source->sumAt (k) * 0.5f;
                lo = juce::jmin (lo, mono);
                hi = juce::jmax (hi, mono);
            }
        }
        else
        {
            // Whole blocks are read, so a column can show a little more than it covers: samples
            // 300 to 899 read blocks 1 to 3, which hold 256 to 1023.
            for (int j = first / block; j <= (end - 1) / block; ++j)
            {
                lo = juce::jmin (lo, peakMin[(size_t) j]);
                hi = juce::jmax (hi, peakMax[(size_t) j]);
            }
        }

        // Strict on both sides, so a column that merely touches a marker from outside keeps the
        // outside colour.
        const bool selected = b > selectionStart && selectionEnd > a;
        // The half pixel either way gives silence a line one pixel high.
        const double top = juce::jmin (mid - 0.5, mid - juce::jlimit (-1.0f, 1.0f, hi) * scale);
        const double bottom = juce::jmax (mid + 0.5, mid - juce::jlimit (-1.0f, 1.0f, lo) * scale);

        if (bottom > top)
        {
            g.setColour (selected ? inside : outside);
            g.fillRect (juce::Rectangle<double> ((double) (area.getX() + i), top, 1.0, bottom - top).toFloat());
        }
    }
}
