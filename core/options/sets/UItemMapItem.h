// One pair of a many-to-many item map: a source item and the destination it goes to.
#pragma once

#include <string>

/// A source item of a many-to-many run and its destination.
struct TItemMapItem {
    /// Whether the pair runs.
    bool Selected = false;
    /// The source item's name.
    std::string SourceName;
    /// The destination item's name; empty until the map resolves it (then the name used last).
    std::string DestName;

    /// Equal flags and source names (exact), and, when this pair has a destination name, equal
    /// destination names. Not symmetric: a pair without a destination name matches any.
    [[nodiscard]] bool SameAs(const TItemMapItem& Other) const {
        if (Selected != Other.Selected || SourceName != Other.SourceName)
            return false;
        return DestName.empty() || DestName == Other.DestName;
    }
};
