#pragma once
// A category of its own on the shared central server: bank questions of a paper of its own, a category whose
// condition selects them, examinees, and the organiser's session. Everything carries a random suffix and is
// removed again.
#include "../core/CentralTestEnv.h"
#include "TestSupport.h"
#include "core/VdqMain.h"
#include "examroom/ExamRoomDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>

struct ExamQuestion {
    ExamQuestion(const char *n, const char *a, double p = 1, int s = 30, const char *picture = "",
                 const char *e = "选项E")
        : nature(QString::fromUtf8(n)), answer(QString::fromUtf8(a)), points(p), seconds(s),
          optionE(QString::fromUtf8(e)), pictureType(QString::fromUtf8(picture))
    {
    }
    QString nature;
    QString answer;
    double points = 1;
    int seconds = 30;
    QString optionE;     // empty: no option E
    QString pictureType; // e.g. "png": picture 1 with PNG bytes
};

class ExamRoomKit {
public:
    CentralTestEnv env;
    QString sfx;
    QString paper, category;
    QString organiserToken;
    QStringList tokens;   // every session made here, removed at the end
    QStringList accounts; // accounts made for one test only, removed at the end
    QStringList questionIds;

    explicit ExamRoomKit()
    {
        sfx = QString::number(QCoreApplication::applicationPid()) + u'x' +
              QString::number(QRandomGenerator::global()->bounded(1000000));
        paper = QStringLiteral("KsP") + sfx;
        category = QStringLiteral("考类") + sfx;
    }
    ~ExamRoomKit() { cleanup(); }

    bool available() const { return env.available(); }

    // The global state of a run against the test server, with an organiser logged in through a session made here.
    // The second privileged user number serves: only these tests use its account, so its sessions and level
    // never disturb the tests that log in as the first one.
    bool setUp(const QString &organiser = QStringLiteral("Ulf"), int level = 9)
    {
        VdqMain::CnnSql1 = VdqMain::CnnSql2 = VdqMain::CnnSql = env.client();
        VdqMain::YcErrMsg = QStringLiteral("无法打开远程数据库！可能网络出现问题或远程服务器忙碌无应答？");
        VdqMain::SqlNow = env.superValue(QStringLiteral("SELECT localtimestamp(0)")).toDateTime();
        ExamRoom::Session = {};
        return logInOrganiser(organiser, level);
    }

