// The text helpers, one table of cases per function.
#include "shell/Util.h"

#include <QLocale>
#include <QTest>

// One data table per helper from shell/Util.h; QTEST_APPLESS_MAIN runs the tests without any
// application object.
class TestUtil : public QObject
{
    Q_OBJECT

private slots:
    // secondsToTime sets a default locale for each row, and this puts C back afterwards so that no
    // row or later test inherits it.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void secondsToTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<quint32>("seconds");
        QTest::addColumn<QString>("expected");
        // pt_BR groups thousands with a full stop, en_US with a comma.
        QTest::newRow("zero") << "pt_BR" << 0u << "00:00:00";
        QTest::newRow("59 s") << "pt_BR" << 59u << "00:00:59";
        // 3725 s is 1 h (3600) plus 2 min (120) plus 5 s, giving 01:02:05.
        QTest::newRow("1 h 2 min 5 s") << "pt_BR" << 3725u << "01:02:05";
        QTest::newRow("one short of a day") << "pt_BR" << 86399u << "23:59:59";
        // Hours do not wrap into days: 90000 s is 25 whole hours.
        QTest::newRow("no days") << "pt_BR" << 90000u << "25:00:00";
        QTest::newRow("100 h") << "pt_BR" << 360000u << "100:00:00";
        // Only the hours are grouped, using the default locale's separator, while minutes and
        // seconds keep two digits.
        QTest::newRow("1000 h, full stop") << "pt_BR" << 3600000u << "1.000:00:00";
        QTest::newRow("1000 h, comma") << "en_US" << 3600000u << "1,000:00:00";
        // The largest quint32: 1193046 h is 4294965600 s, and the remaining 1695 s are 28 min 15
        // s.
        QTest::newRow("largest") << "pt_BR" << 4294967295u << "1.193.046:28:15";
    }
    void secondsToTime()
    {
        QFETCH(QString, locale);
        QFETCH(quint32, seconds);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(SecondsToTime(seconds), expected);
    }

    // Empty text has no fields at all, and every other text has one field more than it has
    // separators, with empty fields counted, as in "a;b;" giving 3.
    void fieldCount_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<int>("expected");
        QTest::newRow("three fields") << "a;b;c" << ";" << 3;
        QTest::newRow("no separator") << "abc" << ";" << 1;
        QTest::newRow("lone separator") << ";" << ";" << 2;
        QTest::newRow("trailing separator") << "a;b;" << ";" << 3;
        QTest::newRow("empty") << "" << ";" << 0;
        QTest::newRow("two-character separator") << "a;;b" << ";;" << 1;
        // Matching is case-sensitive: "X" is not a separator when the separator is "x", so "aXbx"
        // has two fields.
        QTest::newRow("case matters") << "aXbx" << "x" << 2;
    }
    void fieldCount()
    {
        QFETCH(QString, s);
        QFETCH(QString, sep);
        QFETCH(int, expected);
        QCOMPARE(FieldCount(s, sep), expected);
    }

    // Indexes start at 1. An empty field before the end gives "None", while an empty last field
    // gives "". Text without the separator comes back whole for any index, and an index of 0 or
    // below gives "" once the separator occurs.
    void getField_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "a;bb;c" << 1 << ";" << "a";
        QTest::newRow("inner") << "a;bb;c" << 2 << ";" << "bb";
        QTest::newRow("last") << "a;bb;c" << 3 << ";" << "c";
        QTest::newRow("past the end") << "a;bb;c" << 4 << ";" << "None";
        QTest::newRow("empty inner") << "a;;c" << 2 << ";" << "None";
        QTest::newRow("empty first") << ";b" << 1 << ";" << "None";
        QTest::newRow("empty last") << "a;b;" << 3 << ";" << "";
        QTest::newRow("no separator, any index") << "abc" << 5 << ";" << "abc";
        QTest::newRow("no separator, index 0") << "abc" << 0 << ";" << "abc";
        QTest::newRow("empty text") << "" << 1 << ";" << "";
        QTest::newRow("index 0") << "a;b" << 0 << ";" << "";
        QTest::newRow("negative index") << "a;b" << -2 << ";" << "";
        // The separator is matched as a whole string, so ";b;" is absent from "a;b" and the whole
        // text comes back.
        QTest::newRow("separator absent as a whole") << "a;b" << 2 << ";b;" << "a;b";
        QTest::newRow("accents") << "ação;pão" << 2 << ";" << "pão";
    }
    void getField()
    {
        QFETCH(QString, s);
        QFETCH(int, index);
        QFETCH(QString, sep);
        QFETCH(QString, expected);
        QCOMPARE(GetField(s, index, sep), expected);
    }

    // With add true, c is appended unless it is already the last character; with add false,
    // exactly one trailing c is removed. Empty text stays empty even when adding.
    void setLastChar_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("c");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add") << "a;b" << ";" << true << "a;b;";
        QTest::newRow("add when present") << "a;b;" << ";" << true << "a;b;";
        QTest::newRow("remove") << "a;b;" << ";" << false << "a;b";
        QTest::newRow("remove only one") << "a;b;;" << ";" << false << "a;b;";
        QTest::newRow("remove when absent") << "a;b" << ";" << false << "a;b";
        QTest::newRow("add to empty") << "" << ";" << true << "";
        QTest::newRow("folder gets a slash") << "/home/ana/Imagens" << "/" << true << "/home/ana/Imagens/";
        QTest::newRow("folder keeps its slash") << "/home/ana/" << "/" << true << "/home/ana/";
        // c is compared with a single last character, so a two-character c is never found and
        // nothing is removed.
        QTest::newRow("two-character C never matches") << "ab" << "ab" << false << "ab";
    }
    void setLastChar()
    {
        QFETCH(QString, s);
        QFETCH(QString, c);
        QFETCH(bool, add);
        QFETCH(QString, expected);
        QCOMPARE(SetLastChar(s, c, add), expected);
    }

    // The extension after the last dot of the file name is compared, ignoring case, against a
    // fixed list: jpg, jpeg, wmf, png, gif, bmp and cpx are accepted, while tif and jpe are not. A
    // trailing blank or a trailing ":y" makes the match fail.
    void isImageFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("expected");
        QTest::newRow("upper-case JPG") << "foto.JPG" << true;
        QTest::newRow("jpeg") << "ferias.jpeg" << true;
        QTest::newRow("mixed-case Wmf") << "desenho.Wmf" << true;
        QTest::newRow("png gif bmp") << "a.png" << true;
        QTest::newRow("gif") << "a.gif" << true;
        QTest::newRow("bmp") << "a.bmp" << true;
        QTest::newRow("cpx is listed") << "desenho.CPX" << true;
        QTest::newRow("only the extension") << ".png" << true;
        QTest::newRow("full path") << "/home/ana/Imagens/Férias de verão.jpg" << true;
        QTest::newRow("tif") << "foto.tif" << false;
        QTest::newRow("jpe") << "foto.jpe" << false;
        QTest::newRow("double extension") << "foto.jpg.zip" << false;
        QTest::newRow("no dot") << "sem-extensao" << false;
        QTest::newRow("trailing blank") << "foto.jpg " << false;
        // A dot that occurs only in a folder name does not count, with either "/" or "\\" as the
        // path separator.
        QTest::newRow("dot in folder only") << "/fotos.jpg/retrato" << false;
        QTest::newRow("dot in folder, backslash") << "C:\\fotos.jpg\\retrato" << false;
        QTest::newRow("colon after dot") << "x.jpg:y" << false;
        QTest::newRow("empty") << "" << false;
        // The expected false shows that "Ğ" is not folded to "G" when the extension is compared
        // with "JPG".
        QTest::newRow("non-ASCII upper-casing") << "foto.JPĞ" << false;
    }
    void isImageFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, expected);
        QCOMPARE(IsImageFile(name), expected);
    }
};

// QTEST_APPLESS_MAIN is enough here, because the helpers need only QLocale and strings.
QTEST_APPLESS_MAIN(TestUtil)
#include "tst_util.moc"
