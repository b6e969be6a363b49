// The question editor: showing the current row and the five classification lists.
#include "FrmTianJia.h"
#include "QuestionRules.h"
#include "core/ListPicker.h"
#include "core/TextRules.h"
#include "core/VdqMain.h"
#include "study/PicturePanel.h"
#include "widgets/pictures/PictureHost.h"
#include "widgets/richtext/RichTextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace VdqMain;
using RS = TianJiaRecordSet;

// Every call rebuilds both picture hosts, loads the current row into the seven rich-text boxes,
// and chooses a layout from the nature and whether a picture is present. It then shows the
// pictures that layout has room for and lays out the rest of the form. Last, it applies the user's
// rights and calls keepLaidOutValues.
void FrmTianJia::ShowQuestion()
{
    // Mode 2 is at least 1, so CreateFlashControl1/2 delete any existing host and build a new one.
    // Each displayed row therefore starts with hidden, empty hosts.
    CreateFlashControls(2);
    dcButTu00->hide();
    ShowClassNames();

    int nature = 0;
    bool hasPic = false;
    if (rs.count() > 0 && rs.hasCurrent()) {
        // Entry 0 is only padding so that columns[n] lines up with RichTextBox_[n] for n = 1..7:
        // the question, options A to E, then the explanation.
        const int columns[8] = {0, RS::C问题, RS::C选A, RS::C选B, RS::C选C, RS::C选D, RS::C选E, RS::C解答};
        for (int n = 1; n <= 7; ++n) {
            const QString v = rs.text(columns[n]);
            // A value that fails greaterThanEmpty clears the box, so no text from the previous row
            // is left behind.
            RichTextBox_[n]->setTextRtf(TextRules::greaterThanEmpty(v) ? v : QString());
        }
        nature = currentNatureFromBox();
        // With no current row, nature stays 0 and hasPic stays false, so the empty layout for
        // nature 0 is used.
        hasPic = TextRules::greaterThanBlank(txtFields[15]->text()) ||
                 TextRules::greaterThanBlank(txtFields[22]->text()) || CheckPic->isChecked();
    }
    // SetTiXingGeShi fills VdqGeShi::GeShiRec. The copy in geo is what the picture positions below
    // and LayoutByXingZhi read.
    VdqGeShi::SetTiXingGeShi(nature, hasPic);
    geo = VdqGeShi::GeShiRec;

    const QString id = txtFields[5]->text();
    struct Slot {
        int which;
        QLineEdit *type;
        const GeShiPos &pos;
        const QString &temp;
    };
    const Slot pictureSlots[2] = {{1, txtFields[15], geo.geoPic1, TempTu01}, {2, txtFields[22], geo.geoPic2, TempTu02}};
    for (const Slot &s : pictureSlots) {
        // A host is shown only when its type field passes greaterThanTwoBlanks and the layout
        // marks that slot visible. LayoutByXingZhi runs afterwards and decides host visibility
        // again with its own tests.
        if (TextRules::greaterThanTwoBlanks(s.type->text()) && s.pos.Visible) {
            ExtractTuFile(id, PicturePanel::tempFileName(s.temp, s.type->text()), s.which);
            PictureHost *h = host(s.which);
            h->setGeometryTwips(s.pos.Left, s.pos.Top, s.pos.Width, s.pos.Height);
            h->show();
            h->raise();
        } else {
            host(s.which)->hide();
            host(s.which)->lower();
        }
    }

    // This order matters: layout first, then rights, then keepLaidOutValues, so that the last step
    // sees the texts and locks the nature layout wrote.
    LayoutByXingZhi();
    applyRights();
    keepLaidOutValues();
}

void FrmTianJia::applyRights()
{
    // A 信誉度 of 0 or less disables every editing control and hides the two score and time lists.
    const bool editor = UserRec.信誉度 >= 1;
    ComManSetup->setEnabled(editor);
    for (int n = 1; n <= 5; ++n)
        ComboDrop[n]->setEnabled(editor);
    for (int n = 1; n <= 7; ++n)
        RichTextBox_[n]->setEnabled(editor);
    lblLabels[15]->setEnabled(editor);
    lblLabels[22]->setEnabled(editor);
    txtFields[15]->setEnabled(editor);
    txtFields[22]->setEnabled(editor);
    ComUpLoad1->setEnabled(editor);
    ComUpLoad2->setEnabled(editor);
    ComboDaAn->setEnabled(editor);
    Combo得分数->setVisible(editor);
    Combo答题秒数->setVisible(editor);
    txtFields[6]->setEnabled(editor);
}

void FrmTianJia::FillDropLists()
{
    // Only list 1 gets a pointer to this empty string. Lists 2 to 5 get null.
    const QString blank;
    for (int n = 1; n <= 5; ++n)
        ListPicker::fill(ComboDrop[n], ListPicker::list(n), n == 1 ? &blank : nullptr);
}

void FrmTianJia::ShowClassNames()
{
    // List n is stored as a code in txtFields[6 + n], fields 7 to 11. Each call replaces the name
    // shown in TextDrop[n] with the name of that code.
    for (int n = 1; n <= 5; ++n)
        TextDrop[n]->setText(ListPicker::nameOf(ListPicker::list(n), txtFields[6 + n]->text()));
}

void FrmTianJia::setCodeFromName(int n, const QString &name)
{
    // ListPicker::pick writes both the shown name into TextDrop[n] and the code into txtFields[6 +
    // n].
    ListPicker::pick(ListPicker::list(n), name, TextDrop[n], txtFields[6 + n]);
}

void FrmTianJia::SetWeiZhiCode(const QString &name)
{
    setCodeFromName(1, name);
}

void FrmTianJia::SetJieDuanCode(const QString &name)
{
    setCodeFromName(2, name);
}

void FrmTianJia::SetLeiBieCode(const QString &name)
{
    setCodeFromName(3, name);
}

void FrmTianJia::SetXingZhiCode(const QString &name)
{
    setCodeFromName(4, name);
    // NatureChanged is true only while this layout runs. That makes LayoutByXingZhi rewrite the
    // true/false texts and the default score. Resetting it afterwards lets later layouts, such as
    // the one in ShowQuestion, keep the stored values.
    NatureChanged = true;
    LayoutByXingZhi();
    NatureChanged = false;
}

void FrmTianJia::SetNanDuCode(const QString &name)
{
    setCodeFromName(5, name);
}

void FrmTianJia::ComboDrop_Click(int index)
{
    // Indices outside 1..5 are ignored. Index 5 reaches the default branch and sets the difficulty
    // code.
    if (index < 1 || index > 5)
        return;
    const QString name = ComboDrop[index]->currentText();
    switch (index) {
    case 1: SetWeiZhiCode(name); break;
    case 2: SetJieDuanCode(name); break;
    case 3: SetLeiBieCode(name); break;
    case 4: SetXingZhiCode(name); break;
    default: SetNanDuCode(name); break;
    }
}
