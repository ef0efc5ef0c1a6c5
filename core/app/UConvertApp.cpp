// The application object of a conversion program: it makes and owns the session object factory,
// builds the database sides and the program's objects, and frees them all when its run ends.
#include "core/app/UConvertApp.h"

#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/ports/UUIAgent.h"

static bool IsoDateTimeText = false;

bool IsIsoDateTimeText() {
    return IsoDateTimeText;
}

void SetIsoDateTimeText(bool Value) {
    IsoDateTimeText = Value;
}

TConvertApp::~TConvertApp() = default;

int TConvertApp::Run() {
    const int ExitCode = TApp::Run();
    FreeInstance();
    return ExitCode;
}

void TConvertApp::CreateObjects() {
    try {
        FSessionObjectFactory = CreateSessionObjectFactory();
        InitDB();
        SetIsoDateTimeText(UseIsoDateTimeText());
        CreateAppObjects();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& Error) {
        GetUIAgent().ShowExceptionReport(Error.what());
        throw EAbort();
    }
}

void TConvertApp::TearDown() {
    FSessionObjectFactory.reset();
    DoneDB();
    FreeAppObjects();
    SetIsoDateTimeText(false);
}
