// The application object's data part: the logon options of the two database sides.
#pragma once

#include "core/app/UApp.h"

class TDBLogonOption;

/// The application object as a program that logs on to databases.
class TDataApp : public TApp {
public:
    /// The one instance as a TDataApp. Raises EKestrova "TDataApp not create." when there is none
    /// (or when the instance is of another kind).
    static TDataApp& GetInstance();

    /// The logon option of the source side (owned by that side's logon); nullptr without a source
    /// side. Batch files store it in the session file's [SourceDB] section.
    virtual TDBLogonOption* GetSourceLogonOption() const = 0;
    /// The same for the destination side ([TargetDB]).
    virtual TDBLogonOption* GetDestLogonOption() const = 0;

protected:
    TDataApp() = default;
};
