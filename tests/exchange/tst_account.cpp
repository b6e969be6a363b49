// The remote account: the password change on the server, the password window, and the two account windows, also
// when a write gets no answer.
#include "../core/CentralTestEnv.h"
#include "../core/SilentRelay.h"
#include "ExchangeTestKit.h"
#include "TestSupport.h"
#include "core/FrmLogin.h"
#include "core/db/LocalDb.h"
#include "core/VdqLieBiao5ID.h"
#include "core/VdqMain.h"
#include "core/VdqYcUser.h"
#include "exchange/AccountCommands.h"
#include "exchange/FrmYcUser1.h"
#include "exchange/FrmYcUser2.h"
#include "exchange/FrmYcUserMM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

using namespace VdqMain;
using VdqUsbUser::DengLuResult;

namespace {
QString uniqueNumber(const char *prefix)
{
    static const char digits[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString s = QString::fromLatin1(prefix);
    while (s.size() < 8)
        s += QLatin1Char(digits[QRandomGenerator::global()->bounded(int(sizeof digits) - 1)]);
    return s;
}

ClassList makeList(std::initializer_list<std::array<const char *, 3>> rows)
{
    ClassList l;
    for (const auto &r : rows) {
        l.ID << QString::fromUtf8(r[0]);
        l.Name << QString::fromUtf8(r[1]);
        l.Fu << QString::fromUtf8(r[2]);
    }
    return l;
}

// A stage list with a tree, an entry whose parent is missing, one whose parent link is a blank, a repeated name.
ClassList stageList()
{
    return makeList({{"A", "甲", ""},
                     {"A1", "甲一", "A"},
                     {"A2", "甲二", "A"},
                     {"A11", "甲一一", "A1"},
                     {"B", "乙", ""},
                     {"X1", "孤一", "Z"},
                     {"X2", "孤二", "Z"},
                     {"S", "空父", " "},
                     {"D", "甲一", "B"}});
}
} // namespace

class TestAccount : public QObject {
    Q_OBJECT
    CentralTestEnv env;
    std::unique_ptr<TestSupport::Doubles> doubles;
    std::unique_ptr<TestSupport::LocalFixture> local;
    QStringList made; // accounts of this run, removed at the end
    QString adminToken; // one session of the first privileged user for the whole run (its sessions are few)

    // Acts as the first privileged user at level 9 with the run's session.
    bool asAdministrator()
    {
        if (adminToken.isEmpty())
            adminToken = env.sessionToken(env.get("ADMIN"), env.get("ADMIN_PASSWORD"));
        UserRec.用户号 = env.get("ADMIN");
        UserRec.密码 = adminToken;
        UserRec.信誉度 = 9;
        YcDengLu = true;
        return sessionLives(UserRec.用户号, adminToken);
    }

    QString account(const char *prefix, const QString &password, int level)
    {
        const QString n = uniqueNumber(prefix);
        if (!env.makeAccount(n, password, level))
            return QString();
        made << n;
        return n;
    }
    bool logIn(const QString &number, const QString &password)
    {
        return VdqUsbUser::DengLuYcUser(number, password) == DengLuResult::LoggedIn;
    }
    // Whether the stored hash of the account matches a password.
    bool serverPasswordIs(const QString &number, const QString &password)
    {
        return env
            .superValue(
                QStringLiteral(R"(SELECT xelorin_crypto.crypt(?, "密码") = "密码" FROM "用户表" WHERE "用户号" = ?)"),
                {password, number})
            .toBool();
    }
    // A second session of the account, opened as another installation would.
    QString otherSession(const QString &number, const QString &password)
    {
        return env.sessionToken(number, password);
    }
    bool sessionLives(const QString &number, const QString &token)
    {
        CentralDb db(env.client());
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT count(*) FROM "ReadYcUser"(?, ?))"), {number, token});
        return q.next() && q.value(0).toInt() == 1;
    }
    QVariant serverValue(const QString &number, const char *column)
    {
        return env.superValue(
            QStringLiteral(R"(SELECT "%1" FROM "用户表" WHERE "用户号" = ?)").arg(QString::fromUtf8(column)), {number});
    }
    // The program's calls go through the relay from now on.
    void callThrough(const SilentRelay &relay)
    {
        CentralTarget t = CentralTarget::parse(env.client());
        t.port = relay.port();
        CnnSql1 = CnnSql2 = CnnSql = t.toConnectionString();
    }
    // The call that carries the marker loses its answer: done on the server with its answer cut ("done"), never
    // reaching the server, so that it waits the command timeout ("lost"), or done with the server gone with its
    // answer ("gone").
    static void breakCall(SilentRelay &relay, const QString &fault, const QByteArray &marker)
    {
        if (fault == QLatin1String("lost"))
            relay.swallowOn(marker);
        else
            relay.cutAfter(marker, fault == QLatin1String("gone"));
    }
    // Clicks the box and types the text into it as the user does (its old text replaced; a character without a key
    // of its own arrives as typed text, as an input method gives it).
    static void type(QWidget *window, QWidget *box, const QString &text)
    {
        TestSupport::clickWhere(window, box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, c, Qt::NoModifier);
    }

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void ownPasswordChangeNeedsTheOldOne();
    void aGuessTeachesNothingUntilItCounts();
    void ordinaryUserChangesNoOtherAccount();
    void privilegedUserChangesAnyAccount();
    void privilegeComesFromTheServer();
    void accountFunctionsAreGuarded();

    void userNumberBoxFollowsThePrivilege_data();
    void userNumberBoxFollowsThePrivilege();
    void entriesAreCheckedBeforeTheServer_data();
    void entriesAreCheckedBeforeTheServer();
    void passwordWindowOnTheServer();
    void passwordWindowWaitEndsWithEscape();
    void passwordWindowWithoutServer();

    void detailsWindowSavesTheOwnRow();
    void detailsWindowFailures();

    void countsAreNormalised_data();
    void countsAreNormalised();
    void treeNavigator_data();
    void treeNavigator();
    void settingsWindowPicksAndSaves();
    void settingsWindowRefusesAnUnreadableNumber();
    void closingTheSettingsWindowReloadsTheAccount();

    void launcherLeadsThroughTheWindows();

    void accountWindowsSaveWithoutAnAnswer_data();
    void accountWindowsSaveWithoutAnAnswer();
    void passwordChangeWithoutAnAnswer_data();
    void passwordChangeWithoutAnAnswer();
    void questionsAfterNoAnswerAsTheClientRole();
};

void TestAccount::init()
{
    doubles = std::make_unique<TestSupport::Doubles>();
    local = std::make_unique<TestSupport::LocalFixture>();
    QVERIFY2(local->ok(), qPrintable(local->error));
    YcErrMsg = QStringLiteral("远程错误");
    CnnSql1 = CnnSql2 = CnnSql = env.available() ? env.client() : CentralTestEnv::dead();
    VdqLieBiao5ID::WeiZhi = makeList({{"P1", "位置一", ""}, {"P2", "位置二", ""}});
    VdqLieBiao5ID::JieDuan = stageList();
    VdqLieBiao5ID::LeiBie = makeList({{"C1", "类别一", ""}, {"C11", "类别一一", "C1"}});
    VdqLieBiao5ID::XingZhi = makeList({{"0", "知识题", ""}, {"1", "判断题", ""}});
    VdqLieBiao5ID::NanDu = makeList({{"1", "容易", ""}, {"2", "较难", ""}});
}

