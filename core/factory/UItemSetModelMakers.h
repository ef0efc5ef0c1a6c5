// Registers the set, item-map, item-choice and folder-container models of this layer with the
// session object factory's registries.
#pragma once

class TConvertSessionObjectFactory;

/// Fills the factory's registries with the makers of "T1ItemSourceSetOptions",
/// "TNItemSourceSetOptions", "T1ItemDestSetOptions", "TNItemDestSetOptions",
/// "T1To1ItemMapOptions", "TNTo1ItemMapOptions", "TNToNItemMapOptions", "TFolderContainOptions",
/// "TSchemaChoiceOptions", "TFolderChoiceOptions", "TTableItemMapSourceColumnOptions" and
/// "TFileItemMapDestColumnOptions". Calling it again replaces them with the same makers.
void RegisterItemSetModelMakers(TConvertSessionObjectFactory& Factory);
