// One entry of a keyed recent list: when it was stored, the file holding the item, and its key.
#include "support/UStoreInfoDesc.h"

#include "support/UStrUtils.h"

#include <vector>

std::string TStoreInfoDesc::ToLine() const {
    return SaveTime + "|" + FileName + "|" + Key;
}

void TStoreInfoDesc::FromLine(const std::string& Line) {
    SaveTime.clear();
    FileName.clear();
    Key.clear();
    if (Line.empty())
        return;
    std::vector<std::string> Pieces;
    SplitString(Line, "|", Pieces);
    SaveTime = Pieces[0];
    if (Pieces.size() > 1)
        FileName = Pieces[1];
    // The key is the last field, so a "|" inside it is kept rather than cutting the key short.
    for (size_t Index = 2; Index < Pieces.size(); ++Index) {
        if (Index > 2)
            Key += "|";
        Key += Pieces[Index];
    }
}

bool TStoreInfoDesc::IsCompleteLine(const std::string& Line) {
    return SplitString(Line, "|").size() >= 3;
}
