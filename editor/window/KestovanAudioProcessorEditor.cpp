#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/window/EditorPictures.h"
#include "editor/window/PadPickOverlay.h"
#include "editor/faceplate/FaceplateLayout.h"

#include <cmath>

namespace
{
    /** A knob must never be handed a value that is not a number: the slider would keep it and
        draw and report it. Such a value leaves the knob at the level it starts from. */
    double knobValueFor (float value, double fallback)
    {
        return std::isfinite (value) ? (double) value : fallback;
    }

    constexpr double defaultLevel = 1.0;
}

//==============================================================================================
// The processor's window is built here, with the window's code, so that the engine's code needs
// none of it.
juce::AudioProcessorEditor* KestovanAudioProcessor::createEditor()
{
    return new KestovanAudioProcessorEditor (*this);
}

//==============================================================================================
KestovanAudioProcessorEditor::KestovanAudioProcessorEditor (KestovanAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), audioProcessor (owner), transport (owner.getEngine())
{
    discardStaleLearnEvents();
    faceplate = EditorPictures::faceplate();
    setSize (editorWidth, editorHeight);

    // Paint covers every pixel, so what lies behind the window need not be drawn first.
    setOpaque (true);

    setUpKnobs();
    setUpStatusDisplay();
    setUpEchoStop();
    setUpButtons();
    setUpPadStrip();

    copyBindingsFromProcessor();
    loopLevelKnob.setValue (knobValueFor (audioProcessor.getEngine().getLoopLevel(), defaultLevel), juce::dontSendNotification);
    inputLevelKnob.setValue (knobValueFor (audioProcessor.getEngine().getInputLevel(), defaultLevel), juce::dontSendNotification);
    echoStopToggle.setToggleState (audioProcessor.isEchoStopEnabled(), juce::dontSendNotification);

    keepKeyboardFocusInStandalone();
    refreshFaceplate();
    startTimer (16);
    applyDisplayBrightness();
    setCaptions();
    openCommandLineFile();
    // Stays last: a state restored from now on is shown in this window.
    audioProcessor.setStateListener (this);
}

void KestovanAudioProcessorEditor::discardStaleLearnEvents()
{
    // Notes and controllers played while no window existed must neither learn nor fire anything.
    MidiLearnEvent stale;

    while (audioProcessor.popLearnEvent (stale))
    {
    }
}

void KestovanAudioProcessorEditor::setUpKnobs()
{
    for (auto* knob : { &loopLevelKnob, &inputLevelKnob, &brightnessKnob })
        setUpKnob (*knob);

    // The first values go out asynchronously, so each knob writes its limited, stepped value back
    // once the window is up.
    loopLevelKnob.setValue (1.0, juce::sendNotificationAsync);
    loopLevelKnob.onValueChange = [this] { loopLevelChanged(); };
    inputLevelKnob.setValue (1.0, juce::sendNotificationAsync);
    inputLevelKnob.onValueChange = [this] { inputLevelChanged(); };
    brightnessKnob.setValue (knobValueFor (audioProcessor.getBrightness(), defaultLevel), juce::sendNotificationAsync);
    brightnessKnob.onValueChange = [this] { brightnessChanged(); };
}

void KestovanAudioProcessorEditor::setUpKnob (juce::Slider& knob)
{
    addAndMakeVisible (knob);

    if (&knob.getLookAndFeel() != &knobLookAndFeel)
        knob.setLookAndFeel (&knobLookAndFeel);

    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0, 0.01);

    // The timer repaints the faceplate every 16 ms; the knob face is drawn again only when the
    // knob itself changes, and otherwise comes from its cached image.
    knob.setBufferedToImage (true);
}

void KestovanAudioProcessorEditor::setUpStatusDisplay()
{
    addAndMakeVisible (statusDisplay);
    statusDisplay.setJustificationType (juce::Justification::centred);
    statusDisplay.setText ("IDLE", juce::dontSendNotification);
    statusDisplay.setMinimumHorizontalScale (0.25f);
    statusDisplay.setInterceptsMouseClicks (false, false);

    // Laying out and filling the stretched glyphs is the dearest drawing of a frame; it is done
    // again only when the text or its colour changes.
    statusDisplay.setBufferedToImage (true);
}

void KestovanAudioProcessorEditor::setUpEchoStop()
{
    addAndMakeVisible (echoStopToggle);
    echoStopToggle.setToggleState (audioProcessor.isEchoStopEnabled(), juce::dontSendNotification);
    echoStopToggle.onClick = [this] { echoStopClicked(); };
    addAndMakeVisible (echoStopCaption);
    echoStopCaption.setJustificationType (juce::Justification::centredLeft);
    echoStopCaption.setColour (juce::Label::textColourId, juce::Colours::white);
    echoStopToggle.setBufferedToImage (true);
    echoStopCaption.setBufferedToImage (true);
}

