#pragma once

// The one random-number generator of the process: the classic 24-bit linear congruential generator.
// The scrambler depends on its exact sequence.
namespace VbRandom {
float next();                // advances one step; value in [0, 1)
float reseedNegative(float x); // x < 0: sets the state from x's bit pattern, advances one step
void reseedFromClock();      // mixes the current time into the state
unsigned state();
void setState(unsigned s);   // tests only
}  // namespace VbRandom
