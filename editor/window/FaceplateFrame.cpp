#include "editor/window/FaceplateFrame.h"

#include "editor/faceplate/FaceplateLayout.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 flashMs = 200;
    constexpr float dotSize = 16.0f;
    constexpr float cornerMarkSize = 6.0f;
    constexpr float diamondStroke = 3.0f;

    namespace Colours
    {
        // clang-format off
        const juce::Colour dark           { 0xFF000000 };
        const juce::Colour recording      { 0xFFFF0000 };
        const juce::Colour playing        { 0xFF008000 };
        const juce::Colour overdubbing    { 0xFFFFA500 };
        const juce::Colour echoStopping   { 0x800000FF };
        const juce::Colour clearedWhite   { 0xFFFFFFFF };
        const juce::Colour readyBlue      { 0xFF0000FF };
        const juce::Colour midiHit        { 0xFFFF0000 };
        const juce::Colour diamond        { 0xFF555555 };
        const juce::Colour flash          { 0xFFFFFFFF };
        const juce::Colour cornerMark     { 0x80808080 };
        // clang-format on
    }

    juce::Colour stateLedColour (int state)
    {
        switch (state)
        {
            case LoopEngine::recording: return Colours::recording;
            case LoopEngine::playing: return Colours::playing;
            case LoopEngine::overdubbing: return Colours::overdubbing;
            case LoopEngine::echoStopping: return Colours::echoStopping;
            default: return Colours::dark;
        }
    }

    bool isStoppedState (int state)
    {
        return state == LoopEngine::idle || state == LoopEngine::echoStopping;
    }

    /** How far round the loop the dot is, 0 to 1. A take sweeps the diamond once over the longest
        loop there can be. */
    double positionFraction (int state, int recordPosition, int playPosition, int capacity, int loopLength)
    {
        if (state == LoopEngine::recording)
            return capacity >= 1 ? (double) recordPosition / (double) capacity : 0.0;

        return loopLength > 0 ? (double) (playPosition % loopLength) / (double) loopLength : 0.0;
    }

    /** The corner (0 top, 1 right, 2 bottom, 3 left) the fraction is close to, or -1. A fraction
        close to 1 is not close to the top: the dot has not got there yet. */
    int cornerNear (double fraction)
    {
        for (int corner = 0; corner < 4; ++corner)
            if (std::abs (fraction - 0.25 * corner) < 0.02)
                return corner;

        return -1;
    }

    /** Every pixel an ellipse filled in this rectangle can touch, anti-aliased edges included,
        with one to spare for the renderer's rounding. */
    juce::Rectangle<int> pixelsUnder (juce::Rectangle<float> shape)
    {
        return shape.getSmallestIntegerContainer().expanded (1);
    }
}

//==============================================================================================
FaceplateFrame FaceplateFrame::capture (const LoopEngine::Status& engine, bool clearedLedLit,
                                        const juce::uint32 (&midiHitMs)[numMidiLeds], juce::uint32 now,
                                        juce::Rectangle<float> displayArea, juce::uint32& cornerFlashMs,
                                        int& lastCorner)
{
    FaceplateFrame frame;
    frame.stateLed = stateLedColour (engine.state);
    frame.clearLed = clearedLedLit                 ? Colours::clearedWhite
                   : isStoppedState (engine.state) ? Colours::readyBlue
                                                   : Colours::dark;

    for (size_t i = 0; i < frame.midiLit.size(); ++i)
        frame.midiLit[i] = now - midiHitMs[i] < flashMs;

    frame.position = capturePosition (engine, now, displayArea, cornerFlashMs, lastCorner);
    return frame;
}

FaceplateFrame::PositionDisplay FaceplateFrame::capturePosition (const LoopEngine::Status& engine, juce::uint32 now,
                                                                 juce::Rectangle<float> area,
                                                                 juce::uint32& cornerFlashMs, int& lastCorner)
{
    PositionDisplay display;
    display.area = area;

    const bool recording = engine.state == LoopEngine::recording;

    if (engine.state == LoopEngine::idle)
        return display;

    if (! recording && (engine.resetRequested || engine.loopLength <= 0))
        return display;

    display.shown = true;

    const auto vertices = diamondVertices (area);
    const auto fraction = positionFraction (engine.state, engine.recordPosition, engine.playPosition,
                                            engine.capacity, engine.loopLength);
    const auto along = 4.0 * fraction;
    const auto segment = (int) along;
    const auto t = (float) (along - segment);

    display.dot = vertices[0];

    if (segment >= 0 && segment < 4)
    {
        const auto start = vertices[(size_t) segment];
        const auto end = vertices[(size_t) (segment + 1) % 4];
        display.dot = start + (end - start) * t;
    }

    const auto corner = cornerNear (fraction);

    if (corner >= 0 && corner != lastCorner)
    {
        cornerFlashMs = now;
        lastCorner = corner;
    }

    display.dotColour = now - cornerFlashMs < flashMs ? Colours::flash
                      : recording                     ? Colours::recording
                                                      : Colours::playing;
    return display;
}

bool FaceplateFrame::PositionDisplay::operator== (const PositionDisplay& other) const
{
    if (shown != other.shown || area != other.area)
        return false;

    return ! shown || (dot == other.dot && dotColour == other.dotColour);
}

