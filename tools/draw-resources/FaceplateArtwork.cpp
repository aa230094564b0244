/*
 * Paints the pedal's front into one image, back to front: case, screws, knob scales, then the
 * recesses with the keys and footswitches on them. The helpers share just the graphics context and
 * paint over what is there, so the call order in drawFaceplate decides what ends up on top.
 * Buttons, knobs, lights and displays get their places from FaceplateLayout, while the case, the
 * screws, the brand's heights and the button strip's well are fixed in pixels here. Depth mostly
 * comes from stacking: a shifted light or dark copy, a near-black outline, then a slightly smaller
 * face.
 */
#include "FaceplateArtwork.h"

#include "PrintedText.h"
#include "editor/faceplate/FaceplateLayout.h"
#include "editor/faceplate/FaceplatePalette.h"

namespace
{
    namespace Layout = FaceplateLayout;
    using PrintedText::Weight;

    namespace Palette
    {
        // clang-format off
        const juce::Colour metalTop      { 0xFF3C424B };
        const juce::Colour metalBottom   { 0xFF23272D };
        const juce::Colour well          { 0xFF15181D };
        const juce::Colour deepWell      { 0xFF101216 };
        // Usually laid under a face drawn slightly smaller, so that what stays visible of it is
        // the rim.
        const juce::Colour edge          { 0xFF0A0C0F };
        const juce::Colour legend        { 0xFFEDEAE3 };
        const juce::Colour legendDim     { 0xFFA3ACB6 };
        const juce::Colour stopGrey      { 0xFFC3CAD2 };
        const juce::Colour socket        { 0xFF030303 };
        const juce::Colour glass         { 0xFF040906 };
        const juce::Colour keyTop        { 0xFF59606A };
        const juce::Colour keyBottom     { 0xFF363B42 };
        const juce::Colour switchTop     { 0xFF4C535C };
        const juce::Colour switchBottom  { 0xFF2A2F35 };
        // clang-format on
    }

    // Leaves 8 px of backdrop on each side of an 800 px image: 8 + 784 + 8.
    const juce::Rectangle<float> enclosureBounds { 8.0f, 8.0f, 784.0f, 784.0f };
    constexpr float enclosureCorner = 34.0f;

    juce::Rectangle<float> toFloat (juce::Rectangle<int> r) { return r.toFloat(); }

