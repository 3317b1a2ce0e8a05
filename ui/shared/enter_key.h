#pragma once
// Enter in a text field that has an action of its own (a new folder's name,
// an include rule, a typed folder path) runs that action instead of the
// dialog's default button, which would close the dialog and drop the text.

#include <functional>

class QLineEdit;

namespace orbx::ui {

void OnEnter(QLineEdit* field, std::function<void()> action);

}  // namespace orbx::ui
