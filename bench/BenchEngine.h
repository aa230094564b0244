#pragma once

#include "engine/looper/LoopEngine.h"

/** Makes the engine's waits for the audio thread end at once: a benchmark that runs the audio
    blocks itself, on the same thread, would otherwise sit out every time-out. */
inline void makeWaitsReturnAtOnce (LoopEngine& engine)
{
    LoopEngine::Clock clock;
    clock.sleep = [] (int) {};
    clock.millisecondsHiRes = [t = 0.0]() mutable { return t += 1000.0; };
    engine.setClock (std::move (clock));
}
