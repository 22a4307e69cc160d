#pragma once

#include <cstdint>

// Removal of the echo estimate from the working magnitude, and the floor that keeps the residual near
// the echo estimate's shape instead of digging holes.
namespace aec {

// One row of the echoSupp table (1 .. 7).
struct EchoRow {
    int16_t factor1; // Q12
    int16_t factor2; // Q12
    int16_t factor3; // Q12
    int16_t floor1;  // hundredths of a dB
    int16_t floor2;
};
const EchoRow& GetEchoRow(int echoSupp);

// Scratch bytes of SuppressEcho in the shared area.
int EchoSuppressorScratchBytes(int bins);

// Step 3: the filter gains (Q15) smoothed across frequency in the log domain; per bin the work loses
// (factor 1 + factor 3 x smoothed gain) x echo estimate, at least 0.
void SuppressEcho(const EchoRow& row, const int16_t* filterGains, const int32_t* echo, int bins,
                  void* scratch, int32_t* work);

// Step 7: work is held at least at min(mic, echo x factor x 10^(-floor / 20)): floor 2 with factor 2 in
// active frames, floor 1 with factor 1 otherwise.
void HoldEchoFloor(const EchoRow& row, bool active, const int32_t* echo, const int32_t* mic, int bins,
                   int32_t* work);

} // namespace aec
