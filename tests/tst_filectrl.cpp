// The navigation lists on a real folder tree: which names they show and in
// what order, how clicks and keys move the folder list, the drive combo's
// mount table and its memory per drive, and folders that vanish or cannot be
// read. Offscreen.
#include "TestSupport.h"

#include "platform/controls/FileCtrl.h"
#include "platform/core/Exceptions.h"
#include "platform/picture/PictureFormats.h"
#include "shell/Util.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A literal with NUL bytes in it, all of it.
template<std::size_t N>
QByteArray Bytes(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

bool MakeFile(const QString &path)
{
    return WriteAll(path, QByteArray("x"));
}

bool MakeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// The shown texts of the folder list, one per item, with the item's level
// as leading dots: ".raiz" is "raiz" one level in.
QStringList Shown(const QListWidget &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem *item = list.item(i);
        texts << QString(item->data(TDirectoryListBox::LevelRole).toInt(), u'.') + item->text();
    }
    return texts;
}

QListWidgetItem *ItemNamed(const QListWidget &list, const QString &text)
{
    const QList<QListWidgetItem *> found = list.findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList Paths(const QList<TDriveInfo> &drives)
{
    QStringList paths;
    for (const TDriveInfo &drive : drives)
        paths << drive.RootPath;
    return paths;
}

// One line of a mount table; mountPoint and device as the kernel writes them.
QByteArray MountLine(int id, const QByteArray &mountPoint, const QByteArray &type, const QByteArray &device,
                     const QByteArray &optional = "shared:1")
{
    return QByteArray::number(id) + " 1 8:1 / " + mountPoint + " rw,relatime " + optional + (optional.isEmpty() ? "" : " ")
        + "- " + type + ' ' + device + " rw\n";
}

enum class TAction { Click, DoubleClickWindow, DoubleClickWidget, Enter };

// Acts on an item the way a user would.
void Act(TDirectoryListBox &list, QListWidgetItem *item, TAction action)
{
    const QPoint at = list.visualItemRect(item).center();
    switch (action) {
    case TAction::Click:
        // Through the window, as the platform delivers it.
        QTest::mouseClick(list.window()->windowHandle(), Qt::LeftButton, {},
                          list.viewport()->mapTo(list.window(), at));
        break;
    case TAction::DoubleClickWindow:
        // Press, release, press, release: Qt makes the double click of it.
        QTest::mouseDClick(list.window()->windowHandle(), Qt::LeftButton, {},
                           list.viewport()->mapTo(list.window(), at));
        break;
    case TAction::DoubleClickWidget:
        // A lone double-click event, without the clicks before it.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        break;
    case TAction::Enter:
        list.setCurrentItem(item);
        QTest::keyClick(&list, Qt::Key_Return);
        break;
    }
}

// A folder list linked to a drive combo over the given drives and to a file
// list, as the main window links them.
struct TLinkedLists {
    explicit TLinkedLists(const QList<TDriveInfo> &drives)
    {
        combo.SetDrives(drives);
        list.SetDriveCombo(&combo);
        list.SetFileList(&files);
    }
    TDriveCombo combo;
    TDirectoryListBox list;
    TFileListBox files;
};

} // namespace

Q_DECLARE_METATYPE(TAction)

class TestFileCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileListNamesAndOrder();
    void fileListChangesOncePerFolder();
    void largeFolder();
    void maskMatching_data();
    void maskMatching();
    void fileListWithThePicturesMask();
    void selectionAndFileName();

    void mountInfo_data();
    void mountInfo();
    void driveOfFolder_data();
    void driveOfFolder();
    void comboRereadsTableWhenOpened();
    void comboRemembersFolderPerDrive();

    void chainAndSubfolders();
    void navigation_data();
    void navigation();
    void symlinkLoops();
    void vanishedFolders();
    void unreadableFolders();

private:
    QString T(const QString &relative = {}) const
    {
        return relative.isEmpty() ? FDir->path() : FDir->filePath(relative);
    }
    QString R(const QString &relative = {}) const
    {
        return relative.isEmpty() ? T(QStringLiteral("raiz")) : T(QStringLiteral("raiz/") + relative);
    }

    std::optional<QTemporaryDir> FDir;
};

