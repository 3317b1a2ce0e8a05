/*
 * Looks up the main window's controls by object name and stores them as plain pointers. A name
 * that is missing or used twice throws, so a renamed control stops a test at once instead of
 * leaving a null pointer. The window keeps owning the controls, so a MainFormControls must not be
 * used after its form is gone.
 */
#include "tests/ui/main_form_controls.h"

#include <stdexcept>
#include <string>
#include <type_traits>

namespace orbx::uitest {
namespace {

// A window the main window opens (the File_Id.diz editor has Load and Save
// buttons too) is no part of it.
bool OfWindow(QObject* object, QWidget& window) {
    // A QAction is no widget, so the cast gives null and the action is accepted without a window
    // check.
    auto* widget = qobject_cast<QWidget*>(object);
    return !widget || widget->window() == &window;
}

template <class Control>
Control* Find(ui::TMainForm& form, const char* name) {
    // The loop goes on after a match so that a second control of that name is noticed.
    Control* found = nullptr;
    for (Control* control : form.findChildren<Control*>(QString::fromLatin1(name))) {
        if (!OfWindow(control, form)) continue;
        if (found) throw std::runtime_error(std::string("two controls of the main window are named ") + name);
        found = control;
    }
    if (!found) throw std::runtime_error(std::string("the main window has no control named ") + name);
    return found;
}

}  // namespace

// The member's name serves as the object name and its type as the type to search for, so the two
// names must be equal.
#define ORBX_FIND(name) name(Find<std::remove_pointer_t<decltype(name)>>(form, #name))

MainFormControls::MainFormControls(ui::TMainForm& form)
    : ORBX_FIND(ToolBar), ORBX_FIND(StatusBar), ORBX_FIND(PanelL), ORBX_FIND(PanelLB), ORBX_FIND(PanelRB),
      ORBX_FIND(PanelRBR), ORBX_FIND(PanelRBLR), ORBX_FIND(PanelRBLLT), ORBX_FIND(PanelRTT), ORBX_FIND(SpdBtnAdd),
      ORBX_FIND(SpdBtnDelete), ORBX_FIND(SpdBtnLoad), ORBX_FIND(SpdBtnClear), ORBX_FIND(SpdBtnSave),
      ORBX_FIND(GBCheckFor), ORBX_FIND(GBInclude), ORBX_FIND(CBSky), ORBX_FIND(CBSounds), ORBX_FIND(CBTextures),
      ORBX_FIND(CBBsp), ORBX_FIND(CBMap), ORBX_FIND(CBFileId), ORBX_FIND(BtnEdit), ORBX_FIND(BtnAdd),
      ORBX_FIND(BtnDelete), ORBX_FIND(BtnClear), ORBX_FIND(BtnLoad), ORBX_FIND(BtnSave), ORBX_FIND(ListBoxMaps),
      ORBX_FIND(ListBoxInclude), ORBX_FIND(SortGridFiles), ORBX_FIND(Image), ORBX_FIND(MMFileZip),
      ORBX_FIND(MMFileExit), ORBX_FIND(MMOptionDir), ORBX_FIND(MMOptionSfx), ORBX_FIND(MMOptionAutoSfx),
      ORBX_FIND(MMWindow640), ORBX_FIND(MMWindow800), ORBX_FIND(MMWindow1024), ORBX_FIND(MMHelpAbout) {}

#undef ORBX_FIND

}  // namespace orbx::uitest
