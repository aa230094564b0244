#pragma once

#include "engine/looper/LoopEngine.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

/** What the window draws over the faceplate picture at one moment: the lights and the
    loop-position display, read once from the engine and the window's clock. The window paints
    from the frame it showed last, and compares each new frame with it, so that only the few
    pixels that really change are painted again: a window that repainted its whole faceplate
    sixty times a second would cost the X server and the program several per cent of a core. */
class FaceplateFrame
{
public:
    static constexpr int numMidiLeds = 6;

    /** Nothing lit and no position display: what an empty engine would show. */
    FaceplateFrame() = default;

    /** Reads the frame for `now`. A corner the dot has reached starts its flash, which outlives
        the frame: the flash's start and its corner are the window's, kept across frames. */
    static FaceplateFrame capture (const LoopEngine::Status& engine, bool clearedLedLit,
                                   const juce::uint32 (&midiHitMs)[numMidiLeds], juce::uint32 now,
                                   juce::Rectangle<float> displayArea, juce::uint32& cornerFlashMs,
                                   int& lastCorner);

    /** What lies under the position display with the diamond's outline drawn over it, for
        drawPositionDisplay to copy: copied pixels are the same under any clip, while an outline
        drawn afresh would be anti-aliased a shade differently wherever an edge of a small
        repainted area cut through it. */
    static juce::Image drawDisplayBackdrop (juce::Rectangle<float> displayArea,
                                            const std::function<void (juce::Graphics&)>& drawBackground);

    void drawLeds (juce::Graphics&) const;
    void drawPositionDisplay (juce::Graphics&, const juce::Image& backdrop) const;

    /** The areas, in window pixels, that look different in this frame than in `before`;
        painting them over `before` gives exactly what a whole new paint would. */
    juce::RectangleList<int> areasChangedSince (const FaceplateFrame& before) const;

private:
    struct PositionDisplay
    {
        bool shown = false;
        juce::Rectangle<float> area;
        juce::Point<float> dot;
        juce::Colour dotColour;

        bool operator== (const PositionDisplay&) const;
        bool operator!= (const PositionDisplay& other) const { return ! operator== (other); }
    };

    static PositionDisplay capturePosition (const LoopEngine::Status&, juce::uint32 now, juce::Rectangle<float> area,
                                            juce::uint32& cornerFlashMs, int& lastCorner);
    static std::array<juce::Point<float>, 4> diamondVertices (juce::Rectangle<float> area);
    static juce::Rectangle<int> displayBounds (juce::Rectangle<float> area);
    static juce::Rectangle<float> dotShape (juce::Point<float> dot);
    static juce::Rectangle<float> cornerMarkShape (juce::Point<float> vertex);
    static juce::Rectangle<int> dotMoveArea (juce::Rectangle<float> area, juce::Point<float> from, juce::Point<float> to);

    juce::Colour stateLed { 0xFF000000 }, clearLed { 0xFF000000 };
    std::array<bool, numMidiLeds> midiLit {};
    PositionDisplay position;
};