void TestFileCtrl::initTestCase()
{
    // The order users of this program see.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// raiz/ holds one of everything a folder can hold.
void TestFileCtrl::init()
{
    FDir.emplace();
    QVERIFY(FDir->isValid());
    QDir dir(T());
    for (const char *folder : {"raiz", "raiz/alfa", "raiz/Beta", "raiz/Beta/um", "raiz/Beta/dois", "raiz/Ébano",
                               "raiz/eco", "raiz/Tie", "raiz/tie", "raiz/.git"})
        QVERIFY(dir.mkpath(QString::fromUtf8(folder)));
    for (const char *file : {"zeta.jpg", "Alfa.png", "alfa.png", "Beta.jpg", "Ébano.gif", "eco.bmp", "sem extensão",
                             ".oculto.jpg", "alfa/dentro.png", ".git/config"})
        QVERIFY(MakeFile(R(QString::fromUtf8(file))));
    QCOMPARE(::mkfifo(QFile::encodeName(R(QStringLiteral("fila"))).constData(), 0600), 0);
    QVERIFY(MakeLink(QStringLiteral("nao-existe"), R(QStringLiteral("quebrado"))));
    QVERIFY(MakeLink(QStringLiteral("zeta.jpg"), R(QStringLiteral("atalho.png"))));
    QVERIFY(MakeLink(QStringLiteral("eu"), R(QStringLiteral("eu"))));             // ELOOP
    QVERIFY(MakeLink(QStringLiteral("."), R(QStringLiteral("aqui"))));            // its own folder
    QVERIFY(MakeLink(QStringLiteral(".."), R(QStringLiteral("alfa/volta"))));     // the parent
}

void TestFileCtrl::fileListNamesAndOrder()
{
    TFileListBox files;
    files.SetDirectory(R());
    // Case-blind collation puts "Beta" among the b's and "Ébano" among the
    // e's; the "Alfa"/"alfa" tie goes by code point. No folders, hidden
    // names, FIFO, broken or looping links; the link to a file is a file.
    const QStringList expected{"Alfa.png", "alfa.png", "atalho.png", "Beta.jpg",
                               QString::fromUtf8("Ébano.gif"), "eco.bmp",
                               QString::fromUtf8("sem extensão"), "zeta.jpg"};
    QCOMPARE(files.Items(), expected);
    QCOMPARE(files.Directory(), R());

    files.SetDirectory(R(QStringLiteral("alfa")));
    QCOMPARE(files.Items(), QStringList{"dentro.png"}); // "volta" is a folder

    // A desktop in the C locale still sorts without regard to case.
    QLocale::setDefault(QLocale::c());
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); });
    TFileListBox plain;
    plain.SetDirectory(R());
    QCOMPARE(plain.Items().mid(0, 5), QStringList({"Alfa.png", "alfa.png", "atalho.png", "Beta.jpg", "eco.bmp"}));
}

void TestFileCtrl::fileListChangesOncePerFolder()
{
    TFileListBox files;
    QSignalSpy change(&files, &TFileListBox::Change);
    QStringList seen;
    connect(&files, &TFileListBox::Change, this, [&] { seen << files.Items().join(u','); });

    files.SetDirectory(R(QStringLiteral("alfa")));
    QCOMPARE(change.size(), 1);
    QCOMPARE(seen, QStringList{"dentro.png"}); // read before the signal

    // The same folder however it is written: nothing read, nothing emitted.
    QVERIFY(MakeFile(R(QStringLiteral("alfa/novo.png"))));
    for (const QString &same : {R("alfa/"), R("alfa/."), R("Beta/../alfa"), R("alfa//")})
        files.SetDirectory(same);
    QCOMPARE(change.size(), 1);
    QCOMPARE(files.Items(), QStringList{"dentro.png"});

    // Folders that cannot be read: an empty list, one Change each.
    for (const QString &bad : {R("nada"), R("zeta.jpg"), R("eu")}) {
        files.SetDirectory(bad);
        QVERIFY2(files.Items().isEmpty(), qPrintable(bad));
    }
    QCOMPARE(change.size(), 4);

    files.SetDirectory(R(QStringLiteral("alfa")));
    QCOMPARE(change.size(), 5);
    QCOMPARE(files.Items(), (QStringList{"dentro.png", "novo.png"}));
}

