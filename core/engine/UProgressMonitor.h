// The progress display of a long operation (a run or a download), the rule of how often it is
// refreshed, and its console form for command-line runs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

/// Step between refreshes for a total: 1 below 100 (also 0 and -1), 10 up to 999, 100 up to 9999,
/// else the total divided by 100 rounded up; never above 1000.
int32_t ProgressStep(int64_t Total);

/// The unit for a count: the singular (the plural without its final "s") for exactly one.
std::string CountedUnit(int64_t Count, const std::string& Plural);

/// Milliseconds of the process's steady clock.
double ProgressTickCount();

/// The abstract progress display. Positions are refreshed only at multiples of Step.
class TProgressMonitor {
public:
    virtual ~TProgressMonitor() = default;

    /// Stores the step, 0 becoming 1.
    TProgressMonitor& SetStep(int32_t Value);
    TProgressMonitor& SetEstimated(bool Value);

    virtual void SetTotal(int64_t Total) = 0;
    virtual void Progress(int64_t Position) = 0;
    virtual void Finish(int64_t Position) = 0;
    virtual void Clear() = 0;
    virtual void ShowMessage(const std::string& Text) = 0;
    virtual void SetText(const std::string& Text) = 0;

    /// Tick count in milliseconds when the measured work started; the monitor's making at first.
    double StartTick = ProgressTickCount();
    int32_t Step = 1;
    /// The word for what is counted.
    std::string UnitText = "records";
    /// Whether the total is an estimate.
    bool Estimated = false;

protected:
    /// The counts line: position, unit, " / ", the total (or "> " and the position when there is
    /// no total), then "    Elapsed: " and "    Remaining: " without milliseconds.
    std::string CountsLine(int64_t Position, int64_t Total) const;
};

/// One line on a terminal, rewritten in place at each refresh and ended by Finish. Messages get a
/// line of their own.
class TConsoleProgressMonitor : public TProgressMonitor {
public:
    /// Out is not owned.
    explicit TConsoleProgressMonitor(std::ostream& Out) : FOut(Out) {}

    void SetTotal(int64_t Total) override { FTotal = Total; }
    void Progress(int64_t Position) override;
    void Finish(int64_t Position) override;
    void Clear() override;
    void ShowMessage(const std::string& Text) override;
    void SetText(const std::string& Text) override;

private:
    std::ostream& FOut;
    int64_t FTotal = 0;
    /// Whether a line is open (written without its line end).
    bool FLineOpen = false;
};

/// Whether the standard error stream is a terminal, where a command-line run shows its progress.
bool IsStdErrTerminal();
