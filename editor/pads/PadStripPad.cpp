/*
 * Handles one pad's mouse input and draws the pad. What the picture depends on is gathered into a
 * Look: paint() takes a fresh one, keeps it as shownLook and draws from it, and repaintIfChanged()
 * compares a new one with it to find out whether the screen is out of date. Clicks and the wheel
 * act on the processor or go through the strip. The flash and the volume overlay are stored as end
 * times, which lookAt() checks against the strip's clock.
 */
#include "editor/pads/PadStripPad.h"

#include "editor/faceplate/FaceplatePalette.h"

#include <cmath>

namespace
{
    namespace PadColours
    {
        // clang-format off
        const juce::Colour loaded         { 0xFF24496E };
        const juce::Colour empty          { 0xFF1A222D };
        const juce::Colour loading        { 0xFF2C3A4A };
        const juce::Colour flashed        { 0xFF8FD3FF };
        const juce::Colour learnOutline   { 0xFFFFD24A };
        const juce::Colour edge           { 0xFF050608 };
        const juce::Colour status         { 0xFFFFA94D };
        const juce::Colour barTrack       { 0x59000000 };
        const juce::Colour pickLoaded     { 0xFF3B7CB8 };
        const juce::Colour pickEmpty      { 0xFF2E5F8F };
        const juce::Colour replaceCaption { 0xFFFFC16B };
        // clang-format on
    }

    constexpr float cornerSize = 8.0f;

    /** Whether a stamp set `length` ms ahead of some earlier time still lies ahead of now. Taken
        by unsigned subtraction, so that a stamp set just before the millisecond counter wraps
        expires on time instead of some 49 days later. */
    bool isStillAhead (juce::uint32 until, juce::uint32 now, juce::uint32 length)
    {
        // With length 120 and a stamp set at 1000, until is 1120: at 1000 the difference is 119
        // and at 1119 it is 0, both still ahead. At 1120 it wraps to 4294967295, which is not. The
        // length must be the one the stamp was made with; a shorter one would not count the stamp
        // as ahead at first.
        return (juce::uint32) (until - now - 1u) < length;
    }

    /** The learn outline's alpha, 0.5 to 1 with a period of about 524 ms. The phase is taken in
        double: in float the counter's own rounding reaches whole radians once it is large. */
    juce::uint8 learnPulseAlpha (juce::uint32 now)
    {
        // 0.75 ± 0.25 keeps the outline at least half visible; as a byte it runs from 128 to 255.
        const double alpha = 0.75 + 0.25 * std::sin (0.012 * (double) now);
        return (juce::uint8) juce::roundToInt (alpha * 255.0);
    }

    /** The pick-mode pulse of one pad, 0 to 1; each pad runs 0.6 radian ahead of the one before. */
    double pickPulse (juce::uint32 now, int index)
    {
        // One swing takes 2π / 0.008, about 785 ms, and pad 7 is 4.2 radians ahead of pad 0, so
        // the pulse travels along the row.
        return 0.5 + 0.5 * std::sin (0.008 * (double) now + 0.6 * index);
    }

    juce::uint8 alphaByte (double alpha)
    {
        return (juce::uint8) juce::roundToInt (juce::jlimit (0.0, 1.0, alpha) * 255.0);
    }

    void fillFace (juce::Graphics& g, juce::Rectangle<float> face, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, face.getY(), bottom, 0.0f, face.getBottom(), false));
        g.fillRoundedRectangle (face, cornerSize);
    }

    void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                   juce::Colour colour, juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, true);
    }

    void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Font font,
                     juce::Colour colour)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (text, area, juce::Justification::centred, 3, 0.8f);
    }
}

PadStrip::Pad::Pad (PadStrip& ownerStrip, int padIndex)
    : lastHitCount (ownerStrip.processor.getPads().triggerCounts[(size_t) padIndex].load()),
      owner (ownerStrip),
      index (padIndex)
{
    // That count was reached before the pad existed: it is no hit to show.
}

