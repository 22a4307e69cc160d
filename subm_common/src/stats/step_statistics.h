#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IDebugLog;

// Counts the steps between successive time marks (in any unit the caller chooses) and writes
// "<name>: steps=N max=.. avg=.. min=.." at each report. One thread at a time.
class StepStatistics {
public:
    explicit StepStatistics(std::wstring name);
    StepStatistics(std::wstring name, std::shared_ptr<IDebugLog> log);

    // Divides the reported maximum, average and minimum when above 1.
    void SetDivisor(int32_t divisor) { _divisor = divisor; }
    void SetLast(int64_t t) { _last = t; }
    void Step(int64_t t);
    // Writes the line when there was a step, then starts counting again; the last mark stays.
    void Report();

private:
    std::shared_ptr<IDebugLog> _log;
    std::wstring _name;
    int32_t _divisor = 1;
    int32_t _count = 0;
    int64_t _min = -1;
    int64_t _max = 0;
    int64_t _sum = 0;
    int64_t _last = 0;
};
