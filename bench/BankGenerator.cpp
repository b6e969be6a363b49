#include "BankGenerator.h"
#include "core/db/LocalDb.h"
#include "core/LocalSetup.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSqlError>

namespace {
QByteArray smallPicture()
{
    QImage img(200, 150, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.drawLine(20, 130, 180, 130);
    p.drawLine(20, 130, 20, 20);
    p.drawLine(20, 20, 180, 130);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

QString rtf(const QString &text)
{
    QString body;
    for (QChar c : text) {
        if (c.unicode() < 128)
            body += c;
        else
            body += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
    }
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
                          "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 ") +
           body + QStringLiteral("\\par\n}");
}

QString letters(int nature)
{
    if (nature == 0)
        return QStringLiteral("E");
    if (nature == 1)
        return QStringLiteral("A");
    if (nature >= 2 && nature <= 7)
        return QStringLiteral("C");
    if (nature >= 8 && nature <= 13)
        return QStringLiteral("AC");
    return QStringLiteral("42");
}
}  // namespace

bool GenerateBank(const QString &mdbFile, const BankShape &shape, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!LocalSetup::createDatabase(mdbFile, false, error))
        return false;
    LocalDb db(mdbFile);
    if (!db.ok() || !db.begin()) {
        *error = db.errorText();
        return false;
    }
    const QByteArray picture = smallPicture();
    const QString date = QStringLiteral("2026-12-01");
    QSqlQuery paper(db.db());
    paper.prepare(QStringLiteral(
        "insert into \"试卷库\" (\"排序\", \"编号\", \"名称\", \"用户号\", \"位置\", \"阶段\", \"类别\", \"性质\", "
        "\"难度\", \"总题数\", \"信誉度\", \"新建日期\", \"修改日期\", \"审核日期\") "
        "values (?, ?, ?, '单机用户', '00', '1', '01', '3', '2', ?, 1, ?, ?, '2010-01-01')"));
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral(
        "insert into \"总题库\" (\"发表号\", \"用户号\", \"试卷号\", \"排序\", \"表情号\", \"信誉度\", \"发表日期\", "
        "\"修改日期\", \"位置\", \"阶段\", \"类别\", \"性质\", \"难度\", \"问题\", \"问TXT\", \"图片\", \"位图\", "
        "\"选A\", \"选B\", \"选C\", \"选D\", \"选E\", \"答案\", \"解答\", \"答题秒数\", \"得分数\", \"答题数\", "
        "\"答对数\", \"审核日期\", \"随机数\") values (?, '单机用户', ?, ?, 100, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, 30, ?, ?, ?, '2010-01-01', 0)"));
    const int perPaper = (shape.questions + shape.papers - 1) / qMax(1, shape.papers);
    const QStringList positions = {QStringLiteral("00"), QStringLiteral("11"), QStringLiteral("31"),
                                   QStringLiteral("44"), QStringLiteral("4401")};
    const QStringList categories = {QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("0102"),
                                    QStringLiteral("02"), QStringLiteral("03")};
    int made = 0;
    QString firstPaper;
    for (int p = 0; p < shape.papers; ++p) {
        const QString paperId = QStringLiteral("单机用户2026%1").arg(p, 8, 10, QLatin1Char('0'));
        if (firstPaper.isEmpty())
            firstPaper = paperId;
        const int n = qMin(perPaper, shape.questions - made);
        paper.addBindValue(p);
        paper.addBindValue(paperId);
        paper.addBindValue(QStringLiteral("生成试卷 %1").arg(p + 1));
        paper.addBindValue(n);
        paper.addBindValue(date);
        paper.addBindValue(date);
        if (!paper.exec()) {
            *error = paper.lastError().text();
            return false;
        }
        for (int i = 0; i < n; ++i, ++made) {
            const int nature = made % 16;
            const QString stem = QStringLiteral("第 %1 题：下列关于计算机的说法中，哪一项是正确的？（生成的题目，编号 %2）")
                                     .arg(made + 1)
                                     .arg(made);
            const bool withPicture = shape.pictureEvery > 0 && made % shape.pictureEvery == 0;
            q.addBindValue(QStringLiteral("单机用户%1").arg(made, 12, 10, QLatin1Char('0')));
            q.addBindValue(paperId);
            q.addBindValue(i + 1);
            q.addBindValue(date);
            q.addBindValue(date);
            q.addBindValue(positions[made % positions.size()]);
            q.addBindValue(QString::number(1 + made % 3));
            q.addBindValue(categories[made % categories.size()]);
            q.addBindValue(QString::number(nature));
            q.addBindValue(QString::number(1 + made % 5));
            q.addBindValue(rtf(stem));
            q.addBindValue(stem);
            q.addBindValue(withPicture ? QStringLiteral("png") : QString());
            q.addBindValue(withPicture ? QVariant(picture) : QVariant(QMetaType(QMetaType::QByteArray)));
            for (const char *opt : {"甲", "乙", "丙", "丁", "戊"})
                q.addBindValue(rtf(QStringLiteral("选项%1：一段说明文字").arg(QString::fromUtf8(opt))));
            q.addBindValue(letters(nature));
            q.addBindValue(rtf(QStringLiteral("解答：请参阅教材第 %1 页。").arg(made % 300 + 1)));
            q.addBindValue(nature == 0 ? 0.5 : nature <= 7 ? 1.0 : nature <= 14 ? 2.0 : 5.0);
            q.addBindValue(made % 7);
            q.addBindValue(made % 7 / 2);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
    }
    paper.finish();
    q.finish();
    if (!db.exec(QStringLiteral("update \"用户表\" set \"试卷号\" = ? where \"用户号\" = '单机用户'"), {firstPaper})) {
        *error = db.errorText();
        return false;
    }
    if (!db.commit()) {
        *error = db.errorText();
        return false;
    }
    return true;
}