    // The gradient's ends come from bounds and the outline from shape, so bounds has to be the
    // shape's own box for the two colours to land on its top and bottom edges.
    void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> bounds,
                       juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient::vertical (top, bounds.getY(), bottom, bounds.getBottom()));
        g.fillPath (shape);
    }

    juce::Path roundedBox (juce::Rectangle<float> r, float corner)
    {
        juce::Path p;
        p.addRoundedRectangle (r, corner);
        return p;
    }

    /** A recess pressed into the metal: dark inside, shaded on its upper rim, lit on its lower. */
    void drawWell (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour inside)
    {
        // This light copy ends 2 px below r and the dark one painted next ends 0.5 px below it, so
        // a 1.5 px lit line remains along the bottom.
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f).expanded (0.5f), corner);
        g.setColour (Palette::edge);
        g.fillRoundedRectangle (r.expanded (0.5f), corner);
        g.setColour (inside);
        // Starting 1.5 px inside r leaves a dark ring 2 px wide. The corner shrinks too, so
        // callers need to pass more than 1.
        g.fillRoundedRectangle (r.reduced (1.5f), corner - 1.0f);
        // The shade fades out over the first 10 px and stays clear below, whatever the well's
        // height.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.35f), r.getY(),
                                                           juce::Colours::transparentBlack, r.getY() + 10.0f));
        g.fillRoundedRectangle (r.reduced (1.5f), corner - 1.0f);
    }

    //==============================================================================================
    void drawEnclosure (juce::Graphics& g)
    {
        // Colours the margin outside the rounded case, which would otherwise stay black: the image
        // has no alpha channel.
        g.fillAll (FaceplatePalette::backdrop);

        const auto shape = roundedBox (enclosureBounds, enclosureCorner);

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (roundedBox (enclosureBounds.translated (0.0f, 2.0f), enclosureCorner));
        fillVertical (g, shape, enclosureBounds, Palette::metalTop, Palette::metalBottom);

        // Brushed finish: fine horizontal grain, the same on every run.
        {
            // The clip keeps the full-width grain lines inside the rounded corners. It is dropped
            // at the end of this block, so it does not cut the rim strokes that follow.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            juce::Random grain (0x7A9E5E);

            for (float y = enclosureBounds.getY(); y < enclosureBounds.getBottom(); y += 1.0f)
            {
                // Two random draws per row, first the shade, then the strength. Adding, removing
                // or swapping a draw changes the whole pattern despite the fixed seed.
                const auto light = grain.nextBool();
                g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (grain.nextFloat() * 0.035f));
                g.fillRect (enclosureBounds.getX(), y, enclosureBounds.getWidth(), 1.0f);
            }
        }

        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawRoundedRectangle (enclosureBounds.reduced (2.0f), enclosureCorner - 2.0f, 1.0f);
        g.setColour (Palette::edge);
        g.drawRoundedRectangle (enclosureBounds.reduced (0.5f), enclosureCorner, 1.5f);
    }

    void drawScrew (juce::Graphics& g, juce::Point<float> centre)
    {
        const auto head = juce::Rectangle<float> (18.0f, 18.0f).withCentre (centre);
        // The rim is 18 + 2 × 1.5 = 21 px across, which leaves a 1.5 px ring around the head.
        g.setColour (Palette::edge);
        g.fillEllipse (head.expanded (1.5f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFB9C0C8), head.getX(), head.getY(),
                                                 juce::Colour (0xFF4B5058), head.getRight(), head.getBottom(), false));
        g.fillEllipse (head);

        juce::Path slot;
        // Built around the origin so that the rotation turns the slot about its own middle before
        // it is moved to the screw. 0.6 radians is about 34 degrees.
        slot.addRectangle (-6.5f, -1.2f, 13.0f, 2.4f);
        slot.applyTransform (juce::AffineTransform::rotation (0.6f).translated (centre));
        g.setColour (juce::Colour (0xFF24282D));
        g.fillPath (slot);
    }

    //==============================================================================================
    void drawKnobScale (juce::Graphics& g, juce::Rectangle<int> knob, const juce::String& legend)
    {
        const auto centre = toFloat (knob).getCentre();
        // Angles run clockwise from straight up: 1.2 pi is 216 degrees, at the lower left, and 2.8
        // pi is 504, the same direction as 144, at the lower right. The scale thus sweeps 288
        // degrees over the top and is open at the bottom.
        constexpr float start = juce::MathConstants<float>::pi * 1.2f;
        constexpr float end = juce::MathConstants<float>::pi * 2.8f;
        constexpr int ticks = 11;

        for (int i = 0; i < ticks; ++i)
        {
            // Dividing by ticks - 1 puts a mark on both ends. The step is 288 / 10 = 28.8 degrees,
            // so mark 5 lands at 2 pi, straight up.
            const auto angle = start + (end - start) * (float) i / (float) (ticks - 1);
            // Marks 0, 5 and 10 are the long, bright ones. An even number of ticks would leave no
            // mark at the top, and ticks / 2 would pick one beside it.
            const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
            const auto inner = 62.0f;
            const auto outer = major ? 70.0f : 67.0f;
            // y grows downwards, hence the minus: angle 0 gives (0, -1), which is up.
            const juce::Point<float> direction (std::sin (angle), -std::cos (angle));

            g.setColour (major ? Palette::legend : Palette::legendDim);
            g.drawLine ({ centre + direction * inner, centre + direction * outer }, major ? 2.4f : 1.6f);
        }

        // The collar the knob sits in.
        const auto collar = juce::Rectangle<float> (118.0f, 118.0f).withCentre (centre);
        // The collar's radius is 59 and this light edge reaches 60.5 at the bottom, so both stay
        // clear of the ticks, which begin at 62.
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.fillEllipse (collar.translated (0.0f, 1.5f));
        g.setColour (Palette::deepWell);
        g.fillEllipse (collar);

        // The box runs from 8 to 28 px below the knob's area.
        const auto labelArea = juce::Rectangle<float> (160.0f, 20.0f)
                                   .withCentre ({ centre.x, (float) knob.getBottom() + 18.0f });
        PrintedText::printEmbossed (g, legend, labelArea, PrintedText::font (15.5f, Weight::bold, 0.12f), Palette::legend);
    }

    //==============================================================================================
    /** One recessed band holds the loop-file controls on the left and the status display's
        glass on the right. */
    void drawDisplayBand (juce::Graphics& g)
    {
        // These two buttons alone set the extent of the controls' half; a control placed outside
        // their common box would not widen the band.
        const auto controls = toFloat (Layout::saveLoopButton.getUnion (Layout::sliceButton)).expanded (8.0f);
        const auto glassArea = toFloat (Layout::statusDisplay);
        const auto band = controls.getUnion (glassArea.expanded (8.0f));

        drawWell (g, band, 11.0f, juce::Colour (0xFF16191E));

        // A printed rule between the two halves.
        g.setColour (Palette::edge);
        // The dark strip ends at the midpoint between the controls' padded edge and the glass, and
        // the light strip starts there, so the pair reads as a groove.
        g.fillRect (juce::Rectangle<float> ((controls.getRight() + glassArea.getX()) / 2.0f - 1.0f, band.getY() + 10.0f, 1.0f, band.getHeight() - 20.0f));
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (juce::Rectangle<float> ((controls.getRight() + glassArea.getX()) / 2.0f, band.getY() + 10.0f, 1.0f, band.getHeight() - 20.0f));

        g.setColour (Palette::edge);
        g.fillRoundedRectangle (glassArea.expanded (1.5f), 5.5f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF07110A), glassArea.getY(),
                                                           Palette::glass, glassArea.getBottom()));
        g.fillRoundedRectangle (glassArea, 4.0f);

        // Faint scan lines and a soft reflection make the window read as a lit display.
        {
            juce::Graphics::ScopedSaveState state (g);
            // The scan lines and the reflection are plain rectangles; without the clip they would
            // spill over the glass's rounded corners.
            g.reduceClipRegion (roundedBox (glassArea, 4.0f));
            g.setColour (juce::Colour (0xFF1A3A22).withAlpha (0.18f));

            // Each line is 1 px high and leaves 2 px of glass before the next.
            for (float y = glassArea.getY() + 1.0f; y < glassArea.getBottom(); y += 3.0f)
                g.fillRect (glassArea.getX(), y, glassArea.getWidth(), 1.0f);

            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.05f), glassArea.getY(),
                                                               juce::Colours::transparentWhite, glassArea.getY() + glassArea.getHeight() * 0.45f));
            g.fillRect (glassArea);
        }
    }

    void drawPositionWindow (juce::Graphics& g)
    {
        const auto window = Layout::positionDisplay;
        drawWell (g, window.expanded (8.0f), 11.0f, juce::Colour (0xFF191C21));

        g.setColour (Palette::edge);
        g.fillRoundedRectangle (window.expanded (1.5f), 7.0f);
        g.setColour (juce::Colour (0xFF06080B));
        g.fillRoundedRectangle (window, 6.0f);

        // The caption's box starts 13 px below the window and the well ends 8 px below it, so the
        // text sits on the metal.
        const auto caption = juce::Rectangle<float> (160.0f, 14.0f).withCentre ({ window.getCentreX(), window.getBottom() + 20.0f });
        PrintedText::printEmbossed (g, "LOOP POSITION", caption, PrintedText::font (11.0f, Weight::bold, 0.16f), Palette::legendDim);
    }

    void drawBrand (juce::Graphics& g)
    {
        // Just the horizontal position follows the status display. The heights 352 and 391 are
        // fixed, so moving the display up or down leaves the brand in place.
        const auto centreX = (float) Layout::statusDisplay.getCentreX();
        const auto wordmark = juce::Rectangle<float> (320.0f, 50.0f).withCentre ({ centreX, 352.0f });
        PrintedText::printEmbossed (g, "TAPEWISE", wordmark, PrintedText::font (44.0f, Weight::bold, 0.2f), Palette::legend);

        const juce::String tagline ("LIVE LOOPER");
        const auto taglineFont = PrintedText::font (12.0f, Weight::bold, 0.5f);
        // Measured with the font it is printed in, since this width also decides where the rules
        // beside the tagline stop.
        const auto taglineWidth = PrintedText::width (taglineFont, tagline);
        // Tracking of 0.5 at height 12 adds 6 px after each letter, the last included, which
        // leaves the visible text about 3 px left of the measured middle; the shift evens that
        // out.
        const auto taglineArea = juce::Rectangle<float> (taglineWidth + 4.0f, 16.0f).withCentre ({ centreX + 3.0f, 391.0f });
        PrintedText::print (g, tagline, taglineArea, taglineFont, FaceplatePalette::accent);

        g.setColour (FaceplatePalette::accent.withAlpha (0.55f));
        // Both rules end 130 px from the centre and shrink as the tagline widens. At a width of
        // 100 the left one runs from -130 to -62 and the right one from 64 to 130. The tagline has
        // to stay under 232 px or the right rule has no length left.
        g.fillRect (juce::Rectangle<float> (centreX - 130.0f, 390.5f, 130.0f - taglineWidth / 2.0f - 12.0f, 1.5f));
        g.fillRect (juce::Rectangle<float> (centreX + taglineWidth / 2.0f + 14.0f, 390.5f, 130.0f - taglineWidth / 2.0f - 14.0f, 1.5f));
    }

    //==============================================================================================
    /** The dark socket an LED of the window sits in: a chrome bezel around a black hole that is a
        little larger than the light itself. */
    void drawLedSocket (juce::Graphics& g, juce::Rectangle<float> led)
    {
        // Just the light's centre is used. Bezel and hole have fixed sizes, so a light wider than
        // 23 px would cover the bezel.
        const auto centre = led.getCentre();
        const auto bezel = juce::Rectangle<float> (29.0f, 29.0f).withCentre (centre);

        g.setColour (Palette::edge);
        g.fillEllipse (bezel.expanded (1.0f));
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFFAEB5BE), bezel.getY(),
                                                           juce::Colour (0xFF3C4148), bezel.getBottom()));
        g.fillEllipse (bezel);
        g.setColour (Palette::socket);
        g.fillEllipse (juce::Rectangle<float> (23.0f, 23.0f).withCentre (centre));
    }

    void printMidiCaption (juce::Graphics& g, juce::Rectangle<float> led)
    {
        // Placed from the light's bottom edge, not the bezel's, so a light of another size moves
        // its caption.
        const auto area = juce::Rectangle<float> (40.0f, 12.0f).withCentre ({ led.getCentreX(), led.getBottom() + 13.0f });
        PrintedText::print (g, "MIDI", area, PrintedText::font (10.0f, Weight::bold, 0.14f), Palette::legendDim);
    }

    /** A small rubber key printed under one of the window's invisible buttons, filling its area. */
    void drawKey (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::StringArray& lines)
    {
        const auto key = toFloat (bounds);

        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (key.translated (0.0f, 2.5f), 6.0f);
        g.setColour (Palette::edge);
        g.fillRoundedRectangle (key, 6.0f);
        g.setGradientFill (juce::ColourGradient::vertical (Palette::keyTop, key.getY(), Palette::keyBottom, key.getBottom()));
        g.fillRoundedRectangle (key.reduced (1.0f), 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        // The outline takes the top row, so this is the first row of the face. The 5 px left off
        // at each end keep the line off the rounded corners.
        g.drawHorizontalLine (bounds.getY() + 1, key.getX() + 5.0f, key.getRight() - 5.0f);

        const auto font = PrintedText::font (13.0f, Weight::bold, 0.06f);
        const auto lineHeight = 15.0f;
        // The block grows with the number of lines and stays centred: two lines make 30 px,
        // starting 15 px above the key's middle.
        auto text = juce::Rectangle<float> (key.getWidth(), lineHeight * (float) lines.size()).withCentre (key.getCentre());

        // removeFromTop cuts one line's strip off text and shrinks it, so the next pass gets the
        // strip below.
        for (auto& line : lines)
            PrintedText::printEmbossed (g, line, text.removeFromTop (lineHeight), font, Palette::legend);
    }

    void drawButtonStrip (juce::Graphics& g)
    {
        // Painted first, as it would cover the sockets and keys. It spans x 56 to 762 and y 430 to
        // 510 whatever the layout says, so moving the strip's buttons or lights may call for a
        // change here.
        drawWell (g, { 56.0f, 430.0f, 706.0f, 80.0f }, 12.0f, juce::Colour (0xFF1B1E23));

        for (auto led : { Layout::recPlayMidiLed, Layout::back5MidiLed, Layout::bringBackMidiLed, Layout::clearLed })
            drawLedSocket (g, led);

        // The same lights without clearLed, whose socket gets no MIDI caption.
        for (auto led : { Layout::recPlayMidiLed, Layout::back5MidiLed, Layout::bringBackMidiLed })
            printMidiCaption (g, led);

        drawKey (g, Layout::back5Button, { "BACK 5" });
        drawKey (g, Layout::bringBackButton, { "BRING IT", "BACK!" });
        drawKey (g, Layout::clearButton, { "CLEAR" });
    }

    //==============================================================================================
    /** One footswitch: a rubber-topped switch filling the transport button's whole area, its
        name at the top, the socket of its light and a tread below. */
    void drawFootswitch (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name,
                         juce::Rectangle<float> led, juce::Colour stripe, bool ledShowsMidi)
    {
        const auto body = toFloat (bounds);
        constexpr float corner = 13.0f;

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (body.translated (0.0f, 4.0f), corner);
        g.setColour (Palette::edge);
        g.fillRoundedRectangle (body, corner);
        g.setGradientFill (juce::ColourGradient::vertical (Palette::switchTop, body.getY(), Palette::switchBottom, body.getBottom()));
        g.fillRoundedRectangle (body.reduced (1.5f), corner - 1.5f);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        // The face starts 1.5 px down, so row 2 is its first full row. The line is inset by the
        // corner radius to stay on the straight part of the edge.
        g.drawHorizontalLine (bounds.getY() + 2, body.getX() + corner, body.getRight() - corner);

        const auto nameArea = juce::Rectangle<float> (body.getWidth() - 12.0f, 26.0f)
                                  .withCentre ({ body.getCentreX(), body.getY() + 46.0f });
        PrintedText::printEmbossed (g, name, nameArea, PrintedText::font (21.0f, Weight::bold, 0.08f), Palette::legend);

        g.setColour (stripe);
        // The corner of 1.75 is half the height, which gives the stripe round ends.
        g.fillRoundedRectangle (juce::Rectangle<float> (34.0f, 3.5f).withCentre ({ nameArea.getCentreX(), body.getY() + 66.0f }), 1.75f);

        // Name, stripe and tread are measured from the switch's own edges but the socket is not,
        // so button and light have to be moved together in the layout.
        drawLedSocket (g, led);

        if (ledShowsMidi)
            printMidiCaption (g, led);

        // Tread across the lower half, where a foot lands.
        const auto treadLeft = body.getX() + 18.0f;
        const auto treadWidth = body.getWidth() - 36.0f;

        // Gives five ribs, starting 52, 43, 34, 25 and 16 px above the bottom edge; the next would
        // start at 7 and is past the limit of 12.
        for (float y = body.getBottom() - 52.0f; y < body.getBottom() - 12.0f; y += 9.0f)
        {
            // The light copy goes down first and 1.5 px lower, so a thin lit edge shows under the
            // dark rib.
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (treadLeft, y + 1.5f, treadWidth, 3.5f, 1.75f);
            g.setColour (juce::Colour (0xFF1D2125));
            g.fillRoundedRectangle (treadLeft, y, treadWidth, 3.5f, 1.75f);
        }
    }

    void drawFootswitchDeck (juce::Graphics& g)
    {
        // The deck is sized from the two outer switches, so UNDO and REDO have to lie between them
        // to sit on it.
        const auto deck = toFloat (Layout::recPlayButton.getUnion (Layout::stopButton)).expanded (12.0f, 14.0f);
        drawWell (g, deck, 18.0f, Palette::deepWell);

        // This switch carries the state light, so it gets no MIDI caption; its MIDI light has a
        // socket in the button strip.
        drawFootswitch (g, Layout::recPlayButton, "REC/PLAY", Layout::stateLed, FaceplatePalette::record, false);
        drawFootswitch (g, Layout::undoButton, "UNDO", Layout::undoMidiLed, FaceplatePalette::accent, true);
        drawFootswitch (g, Layout::redoButton, "REDO", Layout::redoMidiLed, FaceplatePalette::accent, true);
        drawFootswitch (g, Layout::stopButton, "STOP", Layout::stopMidiLed, Palette::stopGrey, true);

        // Centred under STOP, with its box starting 8 px below the deck.
        const auto hint = juce::Rectangle<float> ((float) Layout::stopButton.getWidth(), 14.0f)
                              .withCentre ({ (float) Layout::stopButton.getCentreX(), deck.getBottom() + 15.0f });
        PrintedText::printEmbossed (g, "HOLD 2 SEC TO CLEAR", hint, PrintedText::font (10.5f, Weight::bold, 0.14f), Palette::legendDim);
    }
}

juce::Image drawFaceplate()
{
    // The size comes from the layout, but the case and the screws are placed for 800 px and do not
    // scale with it.
    juce::Image image (juce::Image::RGB, Layout::faceplateSize, Layout::faceplateSize, true);
    juce::Graphics g (image);

    // Has to come first, because it fills the whole image.
    drawEnclosure (g);

    // Each screw sits 24 px in from the case's two nearest sides. The first item names its type so
    // that the bare braces after it can become points.
    for (auto corner : { juce::Point<float> (32.0f, 32.0f), { 768.0f, 32.0f }, { 32.0f, 768.0f }, { 768.0f, 768.0f } })
        drawScrew (g, corner);

    drawKnobScale (g, Layout::loopLevelKnob, "LOOP LEVEL");
    drawKnobScale (g, Layout::inputLevelKnob, "INPUT LEVEL");
    drawKnobScale (g, Layout::brightnessKnob, "STATUS DISPLAY");

    drawDisplayBand (g);
    drawPositionWindow (g);
    drawBrand (g);
    drawButtonStrip (g);
    drawFootswitchDeck (g);

    return image;
}
