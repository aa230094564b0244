/*
 * Opens, places and closes the slicer and the pad-pick overlay that goes with it. SLICE takes its
 * source from the file the loop was cut from, from a file chosen in a dialog or from a copy of the
 * loop, and openSlicer receives it in each case. The close and pick callbacks are posted to the
 * message queue, so a child is deleted only after its own call has returned. A pick needs an open
 * slicer, and closing the slicer ends a pending pick first.
 */
#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/faceplate/FaceplateLayout.h"
#include "editor/window/PadPickOverlay.h"

#include <new>

namespace
{
    constexpr int slicerTop = 70;

    using EditorPointer = juce::Component::SafePointer<KestovanAudioProcessorEditor>;
}

//==============================================================================================
void KestovanAudioProcessorEditor::sliceClicked()
{
    if (slicerComponent != nullptr)
        return;

    auto& engine = audioProcessor.getEngine();
    const auto status = engine.status();

    if (status.state == LoopEngine::recording)
    {
        setStatus ("REC ON");
        return;
    }

    if (reopenLinkedFile (status))
        return;

    // After a clear, loopLength can still hold the old length until the audio thread takes the
    // reset, so the length alone does not prove that there is a loop.
    if (status.resetRequested || status.loopLength < 1)
    {
        openDialog (sliceChooser, FileDialog::sliceSource(), [this] (const juce::File& file) { sliceFileChosen (file); });
        return;
    }

    auto source = copyCurrentLoop();

    if (source == nullptr)
    {
        setStatus ("LOAD FAIL");
        return;
    }

    // The false makes slicerClosed drop any file link if the slicer sets a loop.
    openSlicer (std::move (source), {}, false);
}

bool KestovanAudioProcessorEditor::reopenLinkedFile (const LoopEngine::Status& engine)
{
    const auto path = audioProcessor.getSliceSourcePath();

    // The link holds only while the engine's change count is the one stored with it. If a loop was
    // set at count 7, SLICE reopens the file; an overdub makes the count 8, and SLICE then copies
    // the loop, which the file no longer matches.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || audioProcessor.getSliceSourceVersion() != engine.changeCount)
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    // A file that cannot be read any more falls back to the loop, or to the dialog, silently.
    juce::String message;
    auto source = loadSliceSourceFromFile (file, engine.sampleRate, message);
    // True only when the slicer has really opened; on false sliceClicked goes on to its other
    // sources.
    return source != nullptr && openSlicer (std::move (source), message, true);
}