void TestFileCtrl::maskMatching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("matches");
    const QString pictures = Picture::FileMask();
    QTest::newRow("extension") << "foto.jpg" << pictures << true;
    QTest::newRow("another case") << "FOTO.JpG" << pictures << true;
    QTest::newRow("last pattern") << "clip.WMF" << pictures << true;
    QTest::newRow("listed, not decoded") << "a.cpx" << pictures << true;
    QTest::newRow("longer extension") << "foto.jpgx" << pictures << false;
    QTest::newRow("shorter extension") << "foto.jp" << pictures << false;
    QTest::newRow("jpe") << "foto.jpe" << pictures << false;
    QTest::newRow("no dot") << "jpg" << pictures << false;
    QTest::newRow("twice") << "a.png.jpg" << pictures << true;
    QTest::newRow("inner") << "a.jpg.txt" << pictures << false;
    QTest::newRow("all, no dot") << "sem extensão" << "*.*" << true;
    QTest::newRow("star") << "qualquer" << "*" << true;
    QTest::newRow("question mark") << "f1.gif" << "f?.gif" << true;
    QTest::newRow("question mark needs one") << "f.gif" << "f?.gif" << false;
    QTest::newRow("star in the middle") << "foto-2024-ferias.png" << "foto*ferias.png" << true;
    QTest::newRow("blanks around patterns") << "a.bmp" << " *.gif ; *.bmp " << true;
    QTest::newRow("empty mask") << "a.bmp" << "" << false;
    // Case folds the ASCII letters only.
    QTest::newRow("non-ASCII case") << QString::fromUtf8("ÉBANO.gif") << QString::fromUtf8("ébano.gif") << false;
}

void TestFileCtrl::maskMatching()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, matches);
    QCOMPARE(TFileListBox::MatchesMask(name, mask), matches);
}

// The slide view's list: the same folder through the pictures mask holds the
// main window's entries that are pictures, in the same order.
void TestFileCtrl::fileListWithThePicturesMask()
{
    QVERIFY(MakeFile(R(QStringLiteral("FOTO.JPEG"))));
    QVERIFY(MakeFile(R(QStringLiteral("nota.txt"))));
    QVERIFY(MakeFile(R(QStringLiteral("x.jpe"))));
    TFileListBox all;
    all.SetDirectory(R());
    QStringList pictures = all.Items();
    pictures.removeIf([](const QString &name) { return !IsImageFile(name); });

    TFileListBox files;
    QSignalSpy change(&files, &TFileListBox::Change);
    files.SetMask(Picture::FileMask()); // no folder yet: nothing read
    QCOMPARE(change.size(), 0);
    files.SetDirectory(R());
    QCOMPARE(change.size(), 1);
    QCOMPARE(files.Items(), pictures);
    QCOMPARE(files.Items(), (QStringList{"Alfa.png", "alfa.png", "atalho.png", "Beta.jpg",
                                         QString::fromUtf8("Ébano.gif"), "eco.bmp", "FOTO.JPEG", "zeta.jpg"}));

    // A new mask reads the folder again.
    files.SetItemIndex(2);
    files.SetMask(QStringLiteral("*.txt;*.JPE"));
    QCOMPARE(change.size(), 2);
    QCOMPARE(files.Items(), (QStringList{"nota.txt", "x.jpe"}));
    QCOMPARE(files.ItemIndex(), -1);
}