void KestovanAudioProcessorEditor::setUpButtons()
{
    addAndMakeVisible (saveLoopButton);
    saveLoopButton.onClick = [this] { saveLoopClicked(); };
    addAndMakeVisible (loadLoopButton);
    loadLoopButton.onClick = [this] { loadLoopClicked(); };
    addAndMakeVisible (sliceButton);
    sliceButton.onClick = [this] { sliceClicked(); };
    sliceButton.setTooltip ("Pick the exact loop out of a sound file, or trim the current loop, so it sits on the beat");

    for (auto* button : { &saveLoopButton, &loadLoopButton, &sliceButton })
        button->setBufferedToImage (true);

    for (auto* button : transportButtons())
    {
        addAndMakeVisible (button);
        // The editor hears every press on the buttons, so that it can time STOP's.
        button->addMouseListener (this, false);
        button->onClick = [this, button] { transportButtonClicked (button); };
        button->onLearnRequest = [this] (MidiLearnButton* asking) { armButtonLearn (asking); };
    }
}

std::array<MidiLearnButton*, 7> KestovanAudioProcessorEditor::transportButtons()
{
    return { &recPlayButton, &undoButton, &redoButton, &stopButton, &back5Button, &bringBackButton, &clearButton };
}

void KestovanAudioProcessorEditor::keepKeyboardFocusInStandalone()
{
    // In the standalone program the computer keys play the looper, so the editor keeps the focus
    // and its controls never take it.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    setWantsKeyboardFocus (true);

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &loopLevelKnob, &inputLevelKnob, &brightnessKnob, &saveLoopButton, &loadLoopButton,
             &sliceButton, &echoStopToggle })
        control->setWantsKeyboardFocus (false);

    for (auto* button : transportButtons())
        button->setWantsKeyboardFocus (false);
}

void KestovanAudioProcessorEditor::setCaptions()
{
    saveLoopButton.setButtonText ("SAVE LOOP");
    saveLoopButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    saveLoopButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    echoStopCaption.setText ("Echo Stop", juce::dontSendNotification);
    echoStopCaption.setColour (juce::Label::textColourId, juce::Colours::white);
    echoStopToggle.setAlpha (1.0f);
    echoStopToggle.setToggleState (audioProcessor.isEchoStopEnabled(), juce::dontSendNotification);
}

KestovanAudioProcessorEditor::~KestovanAudioProcessorEditor()
{
    stopTimer();

    // A newer window may already have taken this one's place as the listener; it stays.
    audioProcessor.removeStateListener (this);

    // The slicer's own end stops its preview and lets the preview player go of the source.
    padPickOverlay.reset();
    slicerComponent.reset();

    // The strip's knob holds the editor's look-and-feel too.
    padStrip.reset();

    // The knobs are declared before their look-and-feel and would outlive it.
    for (auto* knob : { &loopLevelKnob, &inputLevelKnob, &brightnessKnob })
        knob->setLookAndFeel (nullptr);
}

//==============================================================================================
void KestovanAudioProcessorEditor::resized()
{
    namespace Layout = FaceplateLayout;

    back5Button.setBounds (Layout::back5Button);
    bringBackButton.setBounds (Layout::bringBackButton);
    clearButton.setBounds (Layout::clearButton);
    recPlayButton.setBounds (Layout::recPlayButton);
    undoButton.setBounds (Layout::undoButton);
    redoButton.setBounds (Layout::redoButton);
    stopButton.setBounds (Layout::stopButton);
    loopLevelKnob.setBounds (Layout::loopLevelKnob);
    inputLevelKnob.setBounds (Layout::inputLevelKnob);
    brightnessKnob.setBounds (Layout::brightnessKnob);
    statusDisplay.setBounds (Layout::statusDisplay);
    saveLoopButton.setBounds (Layout::saveLoopButton);
    loadLoopButton.setBounds (Layout::loadLoopButton);
    echoStopToggle.setBounds (Layout::echoStopToggle);
    echoStopCaption.setBounds (Layout::echoStopCaption);
    sliceButton.setBounds (Layout::sliceButton);
    displayArea = Layout::positionDisplay;
    displayBackdrop = {};

    if (padStrip != nullptr)
        padStrip->setBounds (Layout::padStrip);

    layOutSlicer();
}

void KestovanAudioProcessorEditor::parentHierarchyChanged()
{
    showProgramIcon();
}

