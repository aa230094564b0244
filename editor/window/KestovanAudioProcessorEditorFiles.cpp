#include "editor/window/KestovanAudioProcessorEditor.h"

#include "editor/files/CommandLineLoopFile.h"
#include "engine/files/AudioFileImport.h"
#include "engine/files/FileKinds.h"
#include "engine/files/LoopFiles.h"

namespace
{
    const juce::String tooLongForALoop ("This file is longer than a loop can be (60 s). Pick the part to loop.");

    /** A dropped name as a file; what is no absolute path names no file here (juce::File would
        assert on it and take it from no folder in particular). */
    juce::File droppedFile (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    bool isLoopOrAudioFile (const juce::File& file)
    {
        return file != juce::File() && (FileKinds::isLoopFile (file) || FileKinds::isAudioFile (file));
    }

    bool isNoFile (const juce::File& file)
    {
        return file.getFullPathName().isEmpty();
    }

    /** Whether the import refused the audio for its length rather than for anything else. */
    bool isLongerThanALoop (const SliceSource& source, const LoopEngine::Status& engine)
    {
        return source.numSamples > engine.capacity || (double) source.numSamples > AudioFileImport::maxSeconds * source.sampleRate;
    }
}

//==============================================================================================
void KestovanAudioProcessorEditor::saveLoopClicked()
{
    if (! hasLoopToSave())
    {
        setStatus ("NO LOOP");
        return;
    }

    openDialog (saveChooser, FileDialog::saveLoop(), [this] (const juce::File& file) { saveChosen (file); });
}

void KestovanAudioProcessorEditor::saveChosen (const juce::File& file)
{
    if (isNoFile (file))
        return;

    // The loop may have been cleared while the dialog was open, by MIDI, a key or the window.
    if (! hasLoopToSave())
    {
        setStatus ("NO LOOP");
        return;
    }

    setStatus (LoopFiles::saveLoopFile (audioProcessor.getEngine(), file) ? "SAVED" : "SAVE FAIL");
}

bool KestovanAudioProcessorEditor::hasLoopToSave() const
{
    const auto status = audioProcessor.getEngine().status();
    return ! status.resetRequested && status.loopLength > 0;
}

void KestovanAudioProcessorEditor::loadLoopClicked()
{
    openDialog (loadChooser, FileDialog::loadLoop(), [this] (const juce::File& file) {
        if (! isNoFile (file))
            loadFile (file);
    });
}

void KestovanAudioProcessorEditor::openDialog (std::unique_ptr<juce::FileChooser>& chooser, const FileDialog& dialog,
                                               FileChosen chosen)
{
    // The chooser it replaces goes, and with it any dialog of its still open: it never calls back.
    chooser = dialog.createChooser();

    if (dialogOpenerForTests != nullptr)
    {
        dialogOpenerForTests (dialog, std::move (chosen));
        return;
    }

    // The editor owns the chooser, so the chooser's callback never outlives the editor.
    chooser->launchAsync (dialog.flags, [chosen = std::move (chosen)] (const juce::FileChooser& finished) {
        chosen (finished.getResult());
    });
}

//==============================================================================================
void KestovanAudioProcessorEditor::loadFile (const juce::File& file)
{
    if (! FileKinds::isLoopFile (file))
    {
        importAudioFile (file);
        return;
    }

    if (isSlicerOrPadPickOpen())
    {
        setStatus ("LOAD FAIL");
        return;
    }

    const bool loaded = LoopFiles::loadLoopFile (audioProcessor.getEngine(), file);

    if (loaded)
        audioProcessor.setSliceSource ({}, audioProcessor.getSliceSourceVersion());

    setStatus (loaded ? "LOADED" : "LOAD FAIL");
}

void KestovanAudioProcessorEditor::importAudioFile (const juce::File& file)
{
    // A failed import would otherwise move the link to this file under a slicer that still works
    // on another one.
    if (isSlicerOrPadPickOpen())
    {
        setStatus ("LOAD FAIL");
        return;
    }

    auto& engine = audioProcessor.getEngine();

    if (LoopFiles::importAudioFile (engine, file))
    {
        audioProcessor.setSliceSource (file.getFullPathName(), engine.status().changeCount);
        setStatus ("LOADED");
        return;
    }

    // An engine that was never prepared (the standalone program without an audio device) takes
    // no loop of any length, so the refusal says nothing about the file.
    const auto status = engine.status();

    if (status.capacity <= 0)
    {
        setStatus ("LOAD FAIL");
        return;
    }

    juce::String message;
    auto source = loadSliceSourceFromFile (file, status.sampleRate, message);

    if (source == nullptr || ! isLongerThanALoop (*source, status))
    {
        setStatus ("LOAD FAIL");
        return;
    }

    // The loader's own notice, that it kept only the first five minutes, says more.
    if (message.isEmpty())
        message = tooLongForALoop;

    // The link follows the file only once the slicer works on it.
    if (openSlicer (std::move (source), message, true))
        audioProcessor.setSliceSource (file.getFullPathName(), 0);
}

bool KestovanAudioProcessorEditor::isSlicerOrPadPickOpen() const
{
    return slicerComponent != nullptr || padPickOverlay != nullptr;
}

//==============================================================================================
bool KestovanAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isLoopOrAudioFile (droppedFile (path)))
            return true;

    return false;
}

void KestovanAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        const auto file = droppedFile (path);

        if (isLoopOrAudioFile (file))
        {
            loadFile (file);
            return;
        }
    }
}

//==============================================================================================
void KestovanAudioProcessorEditor::openCommandLineFile()
{
    // Only the standalone program has a command line of its own; a plug-in's would be its host's.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone
        || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    openCommandLineFile (juce::JUCEApplicationBase::getCommandLineParameterArray());
}

void KestovanAudioProcessorEditor::openCommandLineFile (const juce::StringArray& arguments)
{
    const auto file = CommandLineLoopFile::find (arguments, juce::File::getCurrentWorkingDirectory());

    if (isNoFile (file))
        return;

    // Loaded once the window is up; a window closed before then loads nothing.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<KestovanAudioProcessorEditor> (this), file] {
        if (editor != nullptr)
            editor->loadFile (file);
    });
}
