#pragma once
#include <QFrame>
#include <QMap>
#include <QString>

class QLabel;
class ClickLabel;

// The message and progress frame of the upload and download windows: a title, eight report lines and the hide
// label, stacked at Left 240 twips; the progress line (LabXinXi8) slides to the right while a transfer runs.
class FrameXinXi : public QFrame {
    Q_OBJECT
public:
    // captions: the designer captions of LabXinXi, LabXinXi1 .. LabXinXi8 (in that order).
    FrameXinXi(QWidget *parent, const QStringList &captions);

    QLabel *line(const QString &name) const { return lines.value(name); } // "LabXinXi", "LabXinXi1".."LabXinXi8"
    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text);
    ClickLabel *LabelCom = nullptr;

    int progressLeftTwips() const { return progressLeft; }
    void setProgressLeftTwips(int twips);

    static constexpr int DesignedLeft = 240;
    // 3800 twips spread over the questions, rounded half to even (0 questions: no step).
    static int progressStep(int questions);
    // A count after its label text, with one leading blank (" 12").
    static QString count(qint64 n) { return u' ' + QString::number(n); }

private:
    QMap<QString, QLabel *> lines;
    int progressLeft = DesignedLeft;
};