void TestAccount::cleanup()
{
    local.reset();
    doubles.reset();
}

void TestAccount::cleanupTestCase()
{
    for (const QString &n : made) {
        env.superExec(QStringLiteral(R"(DELETE FROM "用户表" WHERE "用户号" = ?)"), {n});
        env.superExec(QStringLiteral(R"(DELETE FROM "登录尝试" WHERE "键" = 'yc:' || ?)"), {n});
    }
}

void TestAccount::ownPasswordChangeNeedsTheOldOne()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tp", QStringLiteral("Old1pass"), 3);
    QVERIFY(!a.isEmpty());
    const QString elsewhere = otherSession(a, QStringLiteral("Old1pass"));
    QVERIFY(logIn(a, QStringLiteral("Old1pass")));
    const QString token = UserRec.密码;

    // The change is tried in the lane of his session: guesses on the account (here they hold its lane for the next
    // 3 minutes) do not keep him from it.
    QVERIFY(env.fillLane(QStringLiteral("yc:") + a, 36));
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(a, QStringLiteral("wrong1"), QStringLiteral("New1pass")), 1);
    QVERIFY(serverPasswordIs(a, QStringLiteral("Old1pass")));

    QString fresh;
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(a, QStringLiteral("Old1pass"), QStringLiteral("New1pass"), &fresh), 2);
    QVERIFY(serverPasswordIs(a, QStringLiteral("New1pass")));
    QVERIFY(!serverPasswordIs(a, QStringLiteral("Old1pass")));
    // Every session of the old password ends; the change hands back the token of a new one.
    QVERIFY(!fresh.isEmpty() && fresh != token);
    QVERIFY(sessionLives(a, fresh));
    QVERIFY(!sessionLives(a, token));
    QVERIFY(!sessionLives(a, elsewhere));
    UserRec.密码 = fresh;
    // The same password again is a change as well.
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(a, QStringLiteral("New1pass"), QStringLiteral("New1pass"), &fresh), 2);
    UserRec.密码 = fresh;
    // The server refuses a new password it would not accept from the window.
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(a, QStringLiteral("New1pass"), QStringLiteral("abcd")), -1);
    QVERIFY(logIn(a, QStringLiteral("New1pass")));
    QCOMPARE(VdqUsbUser::DengLuYcUser(a, QStringLiteral("Old1pass")), DengLuResult::Refused);
}

void TestAccount::aGuessTeachesNothingUntilItCounts()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tg", QStringLiteral("Gpass1"), 3);
    QVERIFY(!a.isEmpty());
    QVERIFY(logIn(a, QStringLiteral("Gpass1")));
    // A stolen token tries old passwords inside a transaction it then rolls back: the answer is an attempt token for
    // a right guess and a wrong one alike, the attempt cannot be claimed in its own transaction, and the rolled-back
    // attempt leaves nothing to claim.
    CentralDb db(env.client());
    QVERIFY(db.begin());
    auto tryOld = [&](const QString &old) {
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT * FROM "XiuGaiYcUserMM"(?, ?, ?, ?, ?))"),
                             {a, UserRec.密码, a, old, QStringLiteral("Taken9")});
        return q.next() ? std::pair{q.value(0).toInt(), q.value(1).toString()} : std::pair{-9, QString()};
    };
    auto claim = [&](const QString &attempt) {
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "状态" FROM "DengLuLingQu"(?))"), {attempt});
        return q.next() ? q.value(0).toInt() : -9;
    };
    const auto right = tryOld(QStringLiteral("Gpass1"));
    const auto wrong = tryOld(QStringLiteral("Wrong1"));
    QCOMPARE(right.first, 3);
    QCOMPARE(wrong.first, 3);
    QCOMPARE(right.second.size(), 48);
    QCOMPARE(wrong.second.size(), 48);
    QCOMPARE(claim(right.second), 0);
    QVERIFY(db.execDirect(QStringLiteral("ROLLBACK")));
    QCOMPARE(claim(right.second), 0);
    QVERIFY(serverPasswordIs(a, QStringLiteral("Gpass1")));
    QVERIFY(sessionLives(a, UserRec.密码));
}

void TestAccount::ordinaryUserChangesNoOtherAccount()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("To", QStringLiteral("Apass1"), 8);
    const QString b = account("To", QStringLiteral("Bpass1"), 3);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QVERIFY(logIn(a, QStringLiteral("Apass1")));
    // Even with the other account's right password, and without telling whether a number exists.
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(b, QStringLiteral("Bpass1"), QStringLiteral("Taken1")), 1);
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(QStringLiteral("NoSuch9"), QStringLiteral("Bpass1"), QStringLiteral("Taken1")),
             1);
    QVERIFY(serverPasswordIs(b, QStringLiteral("Bpass1")));
}

