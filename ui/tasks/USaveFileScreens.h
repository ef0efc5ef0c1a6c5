// Pictures of the pages that name the output file of a one-item task, each filled for a sample
// table of the logged-on database.
#pragma once

#include "ui/tasks/UWizardScreens.h"

/// Renders the text, spreadsheet, XML, JSON, HTML and SQL script pages ("Wizard-SaveTxtDlg", ...)
/// of a Table To File task over a sample table made for them. Without a logged-on database
/// (nullptr) nothing is rendered. False when a picture failed.
bool RenderFileTargetScreens(TDBObjectFactory* LoggedOn, const TRenderWindow& Render);
