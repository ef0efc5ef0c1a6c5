// What a database logon asks of its interactive logon dialog, and the maker the window layer
// registers.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TDBLogonOption;
class TSSHTunnel;
namespace db {
class Connection;
} // namespace db

/// The logon dialog of one database kind, as the logon object drives it. The window layer
/// implements it and registers a maker (SetDBLogonDialogMaker); a command-line build has none.
class TDBLogonDialog {
public:
    virtual ~TDBLogonDialog() = default;

    /// The tunnel and the logon option of the logon object (not owned); given once, after making.
    virtual void SetTunnel(TSSHTunnel* Tunnel) = 0;
    virtual void SetLogonOption(TDBLogonOption* Option) = 0;
    /// The connection to work on (not owned): the dialog fills its network aliases and recent
    /// logons and loads the newest recent logon.
    virtual void SetConnection(db::Connection* Connection) = 0;
    /// Shows the dialog modally in its logon state ("Logon - Kestrova", "Not Connected.",
    /// "Connect"); all connecting happens inside.
    virtual void ShowLogon() = 0;
};

/// Makes the dialog of a database kind; null for a kind without one.
using TDBLogonDialogMaker =
    std::function<std::unique_ptr<TDBLogonDialog>(const std::string& DBType)>;

/// Registers the maker (an empty one unregisters) and returns the one it replaces.
TDBLogonDialogMaker SetDBLogonDialogMaker(TDBLogonDialogMaker Maker);
/// The registered maker's dialog of the kind; null without a maker or for a kind it lacks.
std::unique_ptr<TDBLogonDialog> MakeDBLogonDialog(const std::string& DBType);