void TestAccount::privilegedUserChangesAnyAccount()
{
    REQUIRE_CENTRAL(env);
    const QString b = account("Tv", QStringLiteral("Bpass2"), 3);
    QVERIFY(!b.isEmpty());
    const QString bSession = otherSession(b, QStringLiteral("Bpass2"));
    QVERIFY(sessionLives(b, bSession));
    QVERIFY(asAdministrator());
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(b, QStringLiteral("anything"), QStringLiteral("Reset1")), 2);
    QVERIFY(serverPasswordIs(b, QStringLiteral("Reset1")));
    QVERIFY(!sessionLives(b, bSession));
    QCOMPARE(
        VdqUsbUser::XiuGaiYcUserMM(QStringLiteral("NoSuch9"), QStringLiteral("anything"), QStringLiteral("Reset1")), 0);
    // The administrator's own session and password are untouched.
    QVERIFY(sessionLives(env.get("ADMIN"), UserRec.密码));
    QVERIFY(serverPasswordIs(env.get("ADMIN"), env.get("ADMIN_PASSWORD")));

    // The second privileged user at level 8 does not take over an account of level 9. Tried in a transaction
    // that is undone, so that the second privileged account of the other tests stays as it is.
    const QString high = account("Tv", QStringLiteral("Hpass2"), 9);
    QVERIFY(!high.isEmpty());
    CentralDb su(env.super());
    QVERIFY(su.begin());
    QVERIFY(su.exec(QStringLiteral(R"(INSERT INTO "用户表" ("用户号", "信誉度") VALUES ('Ulf', 8)
ON CONFLICT ("用户号") DO UPDATE SET "信誉度" = 8)")));
    QVERIFY(su.exec(QStringLiteral(R"(INSERT INTO "登录会话" ("令牌哈希", "用户号", "发放时间", "到期时间")
VALUES (xelorin_crypto.digest('tst-account-second', 'sha256'), 'Ulf', localtimestamp, localtimestamp + interval '1 hour'))")));
    auto reset = [&](const QString &target) {
        QSqlQuery q =
            su.run(QStringLiteral(R"(SELECT * FROM "XiuGaiYcUserMM"('Ulf', 'tst-account-second', ?, 'x', 'Taken3'))"),
                   {target});
        return q.next() ? q.value(0).toInt() : -9;
    };
    QCOMPARE(reset(high), 1);
    QCOMPARE(reset(b), 2);
    QVERIFY(su.execDirect(QStringLiteral("ROLLBACK")));
    QVERIFY(serverPasswordIs(high, QStringLiteral("Hpass2")));
}

void TestAccount::privilegeComesFromTheServer()
{
    REQUIRE_CENTRAL(env);
    const QString b = account("Tf", QStringLiteral("Bpass3"), 3);
    QVERIFY(!b.isEmpty());
    // A record that claims the first privileged number at level 9, without its session.
    UserRec.用户号 = env.get("ADMIN");
    UserRec.信誉度 = 9;
    UserRec.密码 = QStringLiteral("forged-token");
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(b, QStringLiteral("anything"), QStringLiteral("Taken2")), -1);
    QVERIFY(serverPasswordIs(b, QStringLiteral("Bpass3")));
    // A level raised in the local record of an ordinary account changes nothing either.
    const QString a = account("Tf", QStringLiteral("Apass3"), 3);
    QVERIFY(logIn(a, QStringLiteral("Apass3")));
    UserRec.信誉度 = 9;
    QCOMPARE(VdqUsbUser::XiuGaiYcUserMM(b, QStringLiteral("anything"), QStringLiteral("Taken2")), 1);
    QVERIFY(serverPasswordIs(b, QStringLiteral("Bpass3")));
}

void TestAccount::accountFunctionsAreGuarded()
{
    REQUIRE_CENTRAL(env);
    // Every function runs with its owner's rights on a fixed search path; the inner helper is not the client's.
    const int loose = env.superValue(QStringLiteral(R"(SELECT count(*) FROM pg_proc
 WHERE proname IN ('YcShouTeQuan', 'YcUserPeiZhi', 'XiuGaiYcUser1', 'XiuGaiYcUser2', 'XiuGaiYcUserMM',
                   'xelorin_caller_sets_passwords')
   AND (NOT prosecdef OR NOT 'search_path=pg_catalog, public, pg_temp' = ANY (proconfig)))"))
                          .toInt();
    QCOMPARE(loose, 0);
    CentralDb db(env.client());
    QVERIFY(!db.execDirect(QStringLiteral("SELECT xelorin_caller_sets_passwords('Hwo', '')")));
    QVERIFY(db.errorText().contains(QLatin1String("permission denied")));
    // Without a session every one of them says that the session has ended, and nothing is written.
    for (const char *call : {R"(SELECT count(*) FROM "YcUserPeiZhi"('Hwo', 'x'))",
                             R"(SELECT "XiuGaiYcUser1"('Hwo', 'x', '', '', true, 0, '', '', '', '', '', '', '', '',
'', '', '', '改了'))",
                             R"(SELECT "XiuGaiYcUser2"('Hwo', 'x', 1, '', '', '', '', ''))",
                             R"(SELECT "YcShouTeQuan"('Hwo', 'x'))"}) {
        QVERIFY2(!db.execDirect(QString::fromUtf8(call)), call);
        QVERIFY2(db.errorText().contains(QStringLiteral("远程用户的登录已失效，请重新登录。")), qPrintable(db.errorText()));
    }
    QVERIFY(env.superValue(QStringLiteral(R"(SELECT "说明" FROM "用户表" WHERE "用户号" = 'Hwo')")).toString() !=
            QStringLiteral("改了"));
}

void TestAccount::userNumberBoxFollowsThePrivilege_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("editable");
    QTest::newRow("ordinary") << "Abc12" << 9 << false;
    QTest::newRow("first at 8") << "Hwo" << 8 << true;
    QTest::newRow("first at 7") << "Hwo" << 7 << false;
    QTest::newRow("second at 9") << "Ulf" << 9 << true;
    QTest::newRow("second at 7") << "Ulf" << 7 << false;
}

void TestAccount::userNumberBoxFollowsThePrivilege()
{
    QFETCH(QString, user);
    QFETCH(int, level);
    UserRec.用户号 = user;
    UserRec.信誉度 = level;
    FrmYcUserMM w;
    QCOMPARE(w.TextUser->text(), user);
    QTEST(w.TextUser->isEnabled(), "editable");
    QTEST(!w.TextUser->isReadOnly(), "editable");
    QCOMPARE(w.windowTitle(), QStringLiteral("修改远程用户的登陆密码："));
    QCOMPARE(w.LabTop->text(), QStringLiteral("修 改 登 陆 密 码"));
}

void TestAccount::entriesAreCheckedBeforeTheServer_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("new1");
    QTest::addColumn<QString>("new2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown1");
    const QString n = FrmYcUserMM::NumberLengthMessage(), o = FrmYcUserMM::OldPasswordMessage(),
                  m = FrmYcUserMM::MismatchMessage(), w = FrmYcUserMM::NewPasswordMessage();
    QTest::newRow("number of 2") << "ab"
                                 << "Old1pass"
                                 << "New1pass"
                                 << "New1pass" << n << "New1pass";
    QTest::newRow("number of 9") << "abcdefghi"
                                 << "Old1pass"
                                 << "New1pass"
                                 << "New1pass" << n << "New1pass";
    QTest::newRow("number blanks trimmed") << "  ab  "
                                           << "Old1pass"
                                           << "x"
                                           << "x" << n << "x";
    QTest::newRow("old of 4") << "Abc12"
                              << "abcd"
                              << "New1pass"
                              << "New1pass" << o << "New1pass";
    QTest::newRow("old of 13") << "Abc12"
                               << "abcdefghijklm"
                               << "New1pass"
                               << "New1pass" << o << "New1pass";
    QTest::newRow("mismatch before length") << "Abc12"
                                            << "Old1pass"
                                            << "ab"
                                            << "cd" << m << "ab";
    QTest::newRow("cleaned, then too short") << "Abc12"
                                             << "Old1pass"
                                             << "a b'c d"
                                             << "abcd" << w << "abcd";
    QTest::newRow("cleaned, then different") << "Abc12"
                                             << "Old1pass"
                                             << "New 1pass"
                                             << "New1pas" << m << "New1pass";
    QTest::newRow("new of 13") << "Abc12"
                               << "Old1pass"
                               << "abcdefghijklm"
                               << "abcdefghijklm" << w << "abcdefghijklm";
}

