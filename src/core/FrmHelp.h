#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class RichTextBox;

// The help window: the help file of the data folder, or a message that it is missing, and two
// links (the home page and a web search for a newer version).
class FrmHelp : public QDialog {
    Q_OBJECT
public:
    explicit FrmHelp(QWidget *parent = nullptr);

    QLabel *LabelTop = nullptr;
    RichTextBox *RichTextBox1 = nullptr;
    QPushButton *dcButton1 = nullptr;
    QPushButton *dcButton2 = nullptr;

    // The text shown when the help file is missing or cannot be read.
    static QString missingFileText();
    static QString helpFileName() { return QStringLiteral("帮助文件.RTF"); }

public slots:
    void Form_Load();
    void dcButton1_Click();
    void dcButton2_Click();
};