    // An account at the level given (made or replaced) with a session of its own.
    bool logInOrganiser(const QString &user, int level)
    {
        organiserToken = QStringLiteral("kit-") + sfx + u'-' + user;
        tokens << organiserToken;
        // The first privileged user's account belongs to other tests (its password is theirs).
        if (user == QStringLiteral("Hwo") || !env.makeAccount(user, QStringLiteral("pw") + sfx, level))
            return false;
        if (user != QStringLiteral("Ulf") && !accounts.contains(user))
            accounts << user;
        // Issued "in the future", so that log-ins elsewhere never push this session out.
        if (!env.superExec(QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间")
VALUES (xelorin_crypto.digest(?, 'sha256'), ?, '2099-01-01', localtimestamp + interval '2 hours')
ON CONFLICT ("令牌哈希") DO NOTHING)"),
                           {organiserToken, user}))
            return false;
        VdqMain::UserRec.用户号 = user;
        VdqMain::UserRec.密码 = organiserToken;
        VdqMain::UserRec.信誉度 = level;
        VdqMain::YcDengLu = true;
        return true;
    }

    // Adds bank questions of the kit's paper; 发表号 sort in the order given.
    bool addQuestions(const QVector<ExamQuestion> &qs)
    {
        for (const ExamQuestion &q : qs) {
            const QString id =
                QStringLiteral("KsQ") + sfx + QStringLiteral("-%1").arg(questionIds.size(), 3, 10, QLatin1Char('0'));
            QByteArray picture;
            if (!q.pictureType.isEmpty()) {
                // a 1x1 PNG
                picture = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8"
                                                 "BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
            }
            if (!env.superExec(
                    QStringLiteral(R"(INSERT INTO "总题库" ("发表号", "用户号", "试卷号", "性质", "答案",
"得分数", "答题秒数", "问题", "选A", "选B", "选C", "选D", "选E", "图片", "位图")
VALUES (?, 'Hwo', ?, ?, ?, ?, ?, ?, '选项A', '选项B', '选项C', '选项D', ?, ?, ?))"),
                    {id, paper, q.nature, q.answer, q.points, q.seconds,
                     QStringLiteral("第%1题的问题").arg(questionIds.size() + 1), q.optionE,
                     q.pictureType.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(q.pictureType),
                     q.pictureType.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(picture)}))
                return false;
            questionIds << id;
        }
        return true;
    }

    QString condition() const { return QStringLiteral("WHERE \"试卷号\" = '%1' ORDER BY \"发表号\"").arg(paper); }

    bool addCategory(int setSize = 50, const QString &cond = QString(), int validDays = 30)
    {
        return env.superExec(QStringLiteral(R"(INSERT INTO "考类表" ("考类", "有效日", "总题数", "条件串")
VALUES (?, localtimestamp(0) + make_interval(days => ?), ?, ?))"),
                             {category, validDays, setSize, cond.isNull() ? condition() : cond});
    }

    // An examinee with a generated set; returns his password.
    QString addExamineeWithSet(const QString &examinee)
    {
        if (ExamRoom::addExaminee(category, examinee) < 0)
            return QString();
        if (VdqSqlKu::ShengChengKaoTi(examinee, category, VdqSqlKu::DuKaoLeiTiShu(category)) < 0)
            return QString();
        return password(examinee);
    }

    QString password(const QString &examinee) const
    {
        return env
            .superValue(QStringLiteral(R"(SELECT "密码" FROM "考生表" WHERE "考类" = ? AND "考试人" = ?)"),
                        {category, examinee})
            .toString();
    }

    QVariant examineeValue(const QString &examinee, const QString &column) const
    {
        return env.superValue(
            QStringLiteral(R"(SELECT "%1" FROM "考生表" WHERE "考类" = ? AND "考试人" = ? LIMIT 1)").arg(column),
            {category, examinee});
    }

    QVariant setValue(const QString &examinee, int order, const QString &column) const
    {
        return env.superValue(
            QStringLiteral(R"(SELECT "%1" FROM "考题库" WHERE "考类" = ? AND "考试人" = ? AND "顺序号" = ?)")
                .arg(column),
            {category, examinee, order});
    }

    int setRows(const QString &examinee) const
    {
        return env
            .superValue(QStringLiteral(R"(SELECT count(*) FROM "考题库" WHERE "考类" = ? AND "考试人" = ?)"),
                        {category, examinee})
            .toInt();
    }

    bool sql(const QString &statement, const QVariantList &values = {}) const
    {
        return env.superExec(statement, values);
    }

    void cleanup()
    {
        if (!env.available())
            return;
        env.superExec(QStringLiteral(R"(DELETE FROM "考题库" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "考生表" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "考类表" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "考场会话" WHERE "考类" = ?)"), {category});
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE left("键", ?) = 'ks:' || ? || chr(1))"),
                      {category.size() + 4, category});
        env.superExec(QStringLiteral(R"(DELETE FROM "总题库" WHERE "试卷号" = ?)"), {paper});
        for (const QString &t : tokens)
            env.superExec(
                QStringLiteral(R"(DELETE FROM "登录会话" WHERE "令牌哈希" = xelorin_crypto.digest(?, 'sha256'))"), {t});
        for (const QString &a : accounts)
            env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {a});
    }
};

// The start of each test of the exam room on the central server: a local data folder and a kit with its organiser
// logged in, and, when questions are given, those questions in the bank and a category that selects them. True
// also without a server (the tests then skip).
inline bool startExamRoomTest(std::unique_ptr<TestSupport::LocalFixture> &local, std::unique_ptr<ExamRoomKit> &kit,
                              const QVector<ExamQuestion> &questions = {})
{
    local = std::make_unique<TestSupport::LocalFixture>(false);
    kit = std::make_unique<ExamRoomKit>();
    if (!kit->available())
        return true;
    return kit->setUp() && (questions.isEmpty() || (kit->addQuestions(questions) && kit->addCategory()));
}
