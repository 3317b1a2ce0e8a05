/*
 * Numbers the stub's icon, dialogs and controls as plain macros, since a resource script can use
 * preprocessor definitions but not C++ constants.
 */
#pragma once
// Resource identifiers shared by stub.rc and the code.

#define IDI_STUB 1

#define IDD_EXTRACT 100
#define IDD_OVERWRITE 101

#define IDC_FOLDER 1001
#define IDC_BROWSE 1002
#define IDC_OVERWRITE_GROUP 1003
#define IDC_CONFIRM 1004
#define IDC_ALWAYS 1005
#define IDC_NEVER 1006
#define IDC_FILES_LABEL 1007
#define IDC_FILES 1008
#define IDC_STATUS 1009
#define IDC_PROGRESS 1010
#define IDC_QUESTION 1011
#define IDC_YES_ALL 1012
#define IDC_NO_ALL 1013
#define IDC_FOLDER_LABEL 1014
