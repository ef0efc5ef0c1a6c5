// The save-file question of the SQL window, the cell editors and the save and batch-file dialogs.
// The prompt service asks only for files to open; tests replace this question the same way.
#pragma once

#include "ui/base/UPromptService.h"

#include <functional>
#include <string>

using TSaveFileAsker = std::function<std::string(const TFileQuestion& Question)>;

/// The file the user chose to save to; empty when cancelled. Without a registered asker it is the
/// toolkit's save dialog (asking before it replaces a file).
std::string AskSaveFileName(const TFileQuestion& Question);
/// Registers an asker (empty returns to the save dialog); gives the one before.
TSaveFileAsker SetSaveFileAsker(TSaveFileAsker Asker);
