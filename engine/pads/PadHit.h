#pragma once

/** One pad hit found in a block: which pad, and where in the block it starts. */
struct PadHit
{
    int pad = 0;
    int sampleOffset = 0;
};