void TestFileCtrl::selectionAndFileName()
{
    TFileListBox files;
    files.SetDirectory(R(QStringLiteral("alfa")));
    QCOMPARE(files.ItemIndex(), -1);
    QCOMPARE(files.FileName(), QString());

    files.SetSelected(0, true);
    QCOMPARE(files.ItemIndex(), 0);
    QVERIFY(files.Selected(0));
    QCOMPARE(files.FileName(), R(QStringLiteral("alfa/dentro.png")));
    files.SetSelected(0, false);
    QCOMPARE(files.ItemIndex(), -1);

    // Outside the list: the list error, and the selection stays.
    files.SetItemIndex(0);
    for (int bad : {-1, 1, 1000}) {
        try {
            files.SetSelected(bad, true);
            QFAIL("no error");
        } catch (const EListError &e) {
            QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
        QVERIFY_THROWS_EXCEPTION(EListError, files.Selected(bad));
        QCOMPARE(files.ItemIndex(), 0);
    }
    files.SetItemIndex(5);
    QCOMPARE(files.ItemIndex(), -1);

    // Another folder selects nothing.
    files.SetItemIndex(0);
    files.SetDirectory(R());
    QCOMPARE(files.ItemIndex(), -1);
}

void TestFileCtrl::largeFolder()
{
    // Tens of thousands of files, some of them of every kind left out.
    const QString big = T(QStringLiteral("grande"));
    QVERIFY(QDir().mkdir(big));
    const int count = 30000;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(big + QStringLiteral("/Foto %1.jpg").arg(count - i, 5, 10, QChar(u'0')));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    for (int i = 0; i < 100; ++i) {
        QVERIFY(QDir().mkdir(big + QStringLiteral("/pasta %1").arg(i)));
        QVERIFY(MakeFile(big + QStringLiteral("/.oculto %1").arg(i)));
    }

    TFileListBox files;
    QElapsedTimer timer;
    timer.start();
    files.SetDirectory(big);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(files.Items().size(), count);
    QCOMPARE(files.Items().first(), QStringLiteral("Foto 00001.jpg"));
    QCOMPARE(files.Items().last(), QStringLiteral("Foto 30000.jpg"));
    // About 0.2 s here; the generous bound catches a cost per file or per
    // comparison gone badly wrong, not a slow machine.
    QVERIFY2(elapsed < 5000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void TestFileCtrl::mountInfo_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("expected"); // "path type device", T/ for the temporary folder

    // Mount points under T/ exist as folders (made in mountInfo) unless named "nao-*".
    QTest::newRow("kept and left-out types")
        << (MountLine(1, "/", "ext4", "/dev/sda1") + MountLine(2, "T/disco", "ext4", "/dev/sdb1")
            + MountLine(3, "T/proc", "proc", "proc") + MountLine(4, "T/tmp", "tmpfs", "tmpfs")
            + MountLine(5, "T/rede", "nfs4", "srv:/fotos") + MountLine(6, "T/cd", "iso9660", "/dev/sr0")
            + MountLine(7, "T/ssh", "fuse.sshfs", "eu@srv:") + MountLine(8, "T/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse")
            + MountLine(9, "T/ov", "overlay", "overlay") + MountLine(10, "T/snap", "squashfs", "/dev/loop0")
            + MountLine(11, "T/cg", "cgroup2", "cgroup2") + MountLine(12, "T/win", "ntfs3", "/dev/sdc1", "")
            + MountLine(13, "T/pen", "vfat", "/dev/sdd1", "shared:5 master:2"))
        << QStringList{"/ ext4 /dev/sda1", "T/cd iso9660 /dev/sr0", "T/disco ext4 /dev/sdb1",
                       "T/pen vfat /dev/sdd1", "T/rede nfs4 srv:/fotos", "T/ssh fuse.sshfs eu@srv:",
                       "T/win ntfs3 /dev/sdc1"};
    QTest::newRow("octal escapes")
        << (MountLine(1, "/", "ext4", "/dev/sda1") + MountLine(2, "T/com\\040espa\xc3\xa7o", "ext4", "/dev/sdb1")
            + MountLine(3, "T/barra\\134e\\011tab", "vfat", "/dev/disk/by-label/MEU\\040PEN"))
        << QStringList{"/ ext4 /dev/sda1", "T/barra\\e\ttab vfat /dev/disk/by-label/MEU PEN",
                       QString::fromUtf8("T/com espaço ext4 /dev/sdb1")};
    QTest::newRow("root on overlay is still listed")
        << (MountLine(1, "/", "overlay", "overlay") + MountLine(2, "T/disco", "ext4", "/dev/vda")
            + MountLine(3, "/proc", "proc", "proc"))
        << QStringList{"/ overlay overlay", "T/disco ext4 /dev/vda"};
    QTest::newRow("mounted twice counts once, as the top mount")
        << (MountLine(1, "/", "ext4", "/dev/sda1") + MountLine(2, "T/disco", "ext4", "/dev/sdb1")
            + MountLine(3, "T/disco", "ext4", "/dev/sdb1") + MountLine(4, "T/coberto", "ext4", "/dev/sdc1")
            + MountLine(5, "T/coberto", "tmpfs", "tmpfs") + MountLine(6, "T/trocado", "ext4", "/dev/sdd1")
            + MountLine(7, "T/trocado", "xfs", "/dev/sde1") + MountLine(8, "/", "ext4", "/dev/sda1"))
        << QStringList{"/ ext4 /dev/sda1", "T/disco ext4 /dev/sdb1", "T/trocado xfs /dev/sde1"};
    QTest::newRow("mount points that are not folders")
        << (MountLine(1, "/", "ext4", "/dev/sda1") + MountLine(2, "T/arquivo", "ext4", "/dev/sda1")
            + MountLine(3, "T/nao-existe", "ext4", "/dev/sdb1") + MountLine(4, "T/nao-rede", "nfs", "srv:/x"))
        // A share is not looked at: a dead server would block the stat.
        << QStringList{"/ ext4 /dev/sda1", "T/nao-rede nfs srv:/x"};
    QTest::newRow("no root line") << MountLine(2, "T/disco", "btrfs", "/dev/sdb1")
                                  << QStringList{"/  ", "T/disco btrfs /dev/sdb1"};
    QTest::newRow("empty") << QByteArray() << QStringList{"/  "};
    QTest::newRow("garbage")
        << Bytes("- - - - -\n1 2 3 4\n\\\\\\ - \n5 1 8:1 / relativo rw - ext4 /dev/sda1 rw\n"
                 "\xff\xfe\x00\x01 - ext4\n6 1 8:1 / T/disco rw -\n7 1 8:1 / T/disco rw - ext4")
        // The last line lacks its source and options: a type is enough.
        << QStringList{"/  ", "T/disco ext4 "};
}

void TestFileCtrl::mountInfo()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, expected);

    for (const char *folder : {"disco", "proc", "tmp", "cd", "ssh", "gvfs", "ov", "snap", "cg", "win", "pen",
                               "com espaço", "barra\\e\ttab", "coberto", "trocado"})
        QVERIFY(QDir().mkpath(T(QString::fromUtf8(folder))));
    QVERIFY(MakeFile(T(QStringLiteral("arquivo"))));

    table.replace(" T/", ' ' + QFile::encodeName(T()) + '/');
    const QList<TDriveInfo> drives = TDriveCombo::ParseMountInfo(table);
    QStringList got;
    for (const TDriveInfo &drive : drives)
        got << drive.RootPath + u' ' + drive.FsType + u' ' + drive.Device;
    for (QString &line : expected)
        if (line.startsWith(u"T/"))
            line.replace(0, 1, T());
    QCOMPARE(got, expected);
}