//==============================================================================================
void PadStrip::Pad::mouseDown (const juce::MouseEvent& e)
{
    // Pick mode comes first and takes any mouse button, so that no click can play a pad, start
    // learning or open the menu meanwhile.
    if (owner.pickMode)
    {
        if (owner.onPadPicked != nullptr)
            owner.onPadPicked (index);

        return;
    }

    if (e.mods.isRightButtonDown())
    {
        if (e.mods.isShiftDown())
            owner.showPadMenu (index);
        else if (owner.onPadLearnRequest != nullptr)
            owner.onPadLearnRequest (index);

        // Right-clicks end here, so that one on an empty pad does not go on to open the file
        // chooser.
        return;
    }

    // A pad that is reloading still plays its old sound until the new one has arrived.
    if (owner.processor.getPads().getPadInfo (index).hasSample)
    {
        // A click dropped while no audio runs plays nothing, so it shows nothing either.
        if (owner.processor.triggerPad (index))
            flash (owner.now());

        return;
    }

    owner.chooseFileForPad (index);
}

void PadStrip::Pad::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (owner.pickMode)
        return;

    // One event is one step, however far the wheel says it moved.
    const auto step = wheel.deltaY > 0.0f ? wheelStep : -wheelStep;
    // The limit also pulls in a restored gain above the wheel's top: a step up from 2.0 ends at
    // 1.5.
    owner.processor.getPads().setPadGain (index, juce::jlimit (0.0f, maxLevel, gain() + step));
    levelOverlayUntilMs = owner.now() + levelOverlayLengthMs;
    repaint();
}

void PadStrip::Pad::flash (juce::uint32 now)
{
    flashUntilMs = now + flashLengthMs;
    repaint();
}

// Compares counts, so several hits between two ticks make one flash, and a hit during a flash only
// moves its end. It asks for no repaint itself: the strip calls repaintIfChanged() straight after,
// which sees the flash begin.
void PadStrip::Pad::noteTriggerCount (int count, juce::uint32 now)
{
    if (count == lastHitCount)
        return;

    lastHitCount = count;
    flashUntilMs = now + flashLengthMs;
}

void PadStrip::Pad::repaintIfChanged (juce::uint32 now, int firstEmptyPad)
{
    // Measured against what was last painted, not against the last tick, so a repaint that has not
    // happened yet is asked for again.
    if (lookAt (now, firstEmptyPad) != shownLook)
        repaint();
}

// Whatever paint() shows must be compared here, or a change to it stays off the screen until
// something else repaints the pad. The sound's path is left out because it is not drawn.
bool PadStrip::Pad::Look::operator== (const Look& other) const
{
    const auto sameInfo = info.name == other.info.name && info.status == other.info.status
                       && info.hasSample == other.info.hasSample && info.loading == other.info.loading;

    return sameInfo && midiCode == other.midiCode && keyCode == other.keyCode && gain == other.gain && pickMode == other.pickMode
        && hover == other.hover && flashing == other.flashing && levelOverlay == other.levelOverlay
        && sounding == other.sounding && highlighted == other.highlighted && dragHover == other.dragHover
        && firstEmpty == other.firstEmpty && learnAlpha == other.learnAlpha
        && pickGlowAlpha == other.pickGlowAlpha && pickBorderAlpha == other.pickBorderAlpha;
}

PadStrip::Pad::Look PadStrip::Pad::lookAt (juce::uint32 now, int firstEmptyPad) const
{
    Look look;
    look.info = owner.processor.getPads().getPadInfo (index);
    look.midiCode = owner.processor.getPadMidiCode (index);
    look.keyCode = owner.processor.getPadKeyCode (index);
    look.gain = gain();
    look.pickMode = owner.pickMode;
    look.hover = isMouseOver();
    look.flashing = isStillAhead (flashUntilMs, now, flashLengthMs);
    look.levelOverlay = isStillAhead (levelOverlayUntilMs, now, levelOverlayLengthMs);
    look.sounding = owner.processor.getPads().padSounding[(size_t) index].load();
    look.highlighted = owner.highlightedPad == index;
    look.dragHover = owner.dragHoverPad == index;

    // The pulse alphas are filled in only while they are drawn. They change on nearly every tick
    // and would otherwise keep idle pads repainting.
    if (look.highlighted)
        look.learnAlpha = learnPulseAlpha (now);

    if (look.pickMode)
    {
        const auto pulse = pickPulse (now, index);
        look.firstEmpty = firstEmptyPad == index;
        // As bytes the glow runs from 46 to 92 and the border from 140 to 255; a pulse of 0.5
        // gives 69 and 198.
        look.pickGlowAlpha = alphaByte (0.18 * (1.0 + pulse));
        look.pickBorderAlpha = alphaByte (0.55 + 0.45 * pulse);
    }

    return look;
}

