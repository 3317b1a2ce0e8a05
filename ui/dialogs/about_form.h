#pragma once
// TAboutForm, "About ORBX": the name, version, author and year, with a mail
// link to the author and a link to the web page. "OK" is its only way out.

#include <QDialog>

class QLabel;
class QPushButton;

namespace orbx::ui {

class TLinkLabel;

// Placeholders under the reserved example domain.
inline constexpr const char* kAuthorName = "the Orbanex developers";
inline constexpr const char* kAuthorMail = "mailto:orbanex@example.org";
inline constexpr const char* kWebAddress = "https://orbanex.example.org/";

class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    void BtnOKClick();
    void Label3Click();
    void Label4Click();

    QLabel* Image1;
    QLabel* Software;
    QLabel* Label1;
    QLabel* Author;
    TLinkLabel* Label3;
    QLabel* Label2;
    TLinkLabel* Label4;
    QPushButton* BtnOK;

protected:
    void reject() override {}
};

}  // namespace orbx::ui
