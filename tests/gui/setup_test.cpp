// The launcher window driven as a person would: its texts and hints, the
// scripts it starts from the current directory, the addresses it hands to
// the desktop, the About box and Exit.
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "about_form.h"
#include "main_form.h"
#include "modal_answer.h"
#include "shell_open.h"

namespace {

// Stands in for the desktop's web browser and mail program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open(), in the order it arrived. Tests compare it to a whole expected
    // list, so a second or a duplicate open makes the comparison fail.
    QList<QUrl> opened;
public slots:
    // This must be a slot because QDesktopServices::setUrlHandler names it by the string "open".
    // That string lookup is why the class needs Q_OBJECT and the moc include at the end of the
    // file.
    void open(const QUrl& url) { opened << url; }
};

// Push buttons go through click(), which emits clicked() even when the window is not shown. Any
// other widget, such as a label acting as a link, gets a real left mouse press and release at its
// centre.
void click(QWidget* widget)
{
    if (auto* button = qobject_cast<QPushButton*>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Returns an empty list while the file cannot be opened, so a polling comparison keeps retrying
// until the file appears. SkipEmptyParts drops the empty piece after the last newline, so two
// appended lines give exactly two entries.
QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// QtTest calls init() before each test function and before each data row, and calls cleanup()
// after it. Every row therefore gets its own temporary directory and freshly installed URL
// handlers.
class SetupTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainWindowLayout();
    void buttonsStartTheScriptsFromTheCurrentDirectory_data();
    void buttonsStartTheScriptsFromTheCurrentDirectory();
    void missingScriptsAndOpenersChangeNothing();
    void addressesGoToTheDesktop_data();
    void addressesGoToTheDesktop();
    void bareHostNamesGetHttps_data();
    void bareHostNamesGetHttps();
    void aboutBoxShowsModallyAndCloses();
    void exitClosesTheWindow();

private:
    // Held by pointer so init() can make a new directory for each test and cleanup() can delete
    // it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
    UrlRecorder urls_;
};

void SetupTest::init()
{
    // The temporary directory becomes the current directory, because the window looks for its
    // scripts there. The previous directory is saved first so cleanup() can restore it.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    previousDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    urls_.opened.clear();
    // Routes https and mailto addresses to the recorder instead of a real browser or mail program.
    QDesktopServices::setUrlHandler("https", &urls_, "open");
    QDesktopServices::setUrlHandler("mailto", &urls_, "open");
}

void SetupTest::cleanup()
{
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    // The old directory is restored before the temporary one is removed, so the process is never
    // left in a deleted directory.
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void SetupTest::mainWindowLayout()
{
    qvsetup::TfrmMain window;
    const QString caption = " qvImage图像处理组件v3.3共享版 - 安装程序";
    QCOMPARE(window.windowTitle(), caption);
    QCOMPARE(QApplication::applicationDisplayName(), caption);
    QCOMPARE(window.minimumSize(), QSize(600, 380));
    QCOMPARE(window.maximumSize(), QSize(600, 380));
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));

    // Geometry is relative to the parent widget. For example, imgPicture at (2, 2, 396, 296) sits
    // inside pnlPicture's 400×300 with a 2-pixel border. An empty text skips the text check and a
    // fontPixels of -1 skips the font check, but the hint is always compared, so an empty hint
    // requires no tooltip at all.
    struct Expected {
        const char* name;
        QRect geometry;
        QString text;  // for buttons and labels with text
        QString hint;
        int fontPixels;
    };
    const Expected expected[] = {
        {"imgIcon", {10, 14, 36, 35}, "", "", -1},
        {"bvlTop", {10, 55, 580, 2}, "", "", -1},
        {"pnlTitle", {50, 13, 403, 30}, " qvImage图像处理组件v3.3共享版", "", 21},
        {"pnlPicture", {10, 70, 400, 300}, "", "", -1},
        {"imgPicture", {2, 2, 396, 296}, "", "", -1},
        {"pnlButton", {420, 70, 170, 300}, "", "", -1},
        {"btnInstall", {35, 18, 100, 25}, "安装", "安装本软件", 13},
        {"btnUnInstall", {35, 58, 100, 25}, "卸载", "卸载本软件", 13},
        {"btnUpgrade", {35, 98, 100, 25}, "升级", "升级本软件", 13},
        {"btnAbout", {35, 178, 100, 25}, "关于", "关于本软件", 13},
        {"btnHelp", {35, 218, 100, 25}, "帮助", "帮助", 13},
        {"btnExit", {35, 258, 100, 25}, "退出", "退出程序", 13},
        {"pnlWebsite", {470, 11, 120, 18}, "qvImage 工作室", "欢迎访问qvImage 工作室网站", 13},
        {"pnlAuthor", {470, 29, 120, 18}, "作者: qvImage 团队", "联系开发商", 13},
    };
    for (const Expected& e : expected) {
        QWidget* widget = window.findChild<QWidget*>(e.name);
        // Stops the loop before a null widget is dereferenced, and names the missing child in the
        // failure message.
        QVERIFY2(widget, e.name);
        QCOMPARE(widget->geometry(), e.geometry);
        QCOMPARE(widget->toolTip(), e.hint);
        if (e.fontPixels > 0)
            QCOMPARE(widget->font().pixelSize(), e.fontPixels);
        if (!e.text.isEmpty())
            QCOMPARE(widget->property("text").toString(), e.text);
    }
    // The pictures are scaled to exactly the size of their labels, 396×296 and 36×35.
    QCOMPARE(window.findChild<QLabel*>("imgPicture")->pixmap().size(), QSize(396, 296));
    QCOMPARE(window.findChild<QLabel*>("imgIcon")->pixmap().size(), QSize(36, 35));
    for (const char* name : {"pnlWebsite", "pnlAuthor"})
        QCOMPARE(window.findChild<QWidget*>(name)->cursor().shape(), Qt::PointingHandCursor);

    // The About box exists from the start, hidden, owned by the main window.
    QVERIFY(window.aboutBox());
    QVERIFY(!window.aboutBox()->isVisible());
    QVERIFY(window.aboutBox()->findChild<QPushButton*>("B_Close"));
}

