/* Plays notes into a JACK MIDI input as a foot controller does: a note-on, a hold, a note-off.
 *
 * usage: jack-note-sender <client name> <destination port> <note> <channel 1-16> <hold ms> [repeats]
 *
 * Each note goes out at the start of a process cycle; the program returns once the last note-off
 * has left, or fails after ten seconds without a running server. */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static jack_port_t* output;
static jack_ringbuffer_t* pending;
static atomic_int sent;

static int process (jack_nframes_t frames, void* unused)
{
    (void) unused;
    void* buffer = jack_port_get_buffer (output, frames);
    jack_midi_clear_buffer (buffer);

    unsigned char message[3];

    while (jack_ringbuffer_read_space (pending) >= sizeof message)
    {
        jack_ringbuffer_read (pending, (char*) message, sizeof message);

        if (jack_midi_event_write (buffer, 0, message, sizeof message) == 0)
            atomic_fetch_add (&sent, 1);
    }

    return 0;
}

static void sleep_ms (long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep (&t, NULL);
}

static int wait_until_sent (int count)
{
    for (int i = 0; i < 10000 && atomic_load (&sent) < count; ++i)
        sleep_ms (1);

    return atomic_load (&sent) >= count;
}

static void queue (unsigned char status, int note, int velocity)
{
    const unsigned char message[3] = { status, (unsigned char) note, (unsigned char) velocity };
    jack_ringbuffer_write (pending, (const char*) message, sizeof message);
}

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        fprintf (stderr, "usage: %s <client name> <destination port> <note> <channel 1-16> <hold ms> [repeats]\n", argv[0]);
        return 2;
    }

    const int note = atoi (argv[3]) & 0x7f;
    const int channel = (atoi (argv[4]) - 1) & 0x0f;
    const long hold = atol (argv[5]);
    const int repeats = argc > 6 ? atoi (argv[6]) : 1;

    jack_client_t* client = jack_client_open (argv[1], JackNoStartServer, NULL);

    if (client == NULL)
    {
        fprintf (stderr, "no JACK server to play into\n");
        return 1;
    }

    pending = jack_ringbuffer_create (1024);
    output = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, NULL);

    if (output == NULL || pending == NULL || jack_activate (client) != 0
        || jack_connect (client, jack_port_name (output), argv[2]) != 0)
    {
        fprintf (stderr, "could not connect to %s\n", argv[2]);
        jack_client_close (client);
        return 1;
    }

    int ok = 1;

    for (int i = 0; i < repeats && ok; ++i)
    {
        queue ((unsigned char) (0x90 | channel), note, 100);
        ok = wait_until_sent (2 * i + 1);
        sleep_ms (hold);
        queue ((unsigned char) (0x80 | channel), note, 0);
        ok = ok && wait_until_sent (2 * i + 2);
        sleep_ms (hold);
    }

    jack_client_close (client);
    jack_ringbuffer_free (pending);

    if (! ok)
        fprintf (stderr, "the notes did not leave within ten seconds\n");

    return ok ? 0 : 1;
}