void TestAccount::entriesAreCheckedBeforeTheServer()
{
    QFETCH(QString, number);
    QFETCH(QString, old);
    QFETCH(QString, new1);
    QFETCH(QString, new2);
    UserRec.用户号 = QStringLiteral("Hwo");
    UserRec.信誉度 = 9;
    CnnSql = CnnSql2 = CentralTestEnv::dead();
    FrmYcUserMM w;
    w.TextUser->setText(number);
    w.TextMiMa->setText(old);
    w.TextNew1->setText(new1);
    w.TextNew2->setText(new2);
    w.CmdXiuGaiMM_Click();
    // One message and no attempt to reach the server (which would have added the connection message).
    QCOMPARE(doubles->prompter.shown.size(), 1);
    QTEST(doubles->prompter.lastText(), "message");
    QTEST(w.TextNew1->text(), "shown1");
    QCOMPARE(w.TextUser->text(), number.trimmed());
}

void TestAccount::passwordWindowOnTheServer()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tw", QStringLiteral("Wpass1"), 3);
    QVERIFY(!a.isEmpty());
    QVERIFY(logIn(a, QStringLiteral("Wpass1")));
    FrmYcUserMM w;
    QVERIFY(!w.TextUser->isEnabled());
    // Typed into the boxes (each clicked, its text replaced) and sent with Enter; the real message box that follows
    // is closed with Enter too. The change is a log-in attempt claimed afterwards, which the window waits for.
    auto attempt = [&](const QString &old, const QString &fresh) {
        if (!TestSupport::showActive(&w))
            return QStringLiteral("window not shown");
        for (auto [box, text] : {std::pair{w.TextMiMa, old}, {w.TextNew1, fresh}, {w.TextNew2, fresh}}) {
            TestSupport::clickWhere(&w, box);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            // (a character without a key of its own arrives as typed text, as an input method gives it)
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, c, Qt::NoModifier);
        }
        if (QApplication::focusWidget() != w.TextNew2)
            return QStringLiteral("focus lost");
        bool boxTookFocus = false;
        return TestSupport::pressKeyWithRealBoxes(Qt::Key_Return, &boxTookFocus);
    };
    QCOMPARE(attempt(QStringLiteral("Wrong1"), QStringLiteral("Fresh1")), FrmYcUserMM::WrongOldMessage());
    QVERIFY(serverPasswordIs(a, QStringLiteral("Wpass1")));
    const QString loginToken = UserRec.密码;
    // Five Chinese characters make a password.
    QCOMPARE(attempt(QStringLiteral(" Wpass1 "), QStringLiteral("五个汉字密")), FrmYcUserMM::ChangedMessage());
    QCOMPARE(w.TextMiMa->text(), QStringLiteral("Wpass1"));
    QVERIFY(serverPasswordIs(a, QStringLiteral("五个汉字密")));
    // The record and the local mirror hold the token of the new session, never the password.
    QVERIFY(UserRec.密码 != loginToken && sessionLives(a, UserRec.密码));
    QCOMPARE(local->value(QStringLiteral(R"(select "密码" from "用户表" where "用户号" = ?)"), {a}).toString(),
             UserRec.密码);
    QVERIFY(logIn(a, QStringLiteral("五个汉字密")));

    // The privileged user names another account, or one that does not exist.
    const QString b = account("Tw", QStringLiteral("Bpass4"), 3);
    QVERIFY(logIn(b, QStringLiteral("Bpass4"))); // leaves b's token in this computer's user table
    QVERIFY(asAdministrator());
    const QString token = UserRec.密码;
    FrmYcUserMM admin;
    QVERIFY(admin.TextUser->isEnabled());
    admin.TextUser->setText(b);
    admin.TextMiMa->setText(QStringLiteral("whatever"));
    admin.TextNew1->setText(QStringLiteral("Given1"));
    admin.TextNew2->setText(QStringLiteral("Given1"));
    doubles->prompter.clear();
    admin.CmdXiuGaiMM_Click();
    QCOMPARE(doubles->prompter.lastText(), FrmYcUserMM::ChangedMessage());
    QVERIFY(serverPasswordIs(b, QStringLiteral("Given1")));
    QCOMPARE(UserRec.密码, token);
    QCOMPARE(local->value(QStringLiteral(R"(select "密码" from "用户表" where "用户号" = ?)"), {b}).toString(),
             QString());
    admin.TextUser->setText(QStringLiteral("NoSuch9"));
    doubles->prompter.clear();
    admin.CmdXiuGaiMM_Click();
    QCOMPARE(doubles->prompter.lastText(), FrmYcUserMM::NoAccountMessage());
}

// The change waits for its turn (here a minute off: attempts hold the next steps of his session's lane) with the
// hourglass and the window painted; Esc ends the wait at once and closes the window (it has no button of its own for
// that), without a message and without a change.
void TestAccount::passwordWindowWaitEndsWithEscape()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tz", QStringLiteral("Zpass1"), 3);
    QVERIFY(!a.isEmpty());
    QVERIFY(logIn(a, QStringLiteral("Zpass1")));
    const QString lane =
        env.superValue(QStringLiteral(
                           "SELECT 'yc:' || ? || chr(3) || encode(substr(xelorin_crypto.digest(?, 'sha256'), 1, 12), 'hex')"),
                       {a, UserRec.密码})
            .toString();
    QVERIFY(env.fillLane(lane, 12));
    FrmYcUserMM w;
    QVERIFY(TestSupport::showActive(&w));
    w.TextMiMa->setText(QStringLiteral("Zpass1"));
    w.TextNew1->setText(QStringLiteral("Fresh2"));
    w.TextNew2->setText(QStringLiteral("Fresh2"));
    const QString token = UserRec.密码;
    TestSupport::WhileBusy during(&w, [&] {
        TestSupport::clickWhere(&w, w.CmdXiuGaiMM);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(TestSupport::clickWhere(&w, w.CmdXiuGaiMM));
    QVERIFY(during.sawBusy);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!w.isVisible());
    QVERIFY(w.cursor().shape() != Qt::BusyCursor);
    QVERIFY(doubles->prompter.shown.isEmpty());
    QVERIFY(serverPasswordIs(a, QStringLiteral("Zpass1")));
    QCOMPARE(UserRec.密码, token);
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "键" = ? AND NOT "已领")"), {lane})
                 .toInt(),
             1);
}

void TestAccount::passwordWindowWithoutServer()
{
    UserRec.用户号 = QStringLiteral("Abc12");
    CnnSql = CnnSql2 = CentralTestEnv::dead();
    FrmYcUserMM w;
    w.TextMiMa->setText(QStringLiteral("Old1pass"));
    w.TextNew1->setText(QStringLiteral("New1pass"));
    w.TextNew2->setText(QStringLiteral("New1pass"));
    w.CmdXiuGaiMM_Click();
    QCOMPARE(doubles->prompter.shown.size(), 2);
    QVERIFY(doubles->prompter.shown[0].text.startsWith(QStringLiteral("备用【远程数据库连接串】也无法使用?")));
    QCOMPARE(doubles->prompter.shown[1].text, YcErrMsg);
}

