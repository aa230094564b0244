#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/faceplate/FaceplateLayout.h"
#include "editor/faceplate/FaceplatePalette.h"

#include <cmath>
#include <iterator>

namespace
{
    constexpr juce::uint32 flashMs = 200;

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
}

//==============================================================================================
void KestovanAudioProcessorEditor::paint (juce::Graphics& g)
{
    const juce::Rectangle<int> faceplateArea { FaceplateLayout::faceplateSize, FaceplateLayout::faceplateSize };
    const bool faceplateCoversItsArea = faceplate.isValid() && ! faceplate.hasAlphaChannel();

    {
        // Under an opaque picture the background would never show; filling it there every frame
        // would cost as much as drawing the picture itself.
        const juce::Graphics::ScopedSaveState keepClip (g);

        if (faceplateCoversItsArea)
            g.excludeClipRegion (faceplateArea);

        g.fillAll (FaceplatePalette::backdrop);
    }

    if (faceplate.isValid())
        g.drawImage (faceplate, faceplateArea.toFloat(), juce::RectanglePlacement::stretchToFit);

    // The audio thread moves these while we draw; one frame works from one reading of them.
    const auto engine = audioProcessor.getEngine().status();
    drawLeds (g, engine, now());
    drawPositionDisplay (g, displayArea, engine);
}

void KestovanAudioProcessorEditor::drawLeds (juce::Graphics& g, const LoopEngine::Status& engine, juce::uint32 paintedAt) const
{
    namespace Layout = FaceplateLayout;

    g.setColour (stateLedColour (engine.state));
    g.fillEllipse (Layout::stateLed);

    g.setColour (transport.isClearedLedLit()     ? Colours::clearedWhite
                 : isStoppedState (engine.state) ? Colours::readyBlue
                                                 : Colours::dark);
    g.fillEllipse (Layout::clearLed);

    for (size_t i = 0; i < std::size (midiHitMs); ++i)
    {
        g.setColour (paintedAt - midiHitMs[i] < flashMs ? Colours::midiHit : Colours::dark);
        g.fillEllipse (Layout::midiLeds[i]);
    }
}

void KestovanAudioProcessorEditor::drawPositionDisplay (juce::Graphics& g, juce::Rectangle<float> area,
                                                        const LoopEngine::Status& engine)
{
    const bool recording = engine.state == LoopEngine::recording;

    if (engine.state == LoopEngine::idle)
        return;

    if (! recording && (engine.resetRequested || engine.loopLength <= 0))
        return;

    const auto centre = area.getCentre();
    const auto r = 0.4f * area.getWidth();
    const juce::Point<float> vertices[4] { { centre.x, centre.y - r }, { centre.x + r, centre.y }, { centre.x, centre.y + r }, { centre.x - r, centre.y } };

    juce::Path diamond;
    diamond.startNewSubPath (vertices[0]);

    for (int i = 1; i < 4; ++i)
        diamond.lineTo (vertices[i]);

    diamond.closeSubPath();
    g.setColour (Colours::diamond);
    g.strokePath (diamond, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto fraction = positionFraction (engine.state, engine.recordPosition, engine.playPosition,
                                            engine.capacity, engine.loopLength);
    const auto along = 4.0 * fraction;
    const auto segment = (int) along;
    const auto t = (float) (along - segment);

    auto dot = vertices[0];

    if (segment >= 0 && segment < 4)
    {
        const auto start = vertices[segment];
        const auto end = vertices[(segment + 1) % 4];
        dot = start + (end - start) * t;
    }

    const auto flashCheckedAt = now();
    const auto corner = cornerNear (fraction);

    if (corner >= 0 && corner != lastCorner)
    {
        cornerFlashMs = flashCheckedAt;
        lastCorner = corner;
    }

    g.setColour (flashCheckedAt - cornerFlashMs < flashMs ? Colours::flash
                 : recording                              ? Colours::recording
                                                          : Colours::playing);
    g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (dot));

    g.setColour (Colours::cornerMark);

    for (auto vertex : vertices)
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (vertex));
}

//==============================================================================================
void KestovanAudioProcessorEditor::applyDisplayBrightness()
{
    // A brightness that is not a number would give the text no defined colour; it shows at full.
    const auto stored = audioProcessor.getBrightness();
    const auto level = std::isfinite (stored) ? juce::jlimit (0.0f, 1.0f, stored) : 1.0f;

    statusDisplay.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.0f, level, 0.0f, 1.0f));
    statusDisplay.repaint();
}
