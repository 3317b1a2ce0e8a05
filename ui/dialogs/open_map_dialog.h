#pragma once
// TOpenMapDialog, "Open/Add Maps...": picks map files from one folder. It is
// made once and kept, so its folder, mask and filter choice carry over from
// one use to the next.

#include <filesystem>
#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace orbx::ui {

class TFileList;

class TOpenMapDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TOpenMapDialog(QWidget* parent = nullptr);

    // Points the file list at a folder and reads it. Throws
    // std::runtime_error when the folder cannot be entered; the list then
    // keeps its folder.
    void SetDirectory(const std::filesystem::path& folder);
    const std::filesystem::path& Directory() const;

    // Patterns separated by ";", matched ignoring letter case.
    void SetMask(const QString& mask);
    const QString& Mask() const;

    // Reads the folder again.
    void Update();

    // The listed names, and the selected ones' bytes, in list order.
    QStringList Names() const;
    std::vector<std::string> SelectedNames() const;
    // Selects exactly these names (those that are listed).
    void SelectNames(const QStringList& names);

    void Button1Click();
    void Button2Click();

    QLabel* Label1;
    TFileList* FileListBox;
    QComboBox* FilterComboBox;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void FilterChanged(int index);
};

// "Description|patterns|Description|patterns" as pairs.
std::vector<std::pair<QString, QString>> SplitFilter(const QString& filter);

}  // namespace orbx::ui