void TestFileCtrl::driveOfFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("drive"); // relative to T, "/" for the root

    QTest::newRow("the drive's root") << "um" << "um";
    QTest::newRow("below a drive") << "um/a/b" << "um";
    QTest::newRow("nested drive wins") << "um/dois/c" << "um/dois";
    QTest::newRow("same prefix, other folder") << "um/doisx" << "um";
    QTest::newRow("name prefix of a drive") << "u" << "/";
    QTest::newRow("on no listed drive but root") << "" << "/";
}

void TestFileCtrl::driveOfFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, drive);
    const QList<TDriveInfo> drives{{T("um/dois"), "", ""}, {"/", "", ""}, {T("um"), "", ""}};
    const QString expected = drive == u"/" ? drive : T(drive);
    QCOMPARE(DriveRootOf(drives, CleanFolderPath(T(folder))), expected);

    TDriveCombo combo;
    combo.SetDrives(drives);
    combo.FollowDirectory(T(folder));
    QCOMPARE(combo.Drive(), expected);
    QCOMPARE(combo.currentText(), expected);
}

void TestFileCtrl::comboRereadsTableWhenOpened()
{
    for (const char *folder : {"disco", "pen"})
        QVERIFY(QDir().mkdir(T(QString::fromLatin1(folder))));
    const QString table = T(QStringLiteral("mountinfo"));
    const QByteArray base = MountLine(1, "/", "ext4", "/dev/sda1")
        + MountLine(2, QFile::encodeName(T("disco")), "ext4", "/dev/sdb1");
    QVERIFY(WriteAll(table, base));

    TDriveCombo combo;
    combo.SetMountInfoPath(table);
    combo.FollowDirectory(T(QStringLiteral("disco")));
    QCOMPARE(Paths(combo.Drives()), (QStringList{"/", T("disco")}));
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.Drive(), T("disco"));

    // A stick plugged in meanwhile shows up when the list opens; the shown
    // drive stays the folder's.
    QVERIFY(WriteAll(table, base + MountLine(3, QFile::encodeName(T("pen")), "vfat", "/dev/sdc1")));
    QCOMPARE(combo.count(), 2);
    combo.showPopup();
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(2), T(QStringLiteral("pen")));
    QCOMPARE(combo.Drive(), T("disco"));
    combo.hidePopup();

    // A fixed list is kept when the list opens.
    combo.SetDrives({{"/", "", ""}});
    combo.showPopup();
    QCOMPARE(combo.count(), 1);
    combo.hidePopup();

    // The default table is this machine's: "/" at least, first.
    TDriveCombo real;
    QVERIFY(!real.Drives().isEmpty());
    QCOMPARE(real.Drives().first().RootPath, QStringLiteral("/"));
}