void SetupTest::buttonsStartTheScriptsFromTheCurrentDirectory_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("script");
    QTest::newRow("install") << "btnInstall"
                             << "install.sh";
    QTest::newRow("uninstall") << "btnUnInstall"
                               << "uninstall.sh";
}

void SetupTest::buttonsStartTheScriptsFromTheCurrentDirectory()
{
    QFETCH(QString, button);
    QFETCH(QString, script);
    const QString runs = dir_->filePath("runs.log");
    // Both scripts are written for every row. Each script appends its own name and its working
    // directory to runs.log, so the log shows which script a button ran and from where.
    for (const QString& name : {QString("install.sh"), QString("uninstall.sh")}) {
        QFile file(dir_->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("echo \"" + name + " $(pwd)\" >> runs.log\n").toUtf8());  // not executable
    }
    qvsetup::TfrmMain window;
    // Closes and records any message box that appears. The count must stay at zero, so no error
    // may be reported.
    qvtest::ModalAnswer answer;
    click(window.findChild<QWidget*>(button));
    // Clicking twice and expecting two lines shows that each click starts exactly one run.
    click(window.findChild<QWidget*>(button));

    // The expected line is the script name, a space, and the temporary directory with symbolic
    // links resolved. For example, the install row expects "install.sh" followed by that resolved
    // path.
    const QString expected = script + ' ' + QDir(dir_->path()).canonicalPath();
    // The scripts run asynchronously, so the log is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(lines(runs), QStringList({expected, expected}), 10000);
    QCOMPARE(answer.boxes.size(), 0);
}

// Both URL handlers are removed and no scripts exist, so every action has nothing to start or
// open. Each one must do so quietly: no message box, the window stays open, and no file is
// created.
void SetupTest::missingScriptsAndOpenersChangeNothing()
{
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    qvsetup::TfrmMain window;
    window.show();
    qvtest::ModalAnswer answer;
    for (const char* name :
         {"btnInstall", "btnUnInstall", "btnUpgrade", "btnHelp", "pnlWebsite", "pnlAuthor"})
        click(window.findChild<QWidget*>(name));
    // Gives any asynchronous start or late message box time to appear while ModalAnswer's 5 ms
    // timer keeps polling.
    QTest::qWait(200);
    QCOMPARE(answer.boxes.size(), 0);
    QVERIFY(window.isVisible());
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files).isEmpty());
}

void SetupTest::addressesGoToTheDesktop_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QUrl>("url");
    const QUrl site("https://qvimage.example.org");
    QTest::newRow("upgrade") << "btnUpgrade" << site;
    QTest::newRow("help") << "btnHelp" << site;
    QTest::newRow("website") << "pnlWebsite" << site;
    QTest::newRow("author") << "pnlAuthor" << QUrl("mailto:support@qvimage.example.org");
}

void SetupTest::addressesGoToTheDesktop()
{
    QFETCH(QString, element);
    QFETCH(QUrl, url);
    qvsetup::TfrmMain window;
    window.show();
    // Labels receive real mouse events, so the window must be on screen before it is clicked.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    click(window.findChild<QWidget*>(element));
    QCOMPARE(urls_.opened, QList<QUrl>{url});
}

void SetupTest::bareHostNamesGetHttps_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::newRow("bare host") << "qvimage.example.org"
                               << "https://qvimage.example.org";
    QTest::newRow("host and port") << "localhost:8080"
                                   << "https://localhost:8080";
    QTest::newRow("with a scheme") << "http://example.org/a"
                                   << "http://example.org/a";
    QTest::newRow("mail") << "mailto:a@example.org"
                          << "mailto:a@example.org";
}

void SetupTest::bareHostNamesGetHttps()
{
    QFETCH(QString, address);
    QFETCH(QString, url);
    QCOMPARE(qvsetup::addressUrl(address).toString(), url);
}

void SetupTest::aboutBoxShowsModallyAndCloses()
{
    qvsetup::TfrmMain window;
    window.show();
    qvtest::ModalAnswer answer;
    QWidget* shown = nullptr;
    // The About box is neither a message box nor a file dialog, so ModalAnswer hands it to this
    // function. The function clicks every label that shows a pointing-hand cursor and then closes
    // the box. Capturing by reference works because the handler runs inside the modal loop, before
    // click() returns.
    answer.onOtherWindow([&](QWidget* modal) {
        shown = modal;
        for (auto* link : modal->findChildren<QLabel*>())
            if (link->cursor().shape() == Qt::PointingHandCursor)
                QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        modal->findChild<QPushButton*>("B_Close")->click();
    });
    click(window.findChild<QWidget*>("btnAbout"));

    // The box shown must be the same object the window owns from the start, not a new one.
    QCOMPARE(shown, static_cast<QWidget*>(window.aboutBox()));
    QVERIFY(!window.aboutBox()->isVisible());
    QVERIFY(urls_.opened.isEmpty());  // its links only look like links
    QVERIFY(window.isVisible());
}

void SetupTest::exitClosesTheWindow()
{
    qvsetup::TfrmMain window;
    window.show();
    // Exit only needs to hide this window for the test to pass; the test application keeps
    // running.
    click(window.findChild<QWidget*>("btnExit"));
    QVERIFY(!window.isVisible());
}

// Creates the QApplication and runs every private slot in declaration order.
QTEST_MAIN(SetupTest)
#include "setup_test.moc"
