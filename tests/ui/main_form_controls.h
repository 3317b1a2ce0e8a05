#pragma once
// The main window's controls as the window tests reach them: found by the
// object names the window gives them, the way an accessibility tool or a
// user's eye finds them, so the window keeps them to itself.

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "ui/main_window/main_form.h"
#include "ui/package/preview.h"
#include "ui/package/sort_grid.h"

namespace orbx::uitest {

struct MainFormControls {
    explicit MainFormControls(ui::TMainForm& form);

    QToolBar* ToolBar;
    QStatusBar* StatusBar;
    QFrame* PanelL;
    QFrame* PanelLB;
    QFrame* PanelRB;
    QFrame* PanelRBR;
    QFrame* PanelRBLR;
    QLabel* PanelRBLLT;
    QLabel* PanelRTT;
    QToolButton* SpdBtnAdd;
    QToolButton* SpdBtnDelete;
    QToolButton* SpdBtnLoad;
    QToolButton* SpdBtnClear;
    QToolButton* SpdBtnSave;
    QGroupBox* GBCheckFor;
    QGroupBox* GBInclude;
    QCheckBox* CBSky;
    QCheckBox* CBSounds;
    QCheckBox* CBTextures;
    QCheckBox* CBBsp;
    QCheckBox* CBMap;
    QCheckBox* CBFileId;
    QPushButton* BtnEdit;
    QPushButton* BtnAdd;
    QPushButton* BtnDelete;
    QPushButton* BtnClear;
    QPushButton* BtnLoad;
    QPushButton* BtnSave;
    QListView* ListBoxMaps;
    QListWidget* ListBoxInclude;
    ui::TSortGrid* SortGridFiles;
    ui::TImageArea* Image;
    QAction* MMFileZip;
    QAction* MMFileExit;
    QAction* MMOptionDir;
    QAction* MMOptionSfx;
    QAction* MMOptionAutoSfx;
    QAction* MMWindow640;
    QAction* MMWindow800;
    QAction* MMWindow1024;
    QAction* MMHelpAbout;
};

inline MainFormControls Controls(ui::TMainForm& form) { return MainFormControls(form); }

}  // namespace orbx::uitest