void TestFileCtrl::comboRemembersFolderPerDrive()
{
    MessageCapture messages;
    const QString one = T(QStringLiteral("um")), two = T(QStringLiteral("dois"));
    for (const QString &folder : {one + "/x/y", two + "/z"})
        QVERIFY(QDir().mkpath(folder));

    TDriveCombo combo;
    combo.SetDrives({{"/", "", ""}, {one, "/dev/sdb1", "ext4"}, {two, "/dev/sdc1", "vfat"},
                     {T("sumiu"), "/dev/sdd1", "ext4"}});
    TDirectoryListBox list;
    TFileListBox files;
    list.SetFileList(&files);
    list.SetDriveCombo(&combo);
    QSignalSpy moved(&list, &TDirectoryListBox::DirectoryChanged);

    // Chooses a drive the way the user does: arrow keys on the closed combo.
    const auto choose = [&](const QString &root) {
        const int target = combo.findData(root);
        QVERIFY(target >= 0);
        combo.setCurrentIndex(target - 1 >= 0 ? target - 1 : target + 1);
        QTest::keyClick(&combo, target > combo.currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    };

    list.SetDirectory(one + "/x/y");
    QCOMPARE(combo.Drive(), one);
    QCOMPARE(list.item(0)->text(), one); // the chain starts at the drive's root

    choose(two); // never visited: its root
    QCOMPARE(list.Directory(), two);
    QCOMPARE(files.Directory(), two);
    QCOMPARE(combo.Drive(), two);
    list.SetDirectory(two + "/z");

    choose(one); // back where we were on it
    QCOMPARE(list.Directory(), one + "/x/y");
    QCOMPARE(combo.Drive(), one);
    choose(two);
    QCOMPARE(list.Directory(), two + "/z");
    QCOMPARE(moved.size(), 5);

    // A drive that cannot be entered: the list stays, the combo shows its drive again.
    choose(T("sumiu"));
    QCOMPARE(list.Directory(), two + "/z");
    QCOMPARE(combo.Drive(), two);
    QCOMPARE(moved.size(), 5);

    // A remembered folder that has gone: the drive's root.
    QVERIFY(QDir(one + "/x").removeRecursively());
    choose(one);
    QCOMPARE(list.Directory(), one);
    QCOMPARE(moved.size(), 6);

    // A folder below "/" only: the root drive, and a chain from "/".
    list.SetDirectory(T());
    QCOMPARE(combo.Drive(), QStringLiteral("/"));
    QCOMPARE(list.item(0)->text(), QStringLiteral("/"));
    // On a combo without "/", no drive at all.
    combo.SetDrives({{one, "", ""}});
    QCOMPARE(combo.Drive(), QString());
    QCOMPARE(combo.currentIndex(), -1);
    QVERIFY(messages.Messages.isEmpty());
}

void TestFileCtrl::chainAndSubfolders()
{
    TLinkedLists lists({{T(), "", ""}});
    auto &[combo, list, files] = lists;
    list.SetDirectory(R());

    // Hidden ".git" and the looping "eu" are left out; "aqui" (a link to
    // its own folder) is a folder; "Tie" and "tie" tie, then code point.
    QCOMPARE(Shown(list), (QStringList{T(), ".raiz", "..alfa", "..aqui", "..Beta", QString::fromUtf8("..Ébano"),
                                       "..eco", "..Tie", "..tie"}));
    QCOMPARE(TDirectoryListBox::ItemPath(list.item(1)), R());
    QCOMPARE(TDirectoryListBox::ItemPath(list.item(4)), R(QStringLiteral("Beta")));
    QCOMPARE(list.currentItem(), list.item(1));

    // Tree look: 17-pixel rows, each level further in.
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.visualItemRect(list.item(i)).height(), int(TDirectoryListBox::ItemHeight));
    const QStyleOptionViewItem option;
    const QModelIndex sub = list.model()->index(2, 0);
    QCOMPARE(list.itemDelegate()->sizeHint(option, sub).height(), int(TDirectoryListBox::ItemHeight));
    // The chain's open folders, the sub-folders' closed ones.
    const QImage open = list.item(1)->icon().pixmap(16).toImage(), closed = list.item(2)->icon().pixmap(16).toImage();
    QVERIFY(!open.isNull() && !closed.isNull());
    QVERIFY(open != closed);
    QCOMPARE(list.item(0)->icon().pixmap(16).toImage(), open);

    // Without a combo the chain starts at "/".
    TDirectoryListBox alone;
    alone.SetDirectory(R(QStringLiteral("Beta")));
    QStringList chain{"/"};
    for (const QString &name : R(QStringLiteral("Beta")).split(u'/', Qt::SkipEmptyParts))
        chain << QString(chain.size(), u'.') + name;
    const QString subLevel(chain.size(), u'.');
    chain << subLevel + "dois" << subLevel + "um";
    QCOMPARE(Shown(alone), chain);
}

