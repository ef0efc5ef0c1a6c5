// The application object's database part: the kinds and object factories of the source and
// destination sides, their logon options, the command-line run and the system description.
#pragma once

#include "core/app/UConvertApp.h"

#include <memory>
#include <string>

class TDBConvertObjectFactory;
class TDBObjectFactory;
class TDestDBSide;
class TSourceDBSide;

/// The application object of a program with a source and a destination database side.
class TDBConvertApp : public TConvertApp {
public:
    ~TDBConvertApp() override;

    /// The one instance as a TDBConvertApp. Raises EKestrova "TDBConvertApp not create." when
    /// there is none.
    static TDBConvertApp& GetInstance();

    /// Runs a TDBConvertCmdLineProcessor over the process's arguments with the two database
    /// factories, the two conversion factories and the session object factory; the processor's
    /// exit status becomes the run's. Gives the processor's result.
    bool RunCommandLine() override;
    /// TApp's text; then, when the source side is connected, CR LF + "Source DB Version: " + its
    /// provider name + " " + the server's version; then the same with "Dest DB Version: " for a
    /// connected destination side of its own.
    std::string GetSystemInfo() const override;
    TDBLogonOption* GetSourceLogonOption() const override;
    TDBLogonOption* GetDestLogonOption() const override;
    /// The kinds, the database factories, the conversion factories on their connections, and
    /// publishes them (TDBGlobalStore, the source and destination sides of the option models).
    void InitDB() override;
    /// Unpublishes and frees them; a factory shared by both sides is freed once.
    void DoneDB() override;

    /// The kinds from the product code: the text before its first "To" for the source, after it
    /// for the destination, each through DBKindToDBType; empty without "To".
    virtual void InitSourceDBType();
    virtual void InitDestDBType();
    /// The product code the kinds come from; empty here.
    virtual std::string GetProductCode() const { return ""; }
    const std::string& GetSourceDBType() const { return FSourceDBType; }
    const std::string& GetDestDBType() const { return FDestDBType; }
    /// A factory for the source kind when it is not empty.
    virtual void CreateSourceDBObjectFactory();
    /// The source side's factory when SameDBForSourceAndDest, else one for the destination kind
    /// when it is not empty.
    virtual void CreateDestDBObjectFactory();
    /// Whether both sides use one database object factory; false here.
    virtual bool SameDBForSourceAndDest() const { return false; }

    TDBObjectFactory* GetSourceDBObjectFactory() const { return FSourceDBObjectFactory.get(); }
    /// The destination factory (the source one when both sides share it).
    TDBObjectFactory* GetDestDBObjectFactory() const;
    TDBConvertObjectFactory* GetSourceConvertObjectFactory() const {
        return FSourceConvertObjectFactory.get();
    }
    TDBConvertObjectFactory* GetDestConvertObjectFactory() const {
        return FDestConvertObjectFactory.get();
    }

protected:
    TDBConvertApp();

    std::string FSourceDBType;
    std::string FDestDBType;

private:
    std::unique_ptr<TDBObjectFactory> FSourceDBObjectFactory;
    /// Null when the destination side uses the source side's factory.
    std::unique_ptr<TDBObjectFactory> FDestDBObjectFactory;
    bool FDestIsSource = false;
    std::unique_ptr<TDBConvertObjectFactory> FSourceConvertObjectFactory;
    std::unique_ptr<TDBConvertObjectFactory> FDestConvertObjectFactory;
    std::unique_ptr<TSourceDBSide> FSourceDBSide;
    std::unique_ptr<TDestDBSide> FDestDBSide;
};
