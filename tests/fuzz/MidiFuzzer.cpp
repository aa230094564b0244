#include "MidiFuzzScript.h"

#include "editor/window/KestovanAudioProcessorEditor.h"
#include "engine/plugin/KestovanAudioProcessor.h"
#include "tests/fixtures/KestovanAudioProcessorEditorTestProbe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int eventsPerTick = 64;
    constexpr int queueRoom = KestovanAudioProcessor::learnQueueCapacity - 1;
    constexpr int stopIndex = (int) TransportButton::stop;
    constexpr int clearIndex = (int) TransportButton::clear;
    constexpr int recPlayIndex = (int) TransportButton::recPlay;

    void check (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "wrong: %s\n", what);
        std::abort();
    }

    struct Event
    {
        int number = 0, channel = 1;
        bool on = false, isCC = false;
    };

    /** The bindings every input starts from: notes and controllers on channel 1 (and one on 2),
        STOP's note next to CLEAR's, BACK 5 on a controller of STOP's number; letter keys for
        REC/PLAY, UNDO, STOP and CLEAR. */
    std::array<ButtonMapping, numTransportButtons> startingBindings()
    {
        return { { { 36, 1, false, 0, 'R' },
                   { 37, 1, false, 0, 'U' },
                   { 38, 1, true, 1, 0 },
                   { 60, 1, false, 0, 'S' },
                   { 60, 1, true, 1, 0 },
                   { 62, 2, false, -1, 0 },
                   { 61, 1, false, 0, 'C' } } };
    }

    /** A letter key answers in either case: bindings and held keys keep its capital. */
    int foldedKey (int code)
    {
        if (code > 0 && code < 0x10000 && juce::CharacterFunctions::isLetter ((juce::juce_wchar) code))
            return (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);

        return code;
    }

    bool matches (const ButtonMapping& b, const Event& e)
    {
        return b.note >= 0 && e.number == b.note && e.channel == b.channel && (b.matchMode < 0 || e.isCC == (b.matchMode == 1));
    }

    /** What the window must make of the MIDI and keys it is handed: which learn is armed, every
        button's binding and pad's key, STOP's press, the events waiting in the queue and the keys
        held, with the action each event fires. Kept apart from the window's own code, from the
        rules the player is promised. */
    struct Model
    {
        enum Action
        {
            none = -1,
            stopTheLoop = 100,
            clearTheLoop = 101
        };

        struct HeldKey
        {
            int code;
            juce::uint32 since;
            bool seenUp = false;
            juce::uint32 upSince = 0;
        };

        std::array<ButtonMapping, numTransportButtons> bindings = startingBindings();
        std::array<int, PadBank::numPads> padKeys {};
        int padArmed = -1, buttonArmed = -1;
        bool stopHeld = false;
        juce::uint32 stopPressedAt = 0;
        std::deque<Event> queue;
        std::vector<HeldKey> heldKeys;
        std::vector<int> keysDown; // what the operating system says is down, folded

        bool isHeld (int code) const
        {
            for (const auto& held : heldKeys)
                if (held.code == code)
                    return true;

            return false;
        }

        bool isDown (int code) const { return std::find (keysDown.begin(), keysDown.end(), code) != keysDown.end(); }

        void hold (int code, juce::uint32 now)
        {
            if (! isHeld (code))
                heldKeys.push_back ({ code, now, false, 0 });
        }

        /** A key press: its actions in order, pads first (they do nothing to the loop). */
        void pressKey (int rawCode, juce::uint32 now, std::vector<int>& actions)
        {
            const int code = foldedKey (rawCode);

            if (code == 0)
                return;

            if (padArmed >= 0 || buttonArmed >= 0)
            {
                if (padArmed >= 0)
                    padKeys[(size_t) padArmed] = code;
                else
                    bindings[(size_t) buttonArmed].keyCode = code;

                padArmed = buttonArmed = -1;
                hold (code, now);
                return;
            }

            if (isHeld (code))
                return;

            bool matched = false;

            for (auto padKey : padKeys)
                matched = matched || foldedKey (padKey) == code;

            for (int i = 0; i < numTransportButtons; ++i)
            {
                if (foldedKey (bindings[(size_t) i].keyCode) != code)
                    continue;

                matched = true;

                if (i != stopIndex)
                    actions.push_back (i == clearIndex ? (int) clearTheLoop : i);
            }

            if (matched)
                hold (code, now);
        }

        /** Held keys the operating system has reported up for a while are let go, last first;
            STOP's key runs its hold rule, up to where it was first found up. Returns how many
            were let go. */
        int releaseKeys (juce::uint32 now, std::vector<int>& actions)
        {
            int released = 0;
            const int stopKey = foldedKey (bindings[(size_t) stopIndex].keyCode);

            for (int i = (int) heldKeys.size(); --i >= 0;)
            {
                auto& held = heldKeys[(size_t) i];

                if (isDown (held.code))
                {
                    held.seenUp = false;
                    continue;
                }

                if (! held.seenUp)
                {
                    held.seenUp = true;
                    held.upSince = now;
                    continue;
                }

                if (now - held.upSince < KestovanAudioProcessorEditor::keyReleaseConfirmMs)
                    continue;

                const auto let = held;
                heldKeys.erase (heldKeys.begin() + i);
                ++released;

                if (let.code != 0 && let.code == stopKey)
                    actions.push_back (let.upSince - let.since >= 2000 ? (int) clearTheLoop : (int) stopTheLoop);
            }

            return released;
        }

        void queued (const Event& e)
        {
            // The queue is full at its room: the audio thread drops what does not fit.
            if ((int) queue.size() < queueRoom)
                queue.push_back (e);
        }

        int handle (const Event& e, juce::uint32 now)
        {
            if (e.on && padArmed >= 0)
            {
                padArmed = buttonArmed = -1;
                return none;
            }

            if (e.on && buttonArmed >= 0)
            {
                // The key stays: MIDI learning replaces the MIDI part of a binding only.
                auto& b = bindings[(size_t) buttonArmed];
                b.note = e.number;
                b.channel = e.channel;
                b.isCC = e.isCC;
                b.matchMode = e.isCC ? 1 : 0;

                if (buttonArmed == stopIndex)
                    stopHeld = false;

                buttonArmed = -1;
                return none;
            }

            for (int i = 0; i < numTransportButtons; ++i)
            {
                if (! matches (bindings[(size_t) i], e))
                    continue;

                if (i == stopIndex)
                {
                    if (e.on)
                    {
                        stopHeld = true;
                        stopPressedAt = now;
                        return none;
                    }

                    if (! stopHeld)
                        return none;

                    stopHeld = false;
                    return now - stopPressedAt >= 2000 ? clearTheLoop : stopTheLoop;
                }

                if (e.on)
                    return i == clearIndex ? clearTheLoop : i;
            }

            return none;
        }
    };

    /** One processor with its window, kept for the life of the process (libFuzzer leaves through
        exit(), after the framework's statics are gone), on a clock the script moves. */
    struct Rig
    {
        /** The standalone program's processor: its window takes computer keys. */
        struct Standalone
        {
            Standalone() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
        };

        Rig()
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            check (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone, "a standalone processor");
            processor.prepareToPlay (sampleRate, blockSize);

            LoopEngine::Clock engineClock;
            engineClock.milliseconds = [this] { return nowMs; };
            // The engine's waits for an audio block run out at once: no audio thread runs here.
            engineClock.millisecondsHiRes = [this] { return hiResMs += 100.0; };
            engineClock.sleep = [] (int) {};
            processor.getEngine().setClock (engineClock);

            editor.reset (dynamic_cast<KestovanAudioProcessorEditor*> (processor.createEditor()));
            check (editor != nullptr, "the processor makes our window");
            editor->setClock ([this] { return nowMs; });
            probe = std::make_unique<KestovanAudioProcessorEditorTestProbe> (*editor);
            probe->setKeysDown ([this] (int code) { return model.isDown (code); });

            for (auto* child : editor->getChildren())
                if (auto* button = dynamic_cast<MidiLearnButton*> (child))
                    for (int i = 0; i < numTransportButtons; ++i)
                        if (button->getName() == captions[i])
                            buttons[(size_t) i] = button;

            for (auto* button : buttons)
                check (button != nullptr, "the window has its seven transport buttons");
        }

        /** Back to the same start for every input: no learn, no STOP press, an empty queue and an
            empty loop, the starting bindings. */
        void reset()
        {
            // Every input starts shortly before the millisecond counter wraps, as it does every
            // 49.7 days of uptime: a hold across the wrap is timed like any other.
            nowMs = startOfInputMs;
            probe->slicerOpened();
            MidiLearnEvent stale;

            while (processor.popLearnEvent (stale))
            {
            }

            const auto b = startingBindings();

            for (int i = 0; i < numTransportButtons; ++i)
                processor.setBinding ((TransportButton) i, b[(size_t) i]);

            editor->setTransportBindings (b[0], b[1], b[2], b[3], b[4], b[5], b[6]);

            for (int pad = 0; pad < PadBank::numPads; ++pad)
            {
                processor.setPadMidiCode (pad, -1);
                processor.setPadKeyCode (pad, 0);
            }

            // Forgets the held keys, as losing the focus does.
            editor->focusLost (juce::Component::focusChangedDirectly);

            editor->pressClear();
            process (juce::MidiBuffer(), 0.0f);
            model = Model();
        }

        void process (const juce::MidiBuffer& midi, float input)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, blockSize);

            juce::MidiBuffer copy (midi);
            processor.processBlock (buffer, copy);

            // What the processor queues for the window: notes and controllers of full length.
            for (const auto metadata : midi)
            {
                if (metadata.numBytes < 3)
                    continue;

                const int kind = metadata.data[0] & 0xF0;
                const int channel = (metadata.data[0] & 0x0F) + 1;

                if (kind == 0x80 || kind == 0x90)
                    model.queued ({ metadata.data[1], channel, kind == 0x90 && metadata.data[2] > 0, false });
                else if (kind == 0xB0)
                    model.queued ({ metadata.data[1], channel, metadata.data[2] >= 64, true });
            }
        }

        bool isResetPending() const { return processor.getEngine().status().resetRequested; }

        bool looksCleared() const
        {
            const auto status = processor.getEngine().status();
            return status.state == LoopEngine::idle && status.resetRequested;
        }

        /** One tick of the window's timer, checked against the model. */
        void tick()
        {
            // A take reset that no audio block has taken yet (a REC/PLAY, a CLEAR) looks like a
            // clear once a STOP has left the take idle.
            const bool resetPendingBefore = isResetPending();
            std::vector<int> actions;
            int handled = 0;

            for (int i = 0; i < eventsPerTick && ! model.queue.empty(); ++i)
            {
                const auto action = model.handle (model.queue.front(), nowMs);
                model.queue.pop_front();
                ++handled;

                if (action != Model::none)
                    actions.push_back (action);
            }

            const int released = model.heldKeys.empty() ? 0 : model.releaseKeys (nowMs, actions);

            editor->setStatus ({});
            editor->timerCallback();

            checkLearnAndBindings();

            // Nothing left that the model does not know of: the queue holds no more than its room.
            MidiLearnEvent extra;

            if (model.queue.empty())
                check (! processor.popLearnEvent (extra), "the learn queue holds no more than its room");

            checkClears (actions, resetPendingBefore, handled + released == 1);
        }

        /** A key going down or up, as the window hears it: the press itself, then the change of
            the keyboard's state. */
        void key (int rawCode, bool down)
        {
            const bool resetPendingBefore = isResetPending();
            const int code = foldedKey (rawCode);
            std::vector<int> actions;
            auto& keysDown = model.keysDown;

            if (down)
            {
                if (! model.isDown (code))
                    keysDown.push_back (code);

                model.pressKey (rawCode, nowMs, actions);
            }
            else
            {
                keysDown.erase (std::remove (keysDown.begin(), keysDown.end(), code), keysDown.end());
            }

            const auto pressActions = actions.size();
            const int released = model.releaseKeys (nowMs, actions);

            editor->setStatus ({});

            if (down)
                editor->keyPressed (juce::KeyPress (rawCode));

            editor->keyStateChanged (down);

            checkLearnAndBindings();
            checkClears (actions, resetPendingBefore, (pressActions == 1 && released == 0) || (pressActions == 0 && released == 1));
        }

        void checkLearnAndBindings() const
        {
            check (probe->padLearnIndex() == model.padArmed, "the pad armed for learning");
            check (probe->learnTarget() == (model.buttonArmed >= 0 ? buttons[(size_t) model.buttonArmed] : nullptr), "the button armed for learning");
            check (probe->heldKeyCount() == (int) model.heldKeys.size(), "the held keys");

            for (int pad = 0; pad < PadBank::numPads; ++pad)
                check (processor.getPadKeyCode (pad) == model.padKeys[(size_t) pad], "every pad's key");

            for (int i = 0; i < numTransportButtons; ++i)
            {
                const auto& shown = buttons[(size_t) i]->binding;
                const auto& expected = model.bindings[(size_t) i];
                check (shown.note == expected.note && shown.channel == expected.channel && shown.matchMode == expected.matchMode
                           && shown.keyCode == expected.keyCode,
                       "every button's binding");
            }
        }

        /** The loop is cleared when, and only when, a CLEAR or a STOP held two seconds or more was
            the last thing done to it. */
        void checkClears (const std::vector<int>& actions, bool resetPendingBefore, bool wasOnlyEvent) const
        {
            const bool clearedAfter = looksCleared();

            if (! actions.empty() && actions.back() == Model::clearTheLoop)
            {
                check (clearedAfter, "the loop cleared by CLEAR or a STOP held two seconds");

                if (wasOnlyEvent)
                    check (statusWord() == "CLEARED", "CLEARED shown");

                return;
            }

            // A REC/PLAY press also resets the take, and a STOP after it may leave it idle.
            bool recorded = false, cleared = false;

            for (auto action : actions)
            {
                recorded = recorded || action == recPlayIndex;
                cleared = cleared || action == Model::clearTheLoop;
            }

            if (! resetPendingBefore && ! recorded && ! cleared)
                check (! clearedAfter, "the loop not cleared");

            if (wasOnlyEvent && actions.size() == 1 && actions.back() == Model::stopTheLoop)
                check (statusWord() == "STOPPED", "STOPPED shown");
        }

        juce::String statusWord() const
        {
            for (auto* child : editor->getChildren())
                if (auto* label = dynamic_cast<StretchyLabel*> (child))
                    return label->getText();

            return {};
        }

        void send (std::initializer_list<std::uint8_t> bytes)
        {
            juce::MidiBuffer midi;
            std::vector<std::uint8_t> message (bytes);
            midi.addEvent (message.data(), (int) message.size(), 0);
            process (midi, 0.0f);
            tick();
        }

        void burst (int count, std::uint32_t seed)
        {
            juce::MidiBuffer midi;
            juce::Random random ((juce::int64) seed);

            for (int i = 0; i < count; ++i)
            {
                const std::uint8_t kinds[] = { 0x90, 0x80, 0xB0 };
                const auto status = (std::uint8_t) (kinds[random.nextInt (3)] | (random.nextInt (8) == 0 ? random.nextInt (16) : 0));
                const std::uint8_t message[] = { status, (std::uint8_t) MidiFuzzScript::numberFrom ((std::uint8_t) random.nextInt (256)),
                                                 (std::uint8_t) random.nextInt (128) };
                midi.addEvent (message, 3, random.nextInt (blockSize));
            }

            process (midi, 0.0f);
            tick();
        }

        void advance (juce::uint32 ms) { nowMs += ms; }

        void run (MidiFuzzScript::Reader& script)
        {
            using MidiFuzzScript::channelNibbleFrom;
            using MidiFuzzScript::numberFrom;

            while (! script.done())
            {
                const auto op = script.next() % MidiFuzzScript::numOps;

                switch (op)
                {
                    case MidiFuzzScript::noteOn:
                    case MidiFuzzScript::noteOff:
                    case MidiFuzzScript::controller:
                    {
                        const std::uint8_t kind = op == MidiFuzzScript::noteOn ? 0x90 : op == MidiFuzzScript::noteOff ? 0x80
                                                                                                                      : 0xB0;
                        const auto number = (std::uint8_t) numberFrom (script.next());
                        const auto status = (std::uint8_t) (kind | channelNibbleFrom (script.next()));
                        send ({ status, number, (std::uint8_t) (script.next() & 0x7F) });
                        break;
                    }
                    case MidiFuzzScript::raw:
                    {
                        const auto status = (std::uint8_t) (script.next() | 0x80);
                        send ({ status, (std::uint8_t) (script.next() & 0x7F), (std::uint8_t) (script.next() & 0x7F) });
                        break;
                    }
                    case MidiFuzzScript::armButton:
                    {
                        const int i = script.next() % numTransportButtons;
                        editor->armButtonLearn (buttons[(size_t) i]);
                        model.padArmed = -1;
                        model.buttonArmed = i;
                        checkLearnAndBindings();
                        break;
                    }
                    case MidiFuzzScript::armPad:
                    {
                        const int pad = script.next() % (PadBank::numPads + 1);
                        editor->armPadLearn (pad);

                        if (pad < PadBank::numPads)
                        {
                            model.buttonArmed = -1;
                            model.padArmed = pad;
                        }

                        checkLearnAndBindings();
                        break;
                    }
                    case MidiFuzzScript::cancelLearn:
                        editor->cancelLearn();
                        model.padArmed = model.buttonArmed = -1;
                        break;
                    case MidiFuzzScript::advanceClock:
                    {
                        const int high = script.next();
                        advance ((juce::uint32) (((high << 8) | script.next()) % 4001));
                        break;
                    }
                    case MidiFuzzScript::audio:
                    {
                        const int blocks = script.next() % 4 + 1;

                        for (int i = 0; i < blocks; ++i)
                        {
                            process (juce::MidiBuffer(), 0.25f);
                            advance ((juce::uint32) (1000.0 * blockSize / sampleRate));
                            tick();
                        }

                        break;
                    }
                    case MidiFuzzScript::burst:
                    {
                        const int count = script.next() * 4;
                        burst (count, script.next());
                        break;
                    }
                    case MidiFuzzScript::tick:
                        tick();
                        break;
                    case MidiFuzzScript::holdNearLimit:
                        advance (1999 + (juce::uint32) (script.next() % 3));
                        break;
                    case MidiFuzzScript::keyDown:
                    case MidiFuzzScript::keyUp:
                        key (MidiFuzzScript::keyFrom (script.next()), op == MidiFuzzScript::keyDown);
                        break;
                    default:
                        break;
                }
            }

            // Whatever is still queued is taken in within the ticks its count needs, and then
            // nothing is left.
            for (int i = 0; i <= queueRoom / eventsPerTick; ++i)
                tick();

            check (model.queue.empty(), "the queue drained");
        }

        static constexpr const char* captions[] = { "REC/PLAY", "UNDO", "REDO", "STOP", "BACK 5", "BRING IT BACK!", "CLEAR" };

        Standalone standalone;
        KestovanAudioProcessor processor;
        std::unique_ptr<KestovanAudioProcessorEditor> editor;
        std::unique_ptr<KestovanAudioProcessorEditorTestProbe> probe;
        std::array<MidiLearnButton*, numTransportButtons> buttons {};
        static constexpr juce::uint32 startOfInputMs = 0xFFFFFFFFu - 2500;
        juce::uint32 nowMs = startOfInputMs;
        double hiResMs = 0.0;
        Model model;
    };

    Rig& rig()
    {
        static auto* framework = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new Rig();
        juce::ignoreUnused (framework);
        return *instance;
    }
}

/** Any bytes are a script of MIDI messages through the processor's audio blocks and computer keys
    going down and up, with the window attached and its timer ticking, learn armed and cancelled
    and the clock moved in between. The window crashes on none of it, its learn queue never holds
    more than its room, it keeps no more held keys than the model, and it learns, dispatches and
    times STOP as the model says: the loop is cleared by a CLEAR, or by a STOP whose on- and
    off-event (or key press and release) lie two seconds or more apart, and by nothing else. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& r = rig();
    r.reset();
    MidiFuzzScript::Reader script (data, size);
    r.run (script);
    return 0;
}