void KestovanAudioProcessorEditor::showProgramIcon()
{
    // On Linux the build cannot embed an icon in the program, so the standalone program's window
    // is given it once the window holds the editor. A host's window is the host's business.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent());

    if (window == nullptr)
        return;

    const auto icon = EditorPictures::programIcon();

    if (! icon.isValid())
        return;

    window->setIcon (icon);

    if (auto* peer = window->getPeer())
        peer->setIcon (icon);
}

void KestovanAudioProcessorEditor::timerCallback()
{
    takeKeyboardFocusOnceShowing();
    drainLearnEvents();

    // A release is seen by the next key change at the latest, or here.
    if (! heldKeys.isEmpty())
        checkHeldKeys();

    showStatusWord (transport.followEngine (statusDisplay.getText()));

    audioProcessor.getPads().releaseRetired();

    refreshFaceplate();
}

//==============================================================================================
void KestovanAudioProcessorEditor::setStatus (const juce::String& word)
{
    statusDisplay.setText (word, juce::dontSendNotification);
}

void KestovanAudioProcessorEditor::copyBindingToButton (const ButtonMapping& binding, MidiLearnButton& button)
{
    button.binding.note = binding.note;
    button.binding.channel = binding.channel;
    button.binding.matchMode = binding.matchMode;
    button.binding.keyCode = binding.keyCode;
    // The match mode decides what the binding answers; a stored flag that disagrees with it is
    // not trusted.
    button.binding.isCC = binding.matchMode == 1;
}

void KestovanAudioProcessorEditor::setTransportBindings (const ButtonMapping& rec, const ButtonMapping& undo,
                                                         const ButtonMapping& redo, const ButtonMapping& stop,
                                                         const ButtonMapping& back5, const ButtonMapping& bringBack,
                                                         const ButtonMapping& clear)
{
    copyBindingToButton (rec, recPlayButton);
    copyBindingToButton (undo, undoButton);
    copyBindingToButton (redo, redoButton);
    copyBindingToButton (stop, stopButton);
    copyBindingToButton (back5, back5Button);
    copyBindingToButton (bringBack, bringBackButton);
    copyBindingToButton (clear, clearButton);
}

void KestovanAudioProcessorEditor::copyBindingsFromProcessor()
{
    const auto binding = [this] (TransportButton which) { return audioProcessor.getBinding (which); };

    setTransportBindings (binding (TransportButton::recPlay), binding (TransportButton::undo),
                          binding (TransportButton::redo), binding (TransportButton::stop),
                          binding (TransportButton::back5), binding (TransportButton::bringBack),
                          binding (TransportButton::clear));
}

void KestovanAudioProcessorEditor::stateRestored()
{
    refreshFromState();
}

void KestovanAudioProcessorEditor::refreshFromState()
{
    copyBindingsFromProcessor();

    auto& engine = audioProcessor.getEngine();
    loopLevelKnob.setValue (knobValueFor (engine.getLoopLevel(), loopLevelKnob.getValue()), juce::dontSendNotification);
    inputLevelKnob.setValue (knobValueFor (engine.getInputLevel(), inputLevelKnob.getValue()), juce::dontSendNotification);
    echoStopToggle.setToggleState (audioProcessor.isEchoStopEnabled(), juce::dontSendNotification);
    brightnessKnob.setValue (juce::jlimit (0.0, 1.0, knobValueFor (audioProcessor.getBrightness(), brightnessKnob.getValue())),
                             juce::dontSendNotification);
    applyDisplayBrightness();

    if (slicerComponent != nullptr)
        slicerComponent->refreshFromSettings();
}

//==============================================================================================
void KestovanAudioProcessorEditor::loopLevelChanged()
{
    audioProcessor.getEngine().setLoopLevel ((float) loopLevelKnob.getValue());
}

void KestovanAudioProcessorEditor::inputLevelChanged()
{
    audioProcessor.getEngine().setInputLevel ((float) inputLevelKnob.getValue());
}

void KestovanAudioProcessorEditor::brightnessChanged()
{
    audioProcessor.setBrightness ((float) brightnessKnob.getValue());
    applyDisplayBrightness();
}

void KestovanAudioProcessorEditor::echoStopClicked()
{
    audioProcessor.setEchoStopEnabled (echoStopToggle.getToggleState());
}

//==============================================================================================
void KestovanAudioProcessorEditor::setClock (std::function<juce::uint32()> millisecondClock)
{
    clock = millisecondClock;

    if (padStrip != nullptr)
        padStrip->setClock (std::move (millisecondClock));
}

juce::uint32 KestovanAudioProcessorEditor::now() const
{
    return clock();
}