float PadStrip::Pad::gain() const
{
    return owner.processor.getPads().getPadGain (index);
}

//==============================================================================================
PadStrip::Pad::Areas PadStrip::Pad::areasFor (bool withBar, bool withFooter, int footerHeight) const
{
    // Cuts the pad from the outside in. At 70 × 90 the top line takes y 4 to 18, the bar 81 to 86
    // and a 12 px footer 67 to 79, which leaves 20 to 67 for the middle. When the bar or footer is
    // not wanted, the middle gets its space.
    Areas areas;
    const auto bounds = getLocalBounds();
    areas.face = bounds.toFloat().reduced (1.5f);
    areas.face.setSize (juce::jmax (0.0f, areas.face.getWidth()), juce::jmax (0.0f, areas.face.getHeight()));

    auto below = bounds.reduced (6, 4);
    areas.topLine = below.removeFromTop (juce::jmin (14, below.getHeight()));

    if (withBar)
        areas.bar = below.removeFromBottom (juce::jmin (5, below.getHeight()));

    areas.middle = below.reduced (0, 2);

    if (withFooter)
        areas.footer = areas.middle.removeFromBottom (juce::jmin (footerHeight, areas.middle.getHeight()));

    return areas;
}

// A flash wins outright, untouched by sounding or hover. Otherwise loading replaces the loaded or
// empty colour, and the two brightenings add up on top, so a reloading pad still glows while its
// old sound plays.
juce::Colour PadStrip::Pad::faceColour (const Look& look)
{
    if (look.flashing)
        return PadColours::flashed;

    auto colour = look.info.hasSample ? PadColours::loaded : PadColours::empty;

    if (look.info.loading)
        colour = PadColours::loading;

    if (look.sounding)
        colour = colour.brighter (0.25f);

    return look.hover ? colour.brighter (0.08f) : colour;
}

// Gives "C3", "Q" or "C3 Q" for a pad bound to a note, a key or both, and an empty text for an
// unbound one.
juce::String PadStrip::Pad::mappingText (const Look& look)
{
    const auto midi = describePadMapping (look.midiCode);

    if (look.keyCode == 0)
        return midi;

    const auto key = juce::KeyPress (look.keyCode).getTextDescription().toUpperCase();
    return midi.isEmpty() ? key : midi + " " + key;
}

// The first match wins, so the volume overlay hides even "loading...". A pad with a status but no
// sound still shows its name, which tells the user what the status in the footer is about.
juce::String PadStrip::Pad::centreText (const Look& look)
{
    if (look.levelOverlay)
        return juce::String (juce::roundToInt (look.gain * 100.0f)) + "%";

    if (look.info.loading)
        return "loading...";

    if (look.info.hasSample || look.info.status.isNotEmpty())
        return look.info.name;

    return "empty";
}

//==============================================================================================
void PadStrip::Pad::paint (juce::Graphics& g)
{
    // A fresh look is taken here because a repaint can also come from the mouse or the window,
    // between two ticks.
    shownLook = lookAt (owner.now(), owner.firstEmptyPadWhilePicking());
    const auto& look = shownLook;
    const auto& info = look.info;

    if (look.pickMode)
    {
        paintPickHint (g, look);
        return;
    }

    // A status is held back while the pad loads, and the footer's space then goes to the middle
    // text.
    const auto showsStatus = info.status.isNotEmpty() && ! info.loading;
    const auto areas = areasFor (true, showsStatus, 12);
    const auto base = faceColour (look);

    fillFace (g, areas.face, base.brighter (0.12f), base.darker (0.35f));
    paintOutline (g, areas.face, look);

    const auto text = look.flashing ? juce::Colours::black : juce::Colours::white;
    drawLine (g, juce::String (index + 1), areas.topLine, juce::Font (12.0f, juce::Font::bold), text.withAlpha ((juce::uint8) 217),
              juce::Justification::centredLeft);
    drawLine (g, mappingText (look), areas.topLine, juce::Font (10.0f), text.withAlpha ((juce::uint8) 153),
              juce::Justification::centredRight);

    paintVolumeBar (g, areas.bar, look.gain, info.hasSample);

    if (showsStatus)
        drawLine (g, info.status, areas.footer, juce::Font (10.0f), PadColours::status, juce::Justification::centred);

    const auto dim = ! info.hasSample && ! info.loading;
    drawFitted (g, centreText (look), areas.middle, juce::Font (12.5f), dim ? text.withAlpha ((juce::uint8) 89) : text);
}

