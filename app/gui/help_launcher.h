// Opens the HTML user guide whose location the help installation recorded in the store.
#pragma once

#include <string>
#include <string_view>

#include "app/gui/window_dialogs.h"

inline constexpr std::string_view help_not_found_text =
    "The help file (help\\replace.html) was not found!please check the programm directory!";
inline constexpr std::string_view help_association_text =
    "There exist no link for *.html files!\r\n"
    "Please generate a link between the *.html extention and your standard internet browser\r\n"
    "befor using this help system!";

// Reads the help location from the store at `store_path` and hands the document to the
// desktop's default application. A location naming no existing file shows the not-found text
// followed by the location; a failure to open an existing file shows the association text.
void show_help(QWidget* owner, const Twindow_dialogs& dialogs, const std::string& store_path);
