// The window's Persian texts, read from the sources: the zero-width non-joiner where Persian
// spelling needs it, and one digit set inside one text.
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Literal {
    QString file;
    int line = 0;
    QString text;
};

// Every double-quoted literal holding Persian letters in the client's own sources (the embedded
// server is not the client's window). Comment lines are skipped.
QList<Literal> persianLiterals()
{
    static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression persian(QStringLiteral("\\p{Arabic}"));
    QList<Literal> out;
    for (const char *folder : {"app", "ui", "player", "core", "host"}) {
        QDirIterator files(lms::test::sourceDir() + QLatin1Char('/') + QLatin1String(folder),
                           {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            int number = 0;
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                ++number;
                if (line.trimmed().startsWith(QLatin1String("//"))) {
                    continue;
                }
                for (auto it = quoted.globalMatch(line); it.hasNext();) {
                    const QString text = it.next().captured(1);
                    if (text.contains(persian)) {
                        out.append({file.fileName().mid(lms::test::sourceDir().size() + 1), number, text});
                    }
                }
            }
        }
    }
    return out;
}

struct Rule {
    const char *what;
    QRegularExpression pattern;
    QStringList allowed; // real words that look alike
};

QList<Rule> rules()
{
    // A letter of the Arabic script: its punctuation (the comma ، among it) ends a word.
    const QString letter = QStringLiteral("(?:(?=\\p{Arabic})\\p{L})");
    const QString joining = QStringLiteral("[بپتثجچحخسشصضطظعغفقکگلمنهیئ]");
    return {
        {"plural ها joined to a word",
         QRegularExpression(QStringLiteral("(?<=%1)ها(ی|یی)?(?!%2)").arg(joining, letter)),
         {QStringLiteral("تنها"), QStringLiteral("آنها"), QStringLiteral("اینها")}},
        {"verb prefix می/نمی joined",
         QRegularExpression(QStringLiteral("(?<![%1\\x{200C}])(ن?می)(?=%1)").arg(QStringLiteral("\\p{Arabic}"))),
         {QStringLiteral("میز"), QStringLiteral("میزان"), QStringLiteral("میان"), QStringLiteral("میانگین"),
          QStringLiteral("میلیون"), QStringLiteral("میدان"), QStringLiteral("میل"), QStringLiteral("میهمان"),
          QStringLiteral("میکروفون"), QStringLiteral("میلادی")}},
        // "ای" after ه reads as the plural "های" just as well (روزهای), so only the others count.
        {"ام/اید joined after ه",
         QRegularExpression(QStringLiteral("(?<=%1)ه(ام|اید|ایم|اند)(?!%1)").arg(letter)),
         {QStringLiteral("الهام"), QStringLiteral("سهام"), QStringLiteral("ابهام")}},
        // The negative نشده stands alone or after a letter that does not join (منتشرنشده).
        {"compound with شده joined",
         QRegularExpression(QStringLiteral("(?<=%2)(?<!ن)شده(?!%1)|(?<=%2)نشده(?!%1)").arg(letter, joining)),
         {}},
        // Compounds whose first part ends in a joining letter: written as one word they read as
        // another (ثبتنام for ثبت‌نام). The window's own compounds, and the usual ones beside them.
        {"compound written as one word",
         QRegularExpression(QStringLiteral("(?<!%1)(ثبتنام|پیشفرض|پیشنمایش|پیشنیاز|گفتوگو|جستوجو|پسزمینه|"
                                           "همزمان|درسنامه|بیصدا|بینام|نیمساعت|کدملی)")
                                .arg(letter)),
         {}},
    };
}

// The word of `text` around position `at`.
QString wordAt(const QString &text, qsizetype at)
{
    static const QRegularExpression boundary(QStringLiteral("[^\\p{Arabic}]"));
    const qsizetype start = text.lastIndexOf(boundary, at) + 1;
    qsizetype end = text.indexOf(boundary, at);
    if (end < 0) {
        end = text.size();
    }
    return text.mid(start, end - start);
}

} // namespace

TEST(PersianText, TheRulesCatchTheUsualMisspellings)
{
    const QString z(QChar(0x200C));
    struct Case {
        QString text;
        bool flagged;
    };
    // Misspelled on purpose where `flagged` is true: these are what the rules must catch. Real words
    // that look alike (روزهای, الهام, میانگین) must pass.
    const QList<Case> cases{
        {QStringLiteral("دورههای من"), true},
        {QStringLiteral("در دورهها، فصل"), true},
        {QStringLiteral("دوره") + z + QStringLiteral("های من"), false},
        {QStringLiteral("فایلهای PDF"), true},
        {QStringLiteral("روزهای پیاپی"), false},
        {QStringLiteral("میتوانید"), true},
        {QStringLiteral("می") + z + QStringLiteral("توانید"), false},
        {QStringLiteral("نخریدهام"), true},
        {QStringLiteral("خریده") + z + QStringLiteral("ام"), false},
        {QStringLiteral("تکمیلشده"), true},
        {QStringLiteral("ثبت نشده است"), false},
        {QStringLiteral("میانگین زمان"), false},
        {QStringLiteral("تنها راه"), false},
        {QStringLiteral("الهام"), false},
        {QStringLiteral("منتشرنشده"), false},
        {QStringLiteral("تکمیلنشده"), true},
        {QStringLiteral("نشده"), false},
        {QStringLiteral("برای ثبتنام ممنوع است"), true},
        {QStringLiteral("ورود یا ثبت") + z + QStringLiteral("نام"), false},
        {QStringLiteral("صدای بیصدا"), true},
        {QStringLiteral("بی") + z + QStringLiteral("صدا"), false},
        {QStringLiteral("بیشتر بدانید"), false},
        {QStringLiteral("گفتوگوی تیکت"), true},
    };
    const QList<Rule> all = rules();
    for (const Case &c : cases) {
        bool flagged = false;
        for (const Rule &rule : all) {
            for (auto it = rule.pattern.globalMatch(c.text); it.hasNext();) {
                const auto match = it.next();
                flagged = flagged || !rule.allowed.contains(wordAt(c.text, match.capturedStart()));
            }
        }
        EXPECT_EQ(flagged, c.flagged) << c.text.toStdString();
    }
}

TEST(PersianText, WindowTextsKeepTheirJoinersAndOneDigitSet)
{
    const QList<Literal> literals = persianLiterals();
    ASSERT_GT(literals.size(), 100) << "the sources were found";
    static const QRegularExpression persianDigit(QStringLiteral("[۰-۹٠-٩]"));
    const QList<Rule> all = rules();
    for (const Literal &literal : literals) {
        for (const Rule &rule : all) {
            for (auto it = rule.pattern.globalMatch(literal.text); it.hasNext();) {
                const QString word = wordAt(literal.text, it.next().capturedStart());
                EXPECT_TRUE(rule.allowed.contains(word)) << literal.file.toStdString() << ':' << literal.line << ": "
                                                         << rule.what << " in «" << word.toStdString() << "»";
            }
        }
        // Numbers are written in Latin digits everywhere in the window: a placeholder such as %1 is
        // filled with them, so a fixed number in Persian digits would make two sets on one screen.
        EXPECT_FALSE(literal.text.contains(persianDigit))
            << literal.file.toStdString() << ':' << literal.line << ": Persian digits in «"
            << literal.text.toStdString() << "»";
    }
}
