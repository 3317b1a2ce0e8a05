#pragma once
// What an opener tells a file chooser, and what the chooser hands back.

#include <QString>

namespace orbx::ui {

struct FileChooserSetup {
    QString title;
    QString startFolder;
    // Pairs of description and patterns separated by "|", patterns by ";":
    // "Map list files (*.dml)|*.dml".
    QString filter;
    QString defaultExtension;  // without the dot; added to a typed name that has none
    QString fileName;          // the name field's starting text
    bool confirmOverwrite = false;
};

struct ChosenFile {
    QString path;
    // The chosen file's extension is not the default one (letter case ignored).
    bool extensionDiffers = false;
};

}  // namespace orbx::ui
