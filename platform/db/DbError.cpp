// The database layer's error type.
#include "platform/db/DbError.h"

namespace db {

// Digits must follow the prefix to the end: "ORA-00942" gives 942, while "ORA-" and "ORA-12x" give
// 0.
int EDatabaseError::ErrorCode() const {
    if (Code.size() <= 4 || Code.compare(0, 4, "ORA-") != 0)
        return 0;
    int Number = 0;
    for (size_t Pos = 4; Pos < Code.size(); ++Pos) {
        if (Code[Pos] < '0' || Code[Pos] > '9')
            return 0;
        Number = Number * 10 + (Code[Pos] - '0');
    }
    return Number;
}

} // namespace db
