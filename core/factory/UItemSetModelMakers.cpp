// Registers the set, item-map, item-choice and folder-container models of this layer with the
// session object factory's registries.
#include "core/factory/UItemSetModelMakers.h"

#include "core/options/sets/U1ItemDestSetOptions.h"
#include "core/options/sets/U1ItemSourceSetOptions.h"
#include "core/options/sets/U1To1ItemMapOptions.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/options/sets/UFileItemMapDestColumnOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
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
    if (!Args.Options)
        throw EKestrova(std::string(ClassName) + " needs the task kind.");
    return *Args.Options;
}

void RegisterItemSetModelMakers(TConvertSessionObjectFactory& Factory) {
    auto& SourceSets = Factory.SourceSetMakers();
    SourceSets.Register("T1ItemSourceSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TSourceSetOptions>(
            std::make_unique<T1ItemSourceSetOptions>(Args.TypeName));
    });
    SourceSets.Register("TNItemSourceSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TSourceSetOptions>(
            std::make_unique<TNItemSourceSetOptions>(Args.TypeName, Args.SetType));
    });

    auto& DestSets = Factory.DestSetMakers();
    DestSets.Register("T1ItemDestSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TDestSetOptions>(
            std::make_unique<T1ItemDestSetOptions>(Args.TypeName));
    });
    DestSets.Register("TNItemDestSetOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TDestSetOptions>(
            std::make_unique<TNItemDestSetOptions>(Args.TypeName));
    });

    auto& Maps = Factory.ItemMapMakers();
    Maps.Register("T1To1ItemMapOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TItemMapOptions>(std::make_unique<T1To1ItemMapOptions>());
    });
    Maps.Register("TNTo1ItemMapOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TItemMapOptions>(std::make_unique<TNTo1ItemMapOptions>());
    });
    Maps.Register("TNToNItemMapOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TItemMapOptions>(
            std::make_unique<TNToNItemMapOptions>(KindOf(Args, "TNToNItemMapOptions")));
    });

    Factory.ContainMakers().Register("TFolderContainOptions", [](const TFactoryMakeArgs& Args) {
        return std::unique_ptr<TDestSetContainOptions>(
            std::make_unique<TFolderContainOptions>(Args.TypeName));
    });

    auto& Models = Factory.ModelMakers();
    Models.Register("TSchemaChoiceOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TDataConvertModel>(std::make_unique<TSchemaChoiceOptions>());
    });
    Models.Register("TFolderChoiceOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TDataConvertModel>(std::make_unique<TFolderChoiceOptions>());
    });
    Models.Register("TTableItemMapSourceColumnOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TDataConvertModel>(
            std::make_unique<TTableItemMapSourceColumnOptions>());
    });
    Models.Register("TFileItemMapDestColumnOptions", [](const TFactoryMakeArgs&) {
        return std::unique_ptr<TDataConvertModel>(
            std::make_unique<TFileItemMapDestColumnOptions>());
    });
}
