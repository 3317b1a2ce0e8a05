#pragma once
// The file list of the dialogs that pick files: the files of one folder that
// match a mask, without hidden ones (unless Ctrl+H shows them), in
// case-insensitive alphabetical order,
// each with the desktop's file-type icon; several may be selected. Each row
// keeps its name's bytes, so a name that is not UTF-8 comes back unchanged.

#include <filesystem>
#include <string>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QStringList>

#include "ui/chooser/listed_view.h"

namespace orbx::ui {

class TFileList final : public ListedView {
    Q_OBJECT
public:
    explicit TFileList(QWidget* parent = nullptr);

    // Points the list at a folder and reads it; a folder that cannot be read
    // lists nothing but a line that says so.
    void SetFolder(const std::filesystem::path& folder);
    const std::filesystem::path& Folder() const { return folder_; }

    // Patterns separated by ";", "*" and "?" as wildcards, letter case
    // ignored; "*.*" matches every name, with or without a dot.
    void SetMask(const QString& mask);
    const QString& Mask() const { return mask_; }

    // Reads the folder again.
    void Update();

    // The shown names in list order.
    QStringList Names() const;
    // The selected names' bytes, from the top down.
    std::vector<std::string> SelectedNames() const;
    // Selects exactly the listed names among these shown texts.
    void SelectNames(const QStringList& names);

private:
    QIcon IconOf(const ListedEntry& file);
    std::filesystem::path folder_;
    QString mask_ = QStringLiteral("*.*");
    // The desktop's icon for each extension, looked up once per reading
    // and only for the rows painted.
    QHash<QString, QIcon> iconOfExtension_;
};

}  // namespace orbx::ui
