// The registered check of encoding names.
#include "core/ports/UEncodingNames.h"

#include <utility>

// Holds one replaceable check of encoding names; while it is empty, each name passes, so
// validation works without a file layer.
static TEncodingNameCheck& Registered() {
    static TEncodingNameCheck Check;
    return Check;
}

TEncodingNameCheck SetEncodingNameCheck(TEncodingNameCheck Check) {
    return std::exchange(Registered(), std::move(Check));
}

bool IsKnownEncodingSetting(const std::string& Name) {
    return !Registered() || Registered()(Name);
}
