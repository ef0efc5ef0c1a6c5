// Pictures of the task wizard's pages with sample data, for the screen renderer: a File To Table
// task over a small sample file, walked page by page and run.
#pragma once

#include <functional>
#include <string>

class QWidget;
class TDBObjectFactory;
class TKestrovaSessionObjectFactory;
class TScriptedPrompt;

/// Shows a window and writes its picture under the name; false when it could not be written.
using TRenderWindow = std::function<bool(QWidget& Window, const std::string& Name)>;

/// Renders the URL page, every page of a File To Table wizard and the first pages of the
/// many-item wizards. The target, summary, run and schema pages need a logged-on database (a
/// sample table is made there); without one (nullptr) only the other pages are rendered. False when
/// a picture failed or a page could not be shown.
bool RenderWizardScreens(TScriptedPrompt& Prompt, TDBObjectFactory* LoggedOn,
                         const TRenderWindow& Render);
/// Renders the target-set page of each file format of Tables To Files and its item-map page.
bool RenderSetTargetScreens(TKestrovaSessionObjectFactory& Factory, const TRenderWindow& Render);
