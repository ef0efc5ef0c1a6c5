// Registers the set, item-map, item-choice and folder-container models of this layer with the
// session object factory's registries.
#include "core/factory/UItemSetModelMakers.h"

#include "core/options/sets/U1ItemDestSetOptions.h"
#include "core/options/sets/U1ItemSourceSetOptions.h"
#include "core/options/sets/U1To1ItemMapOptions.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/options/sets/UFileItemMapDestColumnOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "core/options/sets/UFolderContainOptions.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/UNTo1ItemMapOptions.h"
#include "core/options/sets/UNToNItemMapOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/options/sets/UTableItemMapSourceColumnOptions.h"
#include "platform/base/Error.h"

/// The task kind a maker needs; EKestrova when the factory gave none.
static const TConvertTypeOptions& KindOf(const TFactoryMakeArgs& Args, const char* ClassName) {
    // Options can be null: the Kestrova factory passes nullptr to MakeArgs wherever it has only a
    // type name. The test must come before the dereference, and ClassName tells the reader of the
    // message which maker failed.
    if (!Args.Options)
        throw EKestrova(std::string(ClassName) + " needs the task kind.");
    // The reference points at the caller's options, so it holds no longer than they do; the maker
    // below reads it at once and keeps nothing.
    return *Args.Options;
}

// The lambdas run later, when a registry is asked for their class name. Those that capture Factory
// by reference call back into its virtual methods, so the derived factory decides which parts they
// get, and it must still exist when they run.
void RegisterItemSetModelMakers(TConvertSessionObjectFactory& Factory) {
    auto& SourceSets = Factory.SourceSetMakers();
    SourceSets.Register("T1ItemSourceSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TSourceSetOptions>(
            std::make_unique<T1ItemSourceSetOptions>(Args.TypeName));
    });
    // TypeName must be an item type, because it goes on to NewSourceSetChoiceOptions. With the
    // Kestrova factory "Csv" leads to the "TFolderChoiceOptions" maker below; a type without a
    // choice raises EKestrova before the set is built.
    SourceSets.Register("TNItemSourceSetOptions", [&Factory](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TSourceSetOptions>(std::make_unique<TNItemSourceSetOptions>(
            Args.TypeName, Args.SetType, Factory.NewSourceSetChoiceOptions(Args.TypeName)));
    });

    auto& DestSets = Factory.DestSetMakers();
    DestSets.Register("T1ItemDestSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TDestSetOptions>(
            std::make_unique<T1ItemDestSetOptions>(Args.TypeName));
    });
    // The factory picks the container from the item type. With the Kestrova factory "Excel" gives
    // TExcelDestSetContainOptions directly, while "Csv" comes back through the
    // "TFolderContainOptions" maker below.
    DestSets.Register("TNItemDestSetOptions", [&Factory](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TDestSetOptions>(std::make_unique<TNItemDestSetOptions>(
            Args.TypeName, Factory.NewDestSetContainOptions(Args.TypeName)));
    });

    auto& Maps = Factory.ItemMapMakers();
    Maps.Register("T1To1ItemMapOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TItemMapOptions>(std::make_unique<T1To1ItemMapOptions>());
    });
    Maps.Register("TNTo1ItemMapOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TItemMapOptions>(std::make_unique<TNTo1ItemMapOptions>());
    });
    // The column models depend on both ends of the task, so this maker needs Options and not just
    // TypeName. For SourceType "TableSet" and DestType "CsvSet" the Kestrova factory supplies the
    // table source columns and the file destination columns; a type it does not accept raises
    // EKestrova.
    Maps.Register("TNToNItemMapOptions", [&Factory](const TFactoryMakeArgs& Args) {
        const TConvertTypeOptions& Kind = KindOf(Args, "TNToNItemMapOptions");
        return std::unique_ptr<TItemMapOptions>(std::make_unique<TNToNItemMapOptions>(
            Factory.NewItemMapSourceColumnOptions(Kind.SourceType),
            Factory.NewItemMapDestColumnOptions(Kind.DestType)));
    });

    Factory.ContainMakers().Register("TFolderContainOptions", [&Factory](
                                                                  const TFactoryMakeArgs& Args) {
        std::unique_ptr<TFileExportOptions> Export = Factory.NewFileExportOptions(Args.TypeName);
        // The Kestrova factory throws for an unknown type, but another override could return null;
        // this stops a container from being built without export options.
        if (!Export)
            throw EKestrova("TFolderContainOptions: no export options for the type " +
                            Args.TypeName + ".");
        // Export is moved because a unique_ptr cannot be copied; the container's constructor
        // receives the ownership.
        return std::unique_ptr<TDestSetContainOptions>(
            std::make_unique<TFolderContainOptions>(Args.TypeName, std::move(Export)));
    });

    auto& Choices = Factory.ChoiceMakers();
    Choices.Register("TSchemaChoiceOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TSourceSetChoiceOptions>(std::make_unique<TSchemaChoiceOptions>());
    });
    Choices.Register("TFolderChoiceOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TSourceSetChoiceOptions>(std::make_unique<TFolderChoiceOptions>());
    });
    Factory.SourceColumnMakers().Register(
        "TTableItemMapSourceColumnOptions", [](const TFactoryMakeArgs&) {
            return std::unique_ptr<TItemMapSourceColumnOptions>(
                std::make_unique<TTableItemMapSourceColumnOptions>());
        });
    Factory.DestColumnMakers().Register("TFileItemMapDestColumnOptions",
                                        [](const TFactoryMakeArgs&) {
                                            return std::unique_ptr<TItemMapDestColumnOptions>(
                                                std::make_unique<TFileItemMapDestColumnOptions>());
                                        });
}