void PadStrip::Pad::paintOutline (juce::Graphics& g, juce::Rectangle<float> face, const Look& look)
{
    if (look.highlighted)
    {
        g.setColour (PadColours::learnOutline.withAlpha (look.learnAlpha));
        g.drawRoundedRectangle (face, cornerSize, 3.0f);
    }
    else if (look.dragHover)
    {
        g.setColour (FaceplatePalette::accent);
        g.drawRoundedRectangle (face, cornerSize, 3.0f);
    }
    else
    {
        g.setColour (PadColours::edge);
        g.drawRoundedRectangle (face, cornerSize, 1.5f);
    }
}

void PadStrip::Pad::paintVolumeBar (juce::Graphics& g, juce::Rectangle<int> bar, float padGain, bool hasSample)
{
    const auto area = bar.toFloat();
    g.setColour (PadColours::barTrack);
    g.fillRoundedRectangle (area, 2.0f);

    // Full width is the wheel's top, 150 %; a restored state may hold more.
    const auto fraction = juce::jlimit (0.0f, 1.0f, padGain / maxLevel);
    // A gain of 1.0 fills 1.0 / 1.5, two thirds of the bar. A pad without a sound still shows its
    // volume, but fainter, at alpha 76 instead of 230.
    g.setColour (FaceplatePalette::accent.withAlpha ((juce::uint8) (hasSample ? 230 : 76)));
    g.fillRoundedRectangle (area.withWidth (juce::jmax (0.0f, area.getWidth() * fraction)), 2.0f);
}

// Leaves out the mapping, the volume bar, the status and the flash, and shows what the choice
// needs: the pad's number and the sound that a pick would replace.
void PadStrip::Pad::paintPickHint (juce::Graphics& g, const Look& look)
{
    const auto& info = look.info;
    const auto face = areasFor (false, false, 0).face;
    auto base = info.hasSample ? PadColours::pickLoaded : PadColours::pickEmpty;

    if (look.hover)
        base = base.brighter (0.45f);

    fillFace (g, face, base.brighter (0.2f), base.darker (0.25f));

    // The wide glow goes on first, so that the narrower border drawn next lies on top of it.
    g.setColour (FaceplatePalette::accent.withAlpha (look.pickGlowAlpha));
    g.drawRoundedRectangle (face.expanded (1.0f), 9.0f, 5.0f);

    if (look.hover)
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (face, cornerSize, 3.5f);
    }
    else
    {
        const auto border = look.firstEmpty ? FaceplatePalette::successText : FaceplatePalette::accent;
        g.setColour (border.withAlpha (look.pickBorderAlpha));
        g.drawRoundedRectangle (face, cornerSize, 2.5f);
    }

    const juce::String caption = look.firstEmpty ? "next empty" : (info.hasSample ? "replace" : "");
    // Worked out again now that the caption is known: without one, the 13 px of the footer go to
    // the middle text.
    const auto areas = areasFor (false, caption.isNotEmpty(), 13);

    drawLine (g, juce::String (index + 1), areas.topLine, juce::Font (13.0f, juce::Font::bold), juce::Colours::white,
              juce::Justification::centredLeft);

    if (caption.isNotEmpty())
        drawLine (g, caption, areas.footer, juce::Font (10.5f, juce::Font::bold),
                  look.firstEmpty ? FaceplatePalette::successText : PadColours::replaceCaption, juce::Justification::centred);

    drawFitted (g, info.hasSample ? info.name : "send here", areas.middle,
                juce::Font (12.5f, info.hasSample ? juce::Font::plain : juce::Font::bold), juce::Colours::white);
}
