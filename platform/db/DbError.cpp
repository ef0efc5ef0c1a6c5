// The database layer's error type.
#include "platform/db/DbError.h"

namespace db {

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

bool EDatabaseError::IsConnectionLost() const {
    // ORA-03113/ORA-03114, or the server's own codes for a session ended by an administrator or a
    // shutdown (57P01-57P03) and for a broken connection (class 08).
    return Code == "ORA-03113" || Code == "ORA-03114" || SqlState.rfind("57P0", 0) == 0 ||
           SqlState.rfind("08", 0) == 0;
}

} // namespace db