void TestAccount::detailsWindowSavesTheOwnRow()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Td", QStringLiteral("Dpass1"), 3);
    const QString other = account("Td", QStringLiteral("Dpass2"), 3);
    QVERIFY(logIn(a, QStringLiteral("Dpass1")));
    {
        FrmYcUser1 w;
        QVERIFY(w.loaded());
        QCOMPARE(w.windowTitle(), QStringLiteral("远程用户"));
        QCOMPARE(w.txtFields[0]->text(), a);
        QVERIFY(!w.txtFields[0]->isEnabled());
        QCOMPARE(w.txtFields[2]->text(), QStringLiteral("测试用户"));
        QCOMPARE(w.Comb年份->count(), 62);
        QCOMPARE(w.Comb年份->itemText(0), QStringLiteral("1949"));
        w.txtFields[2]->setText(QStringLiteral("张三"));
        w.txtFields[13]->setText(QStringLiteral("北京市某路1号"));
        w.chkFields3->setChecked(false);
        w.txtFields16->setPlainText(QStringLiteral("第一行\n第二行"));
        w.Comb年份->setCurrentIndex(w.Comb年份->findText(QStringLiteral("1980")));
        w.Comb年份_Click();
        QCOMPARE(w.txtFields[4]->text(), QStringLiteral("1980"));
        w.cmdUpdate_Click();
        QVERIFY(doubles->prompter.shown.isEmpty());
        QVERIFY(w.nextWanted());
    }
    QCOMPARE(serverValue(a, "姓名").toString(), QStringLiteral("张三"));
    QCOMPARE(serverValue(a, "地址").toString(), QStringLiteral("北京市某路1号"));
    QCOMPARE(serverValue(a, "年份").toInt(), 1980);
    QCOMPARE(serverValue(a, "性别").toBool(), false);
    QCOMPARE(serverValue(a, "说明").toString(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(serverValue(other, "姓名").toString(), QStringLiteral("测试用户"));
    QCOMPARE(serverValue(a, "信誉度").toInt(), 3);

    // The other button goes on without saving.
    FrmYcUser1 w;
    w.txtFields[2]->setText(QStringLiteral("李四"));
    w.cmdRefresh_Click();
    QVERIFY(w.nextWanted());
    QCOMPARE(serverValue(a, "姓名").toString(), QStringLiteral("张三"));
}

void TestAccount::detailsWindowFailures()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Te", QStringLiteral("Epass1"), 3);
    QVERIFY(logIn(a, QStringLiteral("Epass1")));
    {
        // A value beyond the column's limit: the server refuses, the window stays with the edits.
        FrmYcUser1 w;
        QVERIFY(w.loaded());
        w.txtFields[2]->setText(QStringLiteral("王五"));
        w.txtFields16->setPlainText(QString(300, QLatin1Char('x')));
        w.cmdUpdate_Click();
        QCOMPARE(doubles->prompter.shown.size(), 1);
        QVERIFY(doubles->prompter.lastText().startsWith(FrmYcUser1::SaveFailedPrefix()));
        QVERIFY(doubles->prompter.lastText().size() > FrmYcUser1::SaveFailedPrefix().size());
        QVERIFY(!w.nextWanted());
        QCOMPARE(w.result(), 0);
        QCOMPARE(serverValue(a, "姓名").toString(), QStringLiteral("测试用户"));
    }
    // Without a live session nothing is read, and the remote log-in ends.
    doubles->prompter.clear();
    UserRec.密码 = QStringLiteral("expired");
    FrmYcUser1 w;
    QVERIFY(!w.loaded());
    QCOMPARE(doubles->prompter.lastText(), VdqUsbUser::SessionEndedText());
    QVERIFY(!YcDengLu);
}

void TestAccount::countsAreNormalised_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("full-width digits") << "１２" << true << 12;
    QTest::newRow("negative") << "-5" << true << 0;
    QTest::newRow("empty") << "" << true << 0;
    QTest::newRow("unit after") << "12分" << true << 12;
    QTest::newRow("half to even down") << "2.5" << true << 2;
    QTest::newRow("half to even up") << "3.5" << true << 4;
    QTest::newRow("blanks and commas") << " 1,2 0 " << true << 120;
    QTest::newRow("letters first") << "abc" << false << 0;
    QTest::newRow("too large") << "99999999999" << false << 0;
}

void TestAccount::countsAreNormalised()
{
    QFETCH(QString, typed);
    int value = -1;
    QString error;
    const bool ok = FrmYcUser2::NormaliseCount(typed, value, &error);
    QTEST(ok, "ok");
    if (ok)
        QTEST(value, "value");
    else
        QVERIFY(!error.isEmpty());
}

void TestAccount::treeNavigator_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty: the top entries") << "" << QStringList{"甲", "乙"};
    QTest::newRow("parent, self, children, siblings") << "甲一" << QStringList{"甲", "甲一", "甲一一", "甲二"};
    QTest::newRow("a top entry") << "甲" << QStringList{"甲", "甲一", "甲二", "乙"};
    QTest::newRow("missing parent") << "孤一" << QStringList{"孤一", "孤二"};
    QTest::newRow("blank parent link") << "空父" << QStringList{"空父"};
}

void TestAccount::treeNavigator()
{
    QFETCH(QString, name);
    QTEST(FrmYcUser2::TreeEntries(stageList(), name), "entries");
}

void TestAccount::settingsWindowPicksAndSaves()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Ts", QStringLiteral("Spass1"), 3);
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "阶段" = 'A1', "性质" = 'nope', "位置" = 'P2',
"知识题数" = 7, "总题数" = 12345, "过期日期" = '2030-02-03' WHERE "用户号" = ?)"),
                          {a}));
    QVERIFY(logIn(a, QStringLiteral("Spass1")));
    FrmYcUser2 w;
    QVERIFY(w.loaded());
    QCOMPARE(w.txtFields[0]->text(), a);
    QCOMPARE(w.txtFields[19]->text(), QStringLiteral("2030/2/3"));
    QCOMPARE(w.txtFields[31]->text(), QStringLiteral("12345"));
    auto *remoteLabel = w.findChild<QLabel *>(QStringLiteral("lblLabels(1)"));
    QVERIFY(remoteLabel && remoteLabel->text() == QStringLiteral("远程"));
    QCOMPARE(w.TextDrop[1]->text(), QStringLiteral("位置二"));
    QCOMPARE(w.TextDrop[2]->text(), QStringLiteral("甲一"));
    QCOMPARE(w.txtFields[5]->text(), QStringLiteral("A1"));
    QStringList items;
    for (int i = 0; i < w.ComboDrop[2]->count(); ++i)
        items << w.ComboDrop[2]->itemText(i);
    QCOMPARE(items, (QStringList{"", "甲", "甲一", "甲一一", "甲二"}));
    // A code not in its list shows nothing; 性质 has no empty entry to choose.
    QCOMPARE(w.TextDrop[4]->text(), QString());
    QCOMPARE(w.txtFields[7]->text(), QString());
    QCOMPARE(w.ComboDrop[4]->count(), 2);
    QCOMPARE(w.ComboDrop[1]->count(), 3);

    // The empty first entry goes back to the top entries and clears the code.
    w.ComboDrop[2]->setCurrentIndex(0);
    w.ComboDrop_Click(2);
    QCOMPARE(w.TextDrop[2]->text(), QString());
    QCOMPARE(w.txtFields[5]->text(), QString());
    QCOMPARE(w.ComboDrop[2]->count(), 3);
    w.ComboDrop[2]->setCurrentIndex(w.ComboDrop[2]->findText(QStringLiteral("乙")));
    w.ComboDrop_Click(2);
    QCOMPARE(w.txtFields[5]->text(), QStringLiteral("B"));
    w.ComboDrop[4]->setCurrentIndex(1);
    w.ComboDrop_Click(4);
    QCOMPARE(w.txtFields[7]->text(), QStringLiteral("1"));

    w.txtFields[24]->setText(QStringLiteral("１２"));
    // The figures are the server's: a changed box does not reach it.
    w.txtFields[25]->setText(QStringLiteral("999"));
    w.cmdUpdate_Click();
    QVERIFY(doubles->prompter.shown.isEmpty());
    QCOMPARE(w.txtFields[24]->text(), QStringLiteral("12"));
    QCOMPARE(serverValue(a, "考试分钟").toInt(), 12);
    QCOMPARE(serverValue(a, "阶段").toString(), QStringLiteral("B"));
    QCOMPARE(serverValue(a, "性质").toString(), QStringLiteral("1"));
    QCOMPARE(serverValue(a, "位置").toString(), QStringLiteral("P2"));
    QCOMPARE(serverValue(a, "知识题数").toInt(), 7);
}