void TestFileCtrl::navigation_data()
{
    QTest::addColumn<TAction>("action");
    QTest::newRow("click") << TAction::Click;
    QTest::newRow("double click") << TAction::DoubleClickWindow;
    QTest::newRow("lone double-click event") << TAction::DoubleClickWidget;
    QTest::newRow("enter") << TAction::Enter;
}

void TestFileCtrl::navigation()
{
    QFETCH(TAction, action);
    TLinkedLists lists({{T(), "", ""}});
    auto &[combo, list, files] = lists;
    list.SetDirectory(R());
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy moved(&list, &TDirectoryListBox::DirectoryChanged);
    QSignalSpy change(&files, &TFileListBox::Change);

    // Into a sub-folder. After the move "um" stands where "Beta" stood, so
    // a double click that acted twice would end up in Beta/um.
    Act(list, ItemNamed(list, QStringLiteral("Beta")), action);
    QCOMPARE(list.Directory(), R(QStringLiteral("Beta")));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toString(), R(QStringLiteral("Beta")));
    QCOMPARE(change.size(), 1);
    QCOMPARE(files.Directory(), R(QStringLiteral("Beta")));
    QCOMPARE(Shown(list), (QStringList{T(), ".raiz", "..Beta", "...dois", "...um"}));
    QCOMPARE(list.currentItem()->text(), QStringLiteral("Beta"));
    QCOMPARE(combo.Drive(), T());

    // Up the chain to the drive's root.
    Act(list, list.item(0), action);
    QCOMPARE(list.Directory(), T());
    QCOMPARE(moved.size(), 2);
    QCOMPARE(change.size(), 2);
    QCOMPARE(Shown(list), (QStringList{T(), ".raiz"}));

    // The current folder again: nothing happens.
    Act(list, list.item(0), action);
    QCOMPARE(moved.size(), 2);
    QCOMPARE(change.size(), 2);
}

void TestFileCtrl::symlinkLoops()
{
    TLinkedLists lists({{T(), "", ""}});
    auto &[combo, list, files] = lists;
    list.SetDirectory(R());

    // A link to its own folder: each step is one more level of the walked path.
    for (int depth = 1; depth <= 3; ++depth) {
        QListWidgetItem *here = nullptr;
        for (int i = list.count() - 1; i >= 0 && !here; --i)
            if (list.item(i)->text() == u"aqui")
                here = list.item(i);
        QVERIFY(here);
        list.setCurrentItem(here);
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.Directory(), R() + QStringLiteral("/aqui").repeated(depth));
        QCOMPARE(list.count(), 2 + depth + 7); // root, raiz, aqui x depth, then raiz's sub-folders
    }

    // A link to the parent shows the parent's sub-folders under its own name.
    list.SetDirectory(R(QStringLiteral("alfa/volta/alfa/volta")));
    QCOMPARE(list.Directory(), R(QStringLiteral("alfa/volta/alfa/volta")));
    QCOMPARE(Shown(list).mid(0, 6), (QStringList{T(), ".raiz", "..alfa", "...volta", "....alfa", ".....volta"}));
    QVERIFY(ItemNamed(list, QStringLiteral("Beta")));

    // A link to itself is no folder.
    list.SetDirectory(R(QStringLiteral("eu")));
    QCOMPARE(list.Directory(), R(QStringLiteral("alfa/volta/alfa/volta")));
}

