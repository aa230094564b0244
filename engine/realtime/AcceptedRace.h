#pragma once

#if defined(__SANITIZE_THREAD__)
 #define TAPEWISE_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TAPEWISE_THREAD_SANITIZER 1
 #endif
#endif

#ifdef TAPEWISE_THREAD_SANITIZER
extern "C" void AnnotateIgnoreReadsBegin (const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd (const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin (const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd (const char* file, int line);
#endif

/** Held around a copy into or out of the loop buffer that the message thread makes while the
    audio thread may be playing or overdubbing it: a race the engine accepts, guarded only by the
    state protocol and the bounded waits (a strict hand-over would cost a lock or a second
    60-second buffer on the audio path). The audio thread may play a block that is part old loop,
    part new one.

    Under the thread sanitizer the copy's own accesses are left out of the checker's record, so
    it reports neither them nor the audio thread's accesses that meet them. Naming the copying
    functions in a suppression list is not enough: once the checker has lost the copy's stack,
    which a long run does, the report names only the audio thread's side. Elsewhere this does
    nothing. */
class AcceptedRace
{
public:
    AcceptedRace() noexcept
    {
#ifdef TAPEWISE_THREAD_SANITIZER
        AnnotateIgnoreReadsBegin (__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin (__FILE__, __LINE__);
#endif
    }

    ~AcceptedRace()
    {
#ifdef TAPEWISE_THREAD_SANITIZER
        AnnotateIgnoreWritesEnd (__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd (__FILE__, __LINE__);
#endif
    }

    AcceptedRace (const AcceptedRace&) = delete;
    AcceptedRace& operator= (const AcceptedRace&) = delete;
};
