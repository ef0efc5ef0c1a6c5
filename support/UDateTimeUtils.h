// Texts of durations, dates and times, and the date tags of file names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/DateTime.h"

/// Duration as "hh:mm:ss.zzz" (WithMilliseconds) or "hh:mm:ss". Hours are not limited to two
/// digits. Without milliseconds the seconds are rounded half to even, so 59600 ms shows as
/// "00:00:60". A negative duration shows as zero.
std::string MillisecondsToText(double Milliseconds, bool WithMilliseconds);

/// Remaining time of a job from elapsed time and progress: Elapsed / (Done / Total) - Elapsed;
/// 0 when Done or Total is 0. (1000, 25, 100) gives 3000.
double EstimateRemaining(double ElapsedMilliseconds, double Done, double Total);

/// Replaces, ignoring letter case, "#yyyy#", "#mm#", "#dd#", "#hh#" (00-23), "#mi#", "#ss#" by the
/// parts of the current local time (taken once). Texts without "#" come back unchanged.
std::string ReplaceDateTimeTags(const std::string& Text);
/// The same with a given moment.
std::string ReplaceDateTimeTags(const std::string& Text, TDateTime At);

/// "yyyy_mm_dd_hh_nn_ss".
std::string DateTimeToFileStamp(TDateTime Value);
/// "yyyy-mm-dd".
std::string DateToIsoStr(TDateTime Value);
/// "hh:nn:ss".
std::string TimeToIsoStr(TDateTime Value);
/// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToIsoStr(TDateTime Value);
