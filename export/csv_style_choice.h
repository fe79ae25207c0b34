#pragma once
// The CSV style last chosen in the export and download dialogs, kept across runs in its own
// small file "settings/export.ini" (`csv_style = plain|spreadsheet-ru`), apart from the
// workspace's settings files and their versions.
#include "export/export_types.h"

// The remembered style; plain when nothing (or something unreadable) is stored.
TCsvStyle LoadCsvStyleChoice();
// Stores the style; false (logged) when the file cannot be written.
bool SaveCsvStyleChoice(TCsvStyle style);
