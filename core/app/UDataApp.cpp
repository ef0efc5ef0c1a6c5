// The application object's data part: the logon options of the two database sides.
#include "core/app/UDataApp.h"

TDataApp& TDataApp::GetInstance() {
    auto* App = HasInstance() ? dynamic_cast<TDataApp*>(&TApp::GetInstance()) : nullptr;
    if (!App)
        throw EKestrova("TDataApp not create.");
    return *App;
}
