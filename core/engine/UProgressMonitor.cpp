// The progress display of a long operation, the rule of how often it is refreshed, and its console
// form for command-line runs.
#include "core/engine/UProgressMonitor.h"

#include "support/UDateTimeUtils.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>

// Decides how often a long count is refreshed and draws it as one line that a terminal rewrites in
// place. The caller sets start tick, total and step, then reports positions; those that are
// multiples of the step are worded by CountsLine and written by SetText. SetText, Clear and Finish
// share the flag for an open line, so that later output does not run into a half-written one.
int32_t ProgressStep(int64_t Total) {
    int64_t Step = 1;
    if (Total >= 10000)
        Step = (Total + 99) / 100;
    else if (Total >= 1000)
        Step = 100;
    else if (Total >= 100)
        Step = 10;
    return static_cast<int32_t>(Step > 1000 ? 1000 : Step);
}

double ProgressTickCount() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TProgressMonitor& TProgressMonitor::SetStep(int32_t Value) {
    // Progress divides by Step, so 0 would be a division by zero. A negative value is kept here
    // and becomes 1 at the next Progress.
    Step = Value == 0 ? 1 : Value;
    return *this;
}

TProgressMonitor& TProgressMonitor::SetEstimated(bool Value) {
    Estimated = Value;
    return *this;
}

std::string CountedUnit(int64_t Count, const std::string& Plural) {
    // "1 table", not "1 tables"; units of one letter or without a plural "s" stay as they are.
    if (Count == 1 && Plural.size() > 1 && Plural.back() == 's')
        return Plural.substr(0, Plural.size() - 1);
    return Plural;
}

std::string TProgressMonitor::CountsLine(int64_t Position, int64_t Total) const {
    // "> n" is more than one, so the plural stays there.
    std::string TotalText = Total > 0 ? std::to_string(Total) + (Estimated ? " (estimated)" : "") +
                                            " " + CountedUnit(Total, UnitText)
                                      : "> " + std::to_string(Position) + " " + UnitText;
    const double Elapsed = ProgressTickCount() - StartTick;
    const double Remaining =
        EstimateRemaining(Elapsed, static_cast<double>(Position), static_cast<double>(Total));
    return std::to_string(Position) + " " + CountedUnit(Position, UnitText) + " / " + TotalText +
           "    Elapsed: " + MillisecondsToText(Elapsed, false) +
           "    Remaining: " + MillisecondsToText(Remaining, false);
}

void TConsoleProgressMonitor::Progress(int64_t Position) {
    if (Step <= 0)
        Step = 1;
    if (Position % Step != 0)
        return;
    std::string Line = CountsLine(Position, FTotal);
    if (FTotal > 0) {
        char Percent[16];
        // An estimated total can be too low, so the share may pass 100: position 150 of 120 shows
        // "125 %".
        std::snprintf(Percent, sizeof Percent, "%.0f %%",
                      static_cast<double>(Position) * 100.0 / static_cast<double>(FTotal));
        Line = std::string(Percent) + "  " + Line;
    }
    SetText(Line);
}

void TConsoleProgressMonitor::Finish(int64_t Position) {
    const int32_t Saved = Step;
    // With step 1 the last position is drawn even when it is no multiple, such as 1234 with step
    // 100; the caller's step is put back afterwards.
    Step = 1;
    Progress(Position);
    Step = Saved;
    if (FLineOpen)
        FOut << "\n" << std::flush;
    FLineOpen = false;
}

void TConsoleProgressMonitor::Clear() {
    if (FLineOpen)
        FOut << "\r\x1b[K" << std::flush;
    FLineOpen = false;
}

// Clearing first lets the message take the place of an open progress line; the next refresh then
// draws a new line below it.
void TConsoleProgressMonitor::ShowMessage(const std::string& Text) {
    Clear();
    FOut << Text << "\n" << std::flush;
}

void TConsoleProgressMonitor::SetText(const std::string& Text) {
    // Carriage return and erase-line rewrite the one line in place.
    FOut << "\r\x1b[K" << Text << std::flush;
    FLineOpen = true;
}

bool IsStdErrTerminal() {
    return isatty(STDERR_FILENO) == 1;
}
