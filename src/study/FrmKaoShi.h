#pragma once
#include "ExamWindow.h"
#include "core/db/LocalDb.h"

#include <functional>
#include <memory>

// The mock-exam window: the current user's set of 考题库 (at most 120 questions, grouped by nature), one
// question at a time, with the numbered grid, the clock, hand-in and review.
//
// Exam mode (UserRec.考题号 set): answers and marks are saved at once, never judged on the screen; the clock
// stores the used minutes and hands in at the end. Review mode (after the hand-in): every question shows its
// verdict. The enabled state of the hand-in button is the mode.
//
// The rows are read when the window opens (as a static record set would be) and written back one row at a time.
class FrmKaoShi : public ExamWindow {
    Q_OBJECT
public:
    explicit FrmKaoShi(QWidget *parent = nullptr);
    ~FrmKaoShi() override;

    int rowCount() const { return count(); }
    QString currentId() const;
    bool editRequested() const { return editWanted; }

    // Opens the question editor on CanFaBiaoHao; set by the area that provides the editor. While it is not set
    // the edit button stays hidden.
    static inline std::function<void(QWidget *parent)> openQuestionEditor;

    void LabA_Click() { optionClicked(0); }
    void LabB_Click() { optionClicked(1); }
    void LabC_Click() { optionClicked(2); }
    void LabD_Click() { optionClicked(3); }
    void LabE_Click() { optionClicked(4); }
    void ButHuiDa_Click() override;
    void CmdBiaoJi_Click() override;
    void dcButEdit_Click();
    void HandIn() override;
    void ExtractTuFile(const QString &faBiaoHao, const QString &fileName, int which) override;
    void Form_Activate() override;

protected:
    void minutePassed() override;
    void bindRow() override;
    bool showsPicture(const QString &type) const override;
    QString pictureFile(const QString &type) override;
    void showOwnControls() override;
    bool rightAtLoad(const QVariant &answer, const QVariant &key) const override;

private:
    void Form_Load();
    void makeInert();
    bool editButtonAllowed() const;
    bool writeAnswer(const QString &answer, bool right, double earned);

    std::unique_ptr<LocalDb> db;
    bool editWanted = false;
    QPushButton *dcButEdit = nullptr;
};
