// Pictures of the task wizards' pages with sample data, for the screen renderer: one task of each
// wizard shape and task kind, opened from its task file and walked page by page with Next.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class TDBObjectFactory;
class TKestrovaSessionObjectFactory;
class TScriptedPrompt;

/// Shows a window and writes its picture under the name; false when it could not be written.
using TRenderWindow = std::function<bool(QWidget& Window, const std::string& Name)>;

/// One task the renderer walks: its kind as named in the pictures, the options that choose its
/// wizard, and its task file. In the file "{folder}" stands for the sample folder, "{schema}" for
/// the logged-on schema and "{table}" for the sample table.
struct TWizardScreenTask {
    std::string Kind;
    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    std::string SourceStoreType;
    std::string TaskFile;
    /// Its pages read from or write to the database.
    bool NeedsDatabase = true;
};

/// The tasks rendered: every wizard shape and every source and destination kind.
const std::vector<TWizardScreenTask>& WizardScreenTasks();

/// Renders the URL page and every page of each task's wizard, as "Wizard-<kind>-<page>". Tasks
/// whose pages are not made yet are left out; a page whose Next does not move on is rendered and
/// ends its task. Without a logged-on database (nullptr) only the first page of the tasks that do
/// not need it is rendered. False when a picture failed.
bool RenderWizardScreens(TScriptedPrompt& Prompt, TDBObjectFactory* LoggedOn,
                         const TRenderWindow& Render);
/// Renders the target-set page of each file format of Tables To Files and its item-map page.
bool RenderSetTargetScreens(TKestrovaSessionObjectFactory& Factory, const TRenderWindow& Render);