void TestFileCtrl::vanishedFolders()
{
    MessageCapture messages;
    TLinkedLists lists({{T(), "", ""}});
    auto &[combo, list, files] = lists;
    QVERIFY(QDir().mkpath(R(QStringLiteral("eco/a/b"))));
    list.SetDirectory(R());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy moved(&list, &TDirectoryListBox::DirectoryChanged);
    QSignalSpy change(&files, &TFileListBox::Change);

    // Folders that cannot be opened leave the list where it was.
    for (const QString &bad : {R("nada"), R("zeta.jpg"), R("fila"), R("quebrado"), QString()})
        list.SetDirectory(bad);
    QCOMPARE(list.Directory(), R());
    QCOMPARE(moved.size(), 0);

    // An item whose folder went away after the list was built: clicking it
    // rebuilds the list in place.
    QVERIFY(QDir(R(QStringLiteral("Tie"))).removeRecursively());
    QListWidgetItem *stale = ItemNamed(list, QStringLiteral("Tie"));
    QVERIFY(stale);
    Act(list, stale, TAction::Click);
    QCOMPARE(list.Directory(), R());
    QCOMPARE(moved.size(), 0);
    QVERIFY(!ItemNamed(list, QStringLiteral("Tie")));
    QVERIFY(ItemNamed(list, QStringLiteral("tie")));

    // The current folder itself gone: the next attempt moves to the nearest
    // ancestor still there, and the file list follows.
    list.SetDirectory(R(QStringLiteral("eco/a/b")));
    QCOMPARE(moved.size(), 1);
    QVERIFY(QDir(R(QStringLiteral("eco/a"))).removeRecursively());
    list.SetDirectory(R(QStringLiteral("nada")));
    QCOMPARE(list.Directory(), R(QStringLiteral("eco")));
    QCOMPARE(files.Directory(), R(QStringLiteral("eco")));
    QCOMPARE(moved.size(), 2);
    QCOMPARE(change.size(), 2);

    // ...and so does a click on an item of the gone folder, or Update.
    list.SetDirectory(R(QStringLiteral("Beta/um")));
    QVERIFY(QDir(R(QStringLiteral("Beta"))).removeRecursively());
    Act(list, list.item(2), TAction::Click); // "Beta", gone
    QCOMPARE(list.Directory(), R());
    QVERIFY(QDir().mkpath(R(QStringLiteral("alfa/x"))));
    list.SetDirectory(R(QStringLiteral("alfa/x")));
    QVERIFY(QDir(R(QStringLiteral("alfa"))).removeRecursively());
    list.Update();
    QCOMPARE(list.Directory(), R());
    QCOMPARE(moved.size(), 6);
    QVERIFY(messages.Messages.isEmpty());
}

// Needs permission bits to apply: run as an unprivileged user by
// tst_filectrl_unprivileged.
void TestFileCtrl::unreadableFolders()
{
    MessageCapture messages;
    struct TLocked {
        const char *Name;
        mode_t Mode;
    };
    const TLocked locked[] = {{"fechada", 0}, {"so-entrar", S_IXUSR}, {"so-ler", S_IRUSR}};
    for (const TLocked &folder : locked) {
        const QString path = R(QString::fromLatin1(folder.Name));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(MakeFile(path + QStringLiteral("/foto.jpg")));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), folder.Mode), 0);
    }
    const auto unlock = qScopeGuard([&] {
        for (const TLocked &folder : locked)
            ::chmod(QFile::encodeName(R(QString::fromLatin1(folder.Name))).constData(), S_IRWXU);
    });
    if (::access(QFile::encodeName(R(QStringLiteral("fechada"))).constData(), R_OK) == 0)
        QSKIP("permission bits are not enforced for this user");

    TLinkedLists lists({{T(), "", ""}, {R(QStringLiteral("fechada")), "", ""}});
    auto &[combo, list, files] = lists;
    list.SetDirectory(R());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy moved(&list, &TDirectoryListBox::DirectoryChanged);

    for (const TLocked &folder : locked) {
        const QString name = QString::fromLatin1(folder.Name);
        QListWidgetItem *item = ItemNamed(list, name);
        QVERIFY2(item, folder.Name);
        Act(list, item, TAction::Click);
        list.SetDirectory(R(name));
        QVERIFY2(list.Directory() == R(), folder.Name);
        QVERIFY2(ItemNamed(list, name), folder.Name);
    }
    // The locked folder as a drive: chosen, it leaves the list where it is.
    combo.setCurrentIndex(0);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(list.Directory(), R());
    QCOMPARE(combo.Drive(), T());
    QCOMPARE(moved.size(), 0);

    // The file list of a folder it cannot read: empty, one Change.
    QSignalSpy change(&files, &TFileListBox::Change);
    for (const char *name : {"fechada", "so-entrar"}) {
        files.SetDirectory(R(QString::fromLatin1(name)));
        QVERIFY2(files.Items().isEmpty(), name);
    }
    QCOMPARE(change.size(), 2);
    QVERIFY(messages.Messages.isEmpty());
}

VEVIR_TEST_MAIN(TestFileCtrl)
#include "tst_filectrl.moc"