std::array<juce::Point<float>, 4> FaceplateFrame::diamondVertices (juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    const auto r = 0.4f * area.getWidth();
    return { { { centre.x, centre.y - r }, { centre.x + r, centre.y }, { centre.x, centre.y + r }, { centre.x - r, centre.y } } };
}

juce::Rectangle<int> FaceplateFrame::displayBounds (juce::Rectangle<float> area)
{
    // The dot is the widest thing drawn on the diamond, and it reaches past the vertices by half
    // its size; the stroke's mitred corners reach less far.
    const auto vertices = diamondVertices (area);
    const auto box = juce::Rectangle<float>::leftTopRightBottom (vertices[3].x, vertices[0].y, vertices[1].x, vertices[2].y);
    return pixelsUnder (box.expanded (juce::jmax (dotSize, diamondStroke * 2.0f) / 2.0f));
}

juce::Rectangle<float> FaceplateFrame::dotShape (juce::Point<float> dot)
{
    return juce::Rectangle<float> (dotSize, dotSize).withCentre (dot);
}

juce::Rectangle<float> FaceplateFrame::cornerMarkShape (juce::Point<float> vertex)
{
    return juce::Rectangle<float> (cornerMarkSize, cornerMarkSize).withCentre (vertex);
}

juce::Rectangle<int> FaceplateFrame::dotMoveArea (juce::Rectangle<float> area, juce::Point<float> from, juce::Point<float> to)
{
    // One rectangle over both places, so that the X server is sent one picture a frame, not the
    // pieces of two overlapping ones.
    auto pixels = pixelsUnder (dotShape (from)).getUnion (pixelsUnder (dotShape (to)));

    // The renderer anti-aliases a shape that an edge of the clip cuts through a shade differently
    // from the same shape drawn whole, so a corner mark the area reaches into is taken in whole.
    // The outline beneath comes copied from the backdrop, the same under any clip.
    // Taking one in can make the area reach another when the dot jumps far, round a short loop.
    for (bool grew = true; grew;)
    {
        grew = false;

        for (auto vertex : diamondVertices (area))
        {
            const auto mark = pixelsUnder (cornerMarkShape (vertex));

            if (mark.intersects (pixels) && ! pixels.contains (mark))
            {
                pixels = pixels.getUnion (mark);
                grew = true;
            }
        }
    }

    return pixels;
}

//==============================================================================================
void FaceplateFrame::drawLeds (juce::Graphics& g) const
{
    namespace Layout = FaceplateLayout;

    g.setColour (stateLed);
    g.fillEllipse (Layout::stateLed);

    g.setColour (clearLed);
    g.fillEllipse (Layout::clearLed);

    for (size_t i = 0; i < midiLit.size(); ++i)
    {
        g.setColour (midiLit[i] ? Colours::midiHit : Colours::dark);
        g.fillEllipse (Layout::midiLeds[i]);
    }
}

juce::Image FaceplateFrame::drawDisplayBackdrop (juce::Rectangle<float> area,
                                                 const std::function<void (juce::Graphics&)>& drawBackground)
{
    const auto bounds = displayBounds (area);
    juce::Image backdrop (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    juce::Graphics g (backdrop);
    g.setOrigin (-bounds.getPosition());
    drawBackground (g);

    const auto vertices = diamondVertices (area);
    juce::Path diamond;
    diamond.startNewSubPath (vertices[0]);

    for (size_t i = 1; i < vertices.size(); ++i)
        diamond.lineTo (vertices[i]);

    diamond.closeSubPath();
    g.setColour (Colours::diamond);
    g.strokePath (diamond, juce::PathStrokeType (diamondStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return backdrop;
}

void FaceplateFrame::drawPositionDisplay (juce::Graphics& g, const juce::Image& backdrop) const
{
    const auto bounds = displayBounds (position.area);

    if (! position.shown || ! g.clipRegionIntersects (bounds))
        return;

    g.drawImageAt (backdrop, bounds.getX(), bounds.getY());

    g.setColour (position.dotColour);
    g.fillEllipse (dotShape (position.dot));

    g.setColour (Colours::cornerMark);

    for (auto vertex : diamondVertices (position.area))
        g.fillEllipse (cornerMarkShape (vertex));
}

juce::RectangleList<int> FaceplateFrame::areasChangedSince (const FaceplateFrame& before) const
{
    namespace Layout = FaceplateLayout;
    juce::RectangleList<int> areas;

    if (stateLed != before.stateLed)
        areas.add (pixelsUnder (Layout::stateLed));

    if (clearLed != before.clearLed)
        areas.add (pixelsUnder (Layout::clearLed));

    for (size_t i = 0; i < midiLit.size(); ++i)
        if (midiLit[i] != before.midiLit[i])
            areas.add (pixelsUnder (Layout::midiLeds[i]));

    if (position != before.position)
    {
        if (position.shown && before.position.shown && position.area == before.position.area)
        {
            areas.add (dotMoveArea (position.area, before.position.dot, position.dot));
        }
        else
        {
            areas.add (displayBounds (before.position.area));
            areas.add (displayBounds (position.area));
        }
    }

    return areas;
}