std::shared_ptr<SliceSource> KestovanAudioProcessorEditor::copyCurrentLoop()
{
    auto& engine = audioProcessor.getEngine();

    // An overdub would go on writing the loop while it is copied; it ends first, as the history
    // walks end it.
    engine.endOverdub();
    // Read after endOverdub has returned, so that length and rate describe the loop as it is
    // copied, not as sliceClicked found it.
    const auto status = engine.status();

    try
    {
        // The hook runs inside the try block, so a bad_alloc thrown from it takes the same way out
        // as a real one.
        if (loopAboutToBeCopiedForTests != nullptr)
            loopAboutToBeCopiedForTests();

        return makeCurrentLoopSource (engine.getLoopBuffer(), status.loopLength, status.sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        // A null source is the failure signal; sliceClicked turns it into LOAD FAIL.
        return {};
    }
}

void KestovanAudioProcessorEditor::sliceFileChosen (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // A slicer opened meanwhile (by a file too long for a loop) keeps its source and its link.
    if (isSlicerOrPadPickOpen())
    {
        setStatus ("LOAD FAIL");
        return;
    }

    juce::String message;
    auto source = loadSliceSourceFromFile (file, audioProcessor.getEngine().status().sampleRate, message);

    if (source == nullptr)
    {
        setStatus ("LOAD FAIL");
        return;
    }

    // The path is stored with version 0 for now. slicerClosed replaces that with the engine's
    // change count once a loop has been set.
    if (openSlicer (std::move (source), message, true))
        audioProcessor.setSliceSource (file.getFullPathName(), 0);
}

//==============================================================================================
bool KestovanAudioProcessorEditor::openSlicer (std::shared_ptr<SliceSource> source, const juce::String& message,
                                               bool fromFile)
{
    if (source == nullptr || source->numSamples < 1 || slicerComponent != nullptr)
        return false;

    slicerOpened();
    // Kept until slicerClosed, which needs it to decide whether the new loop is linked to a file.
    slicerSourceIsFile = fromFile;

    slicerComponent = std::make_unique<SlicerComponent> (audioProcessor, std::move (source), message);
    addAndMakeVisible (*slicerComponent);
    slicerComponent->onRequestPadPick = [this] { showPadPickOverlay(); };
    // onClose is a member of the slicer that slicerClosed deletes, so the work is posted instead
    // of done inside the call. The SafePointer turns null if the editor goes before the message
    // arrives.
    slicerComponent->onClose = [editor = EditorPointer (this)] (bool loopWasSet) {
        juce::MessageManager::callAsync ([editor, loopWasSet] {
            if (editor != nullptr)
                editor->slicerClosed (loopWasSet);
        });
    };

    resized();
    slicerComponent->takeKeyboardFocus();
    setStatus ("SLICE");
    return true;
}

void KestovanAudioProcessorEditor::slicerClosed (bool loopWasSet)
{
    // A second close message finds no slicer and does nothing.
    if (slicerComponent == nullptr)
        return;

    // Counts as a cancel, so neither the overlay nor the strip's pick mode outlives the slicer.
    // The status it sets is overwritten below.
    padPicked (-1);
    removeChildComponent (slicerComponent.get());
    slicerComponent.reset();

    if (loopWasSet)
    {
        // Taken after the slicer has set its loop, so changeCount already includes that change.
        const auto status = audioProcessor.getEngine().status();

        // The new loop counts as cut from the file, so that SLICE opens the file again.
        if (slicerSourceIsFile)
            audioProcessor.setSliceSource (audioProcessor.getSliceSourcePath(), status.changeCount);
        else
            audioProcessor.setSliceSource ({}, audioProcessor.getSliceSourceVersion());

        transport.loopReplaced();
        setStatus (status.state == LoopEngine::playing ? "PLAY" : "SLICED");
    }
    else
    {
        setStatus ("IDLE");
    }

    if (getWantsKeyboardFocus() && isShowing())
        grabKeyboardFocus();
}

void KestovanAudioProcessorEditor::layOutSlicer()
{
    // Centred across the window: a width of 600 and a slicer of 560 give x = 20. The slicer's own
    // size is left as it is.
    if (slicerComponent != nullptr)
        slicerComponent->setBounds ((getWidth() - slicerComponent->getWidth()) / 2, slicerTop,
                                    slicerComponent->getWidth(), slicerComponent->getHeight());

    if (padPickOverlay != nullptr)
        padPickOverlay->setBounds (0, 0, FaceplateLayout::faceplateSize, FaceplateLayout::faceplateSize);
}

//==============================================================================================
void KestovanAudioProcessorEditor::showPadPickOverlay()
{
    if (slicerComponent == nullptr || padPickOverlay != nullptr)
        return;

    cancelLearn();

    padPickOverlay = std::make_unique<PadPickOverlay>();
    // Posted for the same reason as onClose: padPicked deletes the overlay that holds this
    // function.
    padPickOverlay->onPick = [editor = EditorPointer (this)] (int pad) {
        juce::MessageManager::callAsync ([editor, pad] {
            if (editor != nullptr)
                editor->padPicked (pad);
        });
    };

    addAndMakeVisible (*padPickOverlay);
    // The new overlay has no size until this call gives it the faceplate's square.
    layOutSlicer();
    padPickOverlay->toFront (true);

    // JUCE can give keyboard focus only to a component that is showing.
    if (padPickOverlay->isShowing())
        padPickOverlay->grabKeyboardFocus();

    if (padStrip != nullptr)
        padStrip->setPickMode (true);

    setStatus ("PICK PAD");
}

void KestovanAudioProcessorEditor::padPicked (int pad)
{
    // A pick that arrives after the pick has ended changes nothing.
    if (padPickOverlay == nullptr)
        return;

    removeChildComponent (padPickOverlay.get());
    padPickOverlay.reset();

    if (padStrip != nullptr)
        padStrip->setPickMode (false);

    if (slicerComponent == nullptr)
        return;

    // A cancel arrives as -1 and stops at the first test, so sendToPad sees no negative index.
    const bool sent = pad >= 0 && slicerComponent->sendToPad (pad);
    // Index 2 reads PAD 3; a cancel or a refused send goes back to SLICE.
    setStatus (sent ? "PAD " + juce::String (pad + 1) : juce::String ("SLICE"));
    slicerComponent->takeKeyboardFocus();
}