void TestAccount::settingsWindowRefusesAnUnreadableNumber()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tn", QStringLiteral("Npass1"), 3);
    QVERIFY(logIn(a, QStringLiteral("Npass1")));
    FrmYcUser2 w;
    QVERIFY(w.loaded());
    w.txtFields[24]->setText(QStringLiteral("abc"));
    w.ComboDrop[2]->setCurrentIndex(w.ComboDrop[2]->findText(QStringLiteral("乙")));
    w.ComboDrop_Click(2);
    w.cmdUpdate_Click();
    QCOMPARE(doubles->prompter.lastText(), FrmYcUser2::SaveFailedPrefix() + QStringLiteral("类型不匹配"));
    QCOMPARE(w.result(), 0);
    QCOMPARE(serverValue(a, "考试分钟").toInt(), 60);
    QCOMPARE(serverValue(a, "阶段").toString(), QString());
}

void TestAccount::closingTheSettingsWindowReloadsTheAccount()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tr", QStringLiteral("Rpass1"), 3);
    QVERIFY(logIn(a, QStringLiteral("Rpass1")));
    FrmYcUser2 w;
    QVERIFY(w.loaded());
    w.txtFields[24]->setText(QStringLiteral("45"));
    // Meanwhile the server changes the account.
    QVERIFY(env.superExec(QStringLiteral(R"(UPDATE "用户表" SET "信誉度" = 5, "位关联" = '新单位' WHERE "用户号" = ?)"),
                          {a}));
    w.show();
    w.close(); // the close box: the edits are dropped, the account is reloaded and mirrored
    QCOMPARE(serverValue(a, "考试分钟").toInt(), 60);
    QCOMPARE(UserRec.信誉度, 5);
    QCOMPARE(UserRec.位关联, QStringLiteral("新单位"));
    QCOMPARE(local->value(QStringLiteral(R"(select "信誉度" from "用户表" where "用户号" = ?)"), {a}).toInt(), 5);
    QCOMPARE(local->value(QStringLiteral(R"(select "位关联" from "用户表" where "用户号" = ?)"), {a}).toString(),
             QStringLiteral("新单位"));
}

void TestAccount::launcherLeadsThroughTheWindows()
{
    REQUIRE_CENTRAL(env);
    const QString a = account("Tl", QStringLiteral("Lpass1"), 3);
    registerAccountCommands();
    FrmLogin launcher; // starts as the built-in user
    QVERIFY(logIn(a, QStringLiteral("Lpass1")));
    doubles->runner.script = [](QDialog *d) {
        if (auto *w = qobject_cast<FrmYcUser1 *>(d))
            w->cmdRefresh->click();
        else if (auto *w = qobject_cast<FrmYcUser2 *>(d))
            w->CmdXiuGaiMM->click();
        return d->result();
    };
    launcher.dcBut注册_Click();
    QCOMPARE(doubles->runner.openedNames,
             (QStringList{QStringLiteral("FrmYcUser1"), QStringLiteral("FrmYcUser2"), QStringLiteral("FrmYcUserMM")}));
}

// A save of the details or the settings whose answer is lost: the window asks the server before it says anything,
// goes on as after a save when the server holds it, and stays open with the edits when it does not; only when the
// server cannot be asked, that the outcome is not known and how to check it.
void TestAccount::accountWindowsSaveWithoutAnAnswer_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("held"); // the server holds the edit in the end
    const QString asked = QStringLiteral("时没有收到服务器的回答。向服务器查询的结果是：");
    const QString details = QStringLiteral("保存远程用户的真实信息"),
                  settings = QStringLiteral("保存远程用户的配置信息");
    QTest::newRow("details, done") << "details"
                                   << "done" << details + asked + QStringLiteral("远程用户的真实信息已经保存。")
                                   << true;
    QTest::newRow("details, not done") << "details"
                                       << "lost"
                                       << details + asked +
                                              QStringLiteral("远程用户的真实信息没有保存，可以再保存一次。")
                                       << false;
    QTest::newRow("details, server gone")
        << "details"
        << "gone"
        << details +
               QStringLiteral("时没有收到服务器的回答。现在也无法连接服务器，所以不能确定此操作是否已经完成。\r\n\r\n"
                              "请在网络恢复后，重新打开【编辑远程用户】：显示的内容就是服务器保存的内容。")
        << true;
    QTest::newRow("settings, done") << "settings"
                                    << "done" << settings + asked + QStringLiteral("远程用户的配置信息已经保存。")
                                    << true;
    QTest::newRow("settings, not done") << "settings"
                                        << "lost"
                                        << settings + asked +
                                               QStringLiteral("远程用户的配置信息没有保存，可以再保存一次。")
                                        << false;
}

