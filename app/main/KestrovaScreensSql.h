// The SQL window's pictures for kestrova_screens: its cell viewers and the save and batch-file
// dialogs (the SQL window with a result is part of the logged-on main window's pictures).
#pragma once

#include <functional>
#include <string>

class QWidget;
class TMainForm;

/// Shows the window offscreen, grabs it and writes <Dir>/<Name>.png; true when written.
using TScreenRenderer = std::function<bool(QWidget& Window, const std::string& Name)>;

/// The cell viewers (text, date, picture, hexadecimal, text window) over sample rows, and the
/// save-session and batch-file dialogs; true when every picture was written.
bool RenderSqlWindowScreens(const TScreenRenderer& Render);
/// Runs a query of the sample table in a new SQL page of the logged-on main window and renders the
/// window with its result grid; true when written.
bool RenderSqlResultScreen(TMainForm& MainForm, const std::string& Sql,
                           const TScreenRenderer& Render);
