#pragma once
// The engine-wide random generator. Samplers assume a 15-bit generator with
// the linear congruential rule x = x*214013 + 2531011 and value
// (x >> 16) & 0x7FFF, with its state kept per thread (a new thread starts from
// seed 1). The C library's rand() differs in range and sharing and is never used.

constexpr int kRandMax = 32767;

// Seeds the calling thread's generator.
void SeedRand(unsigned seed);

// Next value of the calling thread's generator, 0..kRandMax.
int NextRand();