void TestAccount::accountWindowsSaveWithoutAnAnswer()
{
    REQUIRE_CENTRAL(env);
    QFETCH(QString, window);
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(bool, held);
    const QString a = account("Tn", QStringLiteral("Npass1"), 3);
    QVERIFY(logIn(a, QStringLiteral("Npass1")));
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    callThrough(relay);
    const bool details = window == QLatin1String("details");
    std::unique_ptr<QDialog> w;
    if (details)
        w = std::make_unique<FrmYcUser1>();
    else
        w = std::make_unique<FrmYcUser2>();
    QVERIFY(TestSupport::showActive(w.get()));
    // The name, or the exam's minutes, typed into its box.
    const QString typed = details ? QStringLiteral("王小二") : QStringLiteral("75");
    type(w.get(), w->findChild<QLineEdit *>(details ? QStringLiteral("txtFields(2)") : QStringLiteral("txtFields(24)")),
         typed);
    breakCall(relay, fault, details ? "XiuGaiYcUser1" : "XiuGaiYcUser2");
    RealBoxes boxes;
    QVERIFY(TestSupport::clickWhere(w.get(), w->findChild<QPushButton *>(QStringLiteral("cmdUpdate"))));
    QVERIFY(fault == QLatin1String("lost") ? relay.swallowed() : relay.cut());
    QVERIFY2(boxes.texts().value(0) == told, qPrintable(boxes.texts().join(u'|')));
    QCOMPARE(boxes.shown.size(), 1);
    auto holds = [&] {
        return details ? serverValue(a, "姓名").toString() == typed : serverValue(a, "考试分钟").toInt() == 75;
    };
    QTRY_COMPARE_WITH_TIMEOUT(holds(), held, 10000);
    // Done: on as after a save (the details window to the settings); otherwise the window stays with the edits.
    const bool goesOn = fault == QLatin1String("done");
    QCOMPARE(w->isVisible(), !goesOn);
    if (details)
        QCOMPARE(static_cast<FrmYcUser1 *>(w.get())->nextWanted(), goesOn);
    QCOMPARE(
        w->findChild<QLineEdit *>(details ? QStringLiteral("txtFields(2)") : QStringLiteral("txtFields(24)"))->text(),
        typed);
}

// A change of a password whose answer is lost: of the own password, its claim (which makes the change) or its first
// call (an attempt, which changes nothing until claimed); a privileged user's change of another account. The window
// asks the server and says what it holds; an own change the server made has ended the log-in here (the new session was
// lost with the answer).
void TestAccount::passwordChangeWithoutAnAnswer_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told"); // "%1" the account
    QTest::addColumn<bool>("changed");
    const QString asked = QStringLiteral("修改远程用户[ %1 ]的登陆密码时没有收到服务器的回答。向服务器查询的结果是：");
    const QString notChanged = asked + QStringLiteral("远程用户的登陆密码没有修改，可以再修改一次。");
    QTest::newRow("own, claim done") << true << QByteArray("DengLuLingQu") << "done"
                                     << asked +
                                            QStringLiteral("远程用户已经存在，您成功修改了用户的远程登陆密码。\r\n\r\n"
                                                           "修改后的新登录没有收到，请用新密码重新登录远程用户。")
                                     << true;
    QTest::newRow("own, claim not done") << true << QByteArray("DengLuLingQu") << "lost" << notChanged << false;
    QTest::newRow("own, attempt done") << true << QByteArray("XiuGaiYcUserMM") << "done" << notChanged << false;
    QTest::newRow("own, server gone")
        << true << QByteArray("DengLuLingQu") << "gone"
        << QStringLiteral(
               "修改远程用户[ %1 ]的登陆密码时没有收到服务器的回答。现在也无法连接服务器，所以不能确定此操作是否"
               "已经完成。\r\n\r\n请在网络恢复后，用新密码登录远程用户[ %1 ]：能登录，说明密码已经修改；否则没有"
               "修改。")
        << true;
    QTest::newRow("another's, done") << false << QByteArray("XiuGaiYcUserMM") << "done"
                                     << asked + QStringLiteral("远程用户已经存在，您成功修改了用户的远程登陆密码。")
                                     << true;
    QTest::newRow("another's, not done") << false << QByteArray("XiuGaiYcUserMM") << "lost" << notChanged << false;
}

void TestAccount::passwordChangeWithoutAnAnswer()
{
    REQUIRE_CENTRAL(env);
    QFETCH(bool, own);
    QFETCH(QByteArray, marker);
    QFETCH(QString, fault);
    QFETCH(QString, told);
    QFETCH(bool, changed);
    const QString a = account("Tq", QStringLiteral("Qpass1"), 3);
    QVERIFY(!a.isEmpty());
    told = told.arg(a);
    QString session;
    if (own) {
        QVERIFY(logIn(a, QStringLiteral("Qpass1")));
        session = UserRec.密码;
    } else {
        session = otherSession(a, QStringLiteral("Qpass1"));
        QVERIFY(asAdministrator());
    }
    const QString before = UserRec.密码;
    SilentRelay relay(env.get("PORT").toInt());
    QVERIFY(relay.ok());
    callThrough(relay);
    FrmYcUserMM w;
    QVERIFY(TestSupport::showActive(&w));
    if (!own)
        type(&w, w.TextUser, a);
    type(&w, w.TextMiMa, QStringLiteral("Qpass1"));
    type(&w, w.TextNew1, QStringLiteral("Qfresh2"));
    type(&w, w.TextNew2, QStringLiteral("Qfresh2"));
    breakCall(relay, fault, marker);
    RealBoxes boxes;
    QVERIFY(TestSupport::clickWhere(&w, w.CmdXiuGaiMM));
    QVERIFY(fault == QLatin1String("lost") ? relay.swallowed() : relay.cut());
    QVERIFY2(boxes.texts() == QStringList{told}, qPrintable(boxes.texts().join(u'|')));
    QTRY_COMPARE_WITH_TIMEOUT(serverPasswordIs(a, QStringLiteral("Qfresh2")), changed, 10000);
    QCOMPARE(serverPasswordIs(a, QStringLiteral("Qpass1")), !changed);
    QCOMPARE(sessionLives(a, session), !changed);
    if (fault == QLatin1String("gone"))
        return;
    // Only an own change the server made ends the log-in here; the administrator's goes on.
    const bool ended = own && changed;
    QCOMPARE(YcDengLu, !ended);
    QCOMPARE(UserRec.密码.isEmpty(), ended);
    if (!ended)
        QCOMPARE(UserRec.密码, before);
    // An own change whose claim never arrived can no longer be made: its attempt was settled by the question.
    if (own)
        QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试" WHERE "用户号" = ? AND "种类" = 'm'
AND NOT "已领")"),
                                {a})
                     .toInt(),
                 marker == "XiuGaiYcUserMM" ? 1 : 0);
}

