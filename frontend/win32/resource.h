// Identifiers of the dialog program's resources and controls.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_KOLVAR_DIALOG 102
#define IDR_MAINFRAME 128
// F1 for the About box.
#define IDR_ACCELERATORS 129

#define IDC_SOURCE_PATH 1000
#define IDC_BROWSE 1001
#define IDC_CONVERT 1002
#define IDC_ELASTIC_TO_MACHINE 1011
#define IDC_SINGLE_SYSTEM 1012
#define IDC_REPLACE_PRESS_LINE 1013
#define IDC_KEEP_PRESS_LINE 1014
#define IDC_NO_BOARD 1015
// The About box's version line, filled in from the build's version when the box opens.
#define IDC_ABOUT_VERSION 1016
// Below the convert button: the status line, and for a batch the file list and its progress.
#define IDC_STATUS 1017
#define IDC_FILE_LIST 1018
#define IDC_BATCH_PROGRESS 1019

// Controls whose template text the dialog's language replaces.
#define IDC_SOURCE_PROMPT 1030
#define IDC_OTHER_GROUP 1031
#define IDC_PRESS_LINE_GROUP 1032
#define IDC_ABOUT_OWNERSHIP 1033
// Under the path field: what is wrong with the path, when something is.
#define IDC_PATH_MESSAGE 1034

// The About entry of the system menu; system commands keep their low four bits for themselves.
// The same number is the About command of the accelerator table and of the right-click menu.
#define IDM_ABOUTBOX 0x0010
// The right-click menu's window commands.
#define IDM_MINIMISE 0x0020
#define IDM_CLOSE 0x0030

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
