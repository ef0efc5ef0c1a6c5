// Folder listings of the virtual file layer: listed items and the list that owns them.
#include "spreadsheet/cfb/VirtualFileTypes.h"

std::string TVirtualLayer_Item::Description() const {
    const TVirtualLayer_ItemAttributes* Attrs = Attributes();
    if (!Attrs)
        return {};
    std::string Text = "Regular attributes: ";
    if (Attrs->ReadOnly)
        Text += "Read Only,";
    if (Attrs->Hidden)
        Text += "Hidden,";
    if (Attrs->SystemFile)
        Text += "System file,";
    Text += "Last modification: " + Attrs->LastModification;
    return Text;
}