// The questions the account windows ask after a write without an answer, as the client role from sessions of its own:
// each waits for a write still running on the row it reads, and one who asks and keeps his transaction open holds
// nothing. The question about a claim tells only what the claim told (or voids an attempt never claimed, without
// comparing anything), for password changes only; the password state is a privileged caller's alone and tells no
// password.
void TestAccount::questionsAfterNoAnswerAsTheClientRole()
{
    REQUIRE_CENTRAL(env);
    const int loose = env.superValue(QStringLiteral(R"(SELECT count(*) FROM pg_proc
 WHERE proname IN ('YcUser_DengDai', 'GaiMi_ZhuangTai', 'GaiMi_ChaXun')
   AND (NOT prosecdef OR NOT 'search_path=pg_catalog, public, pg_temp' = ANY (proconfig)))"))
                          .toInt();
    QCOMPARE(loose, 0);
    const QString a = account("Tc", QStringLiteral("Cpass1"), 3);
    const QString b = account("Tc", QStringLiteral("Cpass2"), 3);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString aToken = otherSession(a, QStringLiteral("Cpass1"));
    auto value = [](CentralDb &db, const QString &sql, const QVariantList &values) {
        bool ok = false;
        QSqlQuery q = db.run(sql, values, &ok);
        if (!ok)
            return QStringLiteral("error ") + db.sqlState();
        QStringList row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString());
        return row.join(u' ');
    };

    // A write of the account row kept open: the wait returns once it has ended; afterwards the asker who keeps his
    // transaction open keeps nobody waiting.
    auto blocking = [&](CentralDb &db) {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral("SELECT pg_backend_pid()"), {}, &ok);
        const int pid = ok && q.next() ? q.value(0).toInt() : 0;
        return [this, pid] {
            return env.superValue(
                          QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE ? = ANY(pg_blocking_pids(pid))"),
                          {pid})
                       .toInt() == 1;
        };
    };
    CentralDb open(env.client());
    QVERIFY(open.begin());
    const auto openBlocks = blocking(open);
    QCOMPARE(value(open, QStringLiteral(R"(SELECT "XiuGaiYcUser2"(?, ?, 61, '', '', '', '', ''))"), {a, aToken}),
             QStringLiteral("1"));
    QString waited;
    QThread *asking = QThread::create([&] {
        CentralDb db(env.client());
        waited = value(db, QStringLiteral(R"(SELECT "YcUser_DengDai"(?, ?))"), {a, aToken});
        waited += u' ' + value(db, QStringLiteral(R"(SELECT "考试分钟" FROM "YcUserPeiZhi"(?, ?))"), {a, aToken});
    });
    asking->start();
    QTRY_VERIFY_WITH_TIMEOUT(openBlocks(), 10000);
    QVERIFY(open.commit());
    QVERIFY(asking->wait(20000));
    delete asking;
    QCOMPARE(waited, QStringLiteral("true 61"));
    CentralDb asker(env.client());
    QVERIFY(asker.begin());
    QCOMPARE(value(asker, QStringLiteral(R"(SELECT "YcUser_DengDai"(?, ?))"), {a, aToken}), QStringLiteral("true"));
    CentralDb next(env.client());
    QVERIFY(next.begin());
    QVERIFY(next.exec(QStringLiteral("SET LOCAL lock_timeout = '1s'")));
    QCOMPARE(value(next, QStringLiteral(R"(SELECT "XiuGaiYcUser2"(?, ?, 62, '', '', '', '', ''))"), {a, aToken}),
             QStringLiteral("1"));
    QVERIFY(next.commit());
    asker.rollback();
    CentralDb db(env.client());
    QCOMPARE(value(db, QStringLiteral(R"(SELECT "YcUser_DengDai"(?, ?))"), {a, QStringLiteral("forged")}),
             QStringLiteral("error XS001"));

    // The password state: nothing for an ordinary caller; the generation for a privileged one.
    const QString stateSql = QStringLiteral(R"(SELECT "可改", "会话代" FROM "GaiMi_ZhuangTai"(?, ?, ?))");
    QCOMPARE(value(db, stateSql, {a, aToken, b}), QStringLiteral("false null"));
    QCOMPARE(value(db, stateSql, {a, aToken, a}), QStringLiteral("false null"));
    QVERIFY(asAdministrator());
    const QString generation = serverValue(b, "会话代").toString();
    QCOMPARE(value(db, stateSql, {UserRec.用户号, UserRec.密码, b}), QStringLiteral("true ") + generation);
    QCOMPARE(value(db, stateSql, {UserRec.用户号, UserRec.密码, QStringLiteral("NoSuch9")}),
             QStringLiteral("true null"));

    // The claim of an own change: what the claim told, or an attempt never claimed settled as not changed.
    const QString aSession = otherSession(a, QStringLiteral("Cpass1"));
    auto attempt = [&](const QString &old) {
        bool ok = false;
        QSqlQuery q = db.run(QStringLiteral(R"(SELECT "令牌" FROM "XiuGaiYcUserMM"(?, ?, ?, ?, 'Cnew99'))"),
                             {a, aSession, a, old}, &ok);
        return ok && q.next() ? q.value(0).toString() : QString();
    };
    const QString askSql = QStringLiteral(R"(SELECT "GaiMi_ChaXun"(?))");
    const QString claimSql = QStringLiteral(R"(SELECT "状态" FROM "DengLuLingQu"(?))");
    const QString unclaimed = attempt(QStringLiteral("Cpass1"));
    QVERIFY(!unclaimed.isEmpty());
    QCOMPARE(value(db, askSql, {unclaimed}), QStringLiteral("2"));
    QCOMPARE(value(db, claimSql, {unclaimed}), QStringLiteral("0")); // settled: the right old password changes nothing
    QVERIFY(serverPasswordIs(a, QStringLiteral("Cpass1")));
    QCOMPARE(value(db, askSql, {unclaimed}), QStringLiteral("0"));
    const QString wrong = attempt(QStringLiteral("Wrong9"));
    QTRY_COMPARE_WITH_TIMEOUT(value(db, claimSql, {wrong}), QStringLiteral("0"), 10000);
    QCOMPARE(value(db, askSql, {wrong}), QStringLiteral("0"));
    // A claim kept open: the question waits for it, then tells what it made.
    const QString right = attempt(QStringLiteral("Cpass1"));
    QVERIFY(!right.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        env.superValue(QStringLiteral(R"(SELECT clock_timestamp() > xelorin_attempt_due("槽", "时间")
FROM "登录尝试" WHERE "尝试哈希" = xelorin_crypto.digest(?, 'sha256'))"),
                       {right})
            .toBool(),
        20000);
    CentralDb claiming(env.client());
    QVERIFY(claiming.begin());
    const auto claimBlocks = blocking(claiming);
    QCOMPARE(value(claiming, claimSql, {right}), QStringLiteral("1"));
    QString told;
    asking = QThread::create([&] {
        CentralDb other(env.client());
        told = value(other, askSql, {right});
    });
    asking->start();
    QTRY_VERIFY_WITH_TIMEOUT(claimBlocks(), 10000);
    QVERIFY(claiming.commit());
    QVERIFY(asking->wait(20000));
    delete asking;
    QCOMPARE(told, QStringLiteral("1"));
    QVERIFY(serverPasswordIs(a, QStringLiteral("Cnew99")));
    // A log-in attempt, or a token of nothing, is no password change: nothing told, nothing settled.
    bool ok = false;
    QSqlQuery q = db.run(QStringLiteral(R"(SELECT "令牌" FROM "YcDengLu"(?, 'Cnew99'))"), {b}, &ok);
    QVERIFY(ok && q.next());
    const QString logInAttempt = q.value(0).toString();
    q.finish();
    QCOMPARE(value(db, askSql, {logInAttempt}), QStringLiteral("0"));
    QCOMPARE(value(db, askSql, {QStringLiteral("not-an-attempt")}), QStringLiteral("0"));
    QCOMPARE(env.superValue(QStringLiteral(R"(SELECT count(*) FROM "登录尝试"
WHERE "尝试哈希" = xelorin_crypto.digest(?, 'sha256') AND NOT "已领")"),
                            {logInAttempt})
                 .toInt(),
             1);
}

QTEST_MAIN(TestAccount)
#include "tst_account.moc"
