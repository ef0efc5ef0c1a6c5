// The application object of a conversion program: it makes and owns the session object factory,
// builds the database sides and the program's objects, and frees them all when its run ends.
#pragma once

#include "core/app/UDataApp.h"

#include <memory>

class TConvertSessionObjectFactory;

/// The application object of a program that runs conversion sessions.
class TConvertApp : public TDataApp {
public:
    ~TConvertApp() override;

    /// TApp's run, then the one instance is freed (with the tear-down below). Gives the exit
    /// status; the object is gone when this returns.
    int Run() override;

    /// Makes the database sides; the database part of the chain implements it.
    virtual void InitDB() = 0;
    /// Frees the database sides.
    virtual void DoneDB() = 0;
    /// Makes the program's own objects (the session manager...); nothing here.
    virtual void CreateAppObjects() {}
    /// Frees them; nothing here.
    virtual void FreeAppObjects() {}
    /// The product's session object factory.
    virtual std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
    /// Whether database sources render date and time values as ISO texts; false.
    virtual bool UseIsoDateTimeText() const { return false; }

    /// The session object factory; nullptr before it is made and after the tear-down.
    TConvertSessionObjectFactory* GetSessionObjectFactory() const {
        return FSessionObjectFactory.get();
    }

protected:
    TConvertApp() = default;

    /// Builds the object once it is published as the one instance, in this order:
    /// CreateSessionObjectFactory (the factory registers itself as the process's), InitDB, the ISO
    /// date-time flag from UseIsoDateTimeText, CreateAppObjects. A failure is offered to the user
    /// through the agent's ShowExceptionReport and raises EAbort.
    void CreateObjects();
    /// Frees the session object factory, then DoneDB, then FreeAppObjects; the flag goes back to
    /// false. Safe on a half-built object.
    void TearDown() override;

private:
    std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;
};

/// The ISO date-time flag of the process: whether database sources give "yyyy-mm-dd",
/// "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss" texts for date and time values. False until the
/// application object publishes its UseIsoDateTimeText.
bool IsIsoDateTimeText();
void SetIsoDateTimeText(bool Value);
